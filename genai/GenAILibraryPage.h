#pragma once
#include "server/DtoPipelines.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QGridLayout;
class QScrollArea;
class QSpacerItem;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace oxel_gui {
class DefectFolder;
class wxButtonGreen;
class wxButtonRed;
class wxFirstActionWidget;
class wxIconButton;
class wxMenu;
class wxSearchBox;
class wxTextButton;
}

namespace oxel_train_gui {

struct GenAIParts;

// The library page of the GenAI screen: the header with its buttons, the
// search, and the trainer's defects as a grid of cards, each with its menu.
// It loads and deletes defects itself; what the header buttons and the card
// menu start goes out as its signals.
class GenAILibraryPage : public QObject
{
    Q_OBJECT
public:
    // Builds the header, the search row and the card area into column.
    GenAILibraryPage(const GenAIParts& parts, QVBoxLayout* column, QObject* parent);

    // Connects the header and the card menu to the other parts.
    void connectParts();

    // Columns and scroll threshold for a screen of this size.
    static int columnsFor(int width) { return width / 356; }
    static int scrollThresholdFor(int height) { return height / 336 - 1; }
    // Lays the cards out again for a screen of this size.
    void fitTo(const QSize& screenSize);

    void loadDefects();
    void layoutCards();
    void stopSearch();
    // Drops every card and defect (log-out).
    void clearCards();

    // The running view: the task's panel stands where the search and the
    // cards were, Abort where "Add New Defect" was.
    void setTaskViewShown(bool shown);
    // While a task runs the page shows no empty state and no cards.
    void setTaskRunning(bool running) { m_taskRunning = running; }

    const std::vector<Http::DtoDefectGenAI>& defects() const { return m_defects; }
    const QList<oxel_gui::DefectFolder*>& cards() const { return m_cards; }
    QList<oxel_gui::DefectFolder*> shownCards() const;
    int columnCount() const { return m_columns; }
    int scrollThreshold() const { return m_scrollThreshold; }
    QString searchText() const { return m_searchText; }

    oxel_gui::wxSearchBox* searchBox() const { return m_searchBox; }
    QScrollArea* cardArea() const { return m_cardArea; }
    QGridLayout* grid() const { return m_grid; }
    oxel_gui::wxFirstActionWidget* emptyState() const { return m_emptyState; }
    oxel_gui::wxMenu* cardMenu() const { return m_cardMenu; }
    oxel_gui::wxButtonGreen* addDefectButton() const { return m_addButton; }
    oxel_gui::wxButtonRed* abortButton() const { return m_abortButton; }
    oxel_gui::wxIconButton* importButton() const { return m_importButton; }

    // Runs the card menu at a global position and answers the chosen index
    // (-1 for none); the menu's own run unless a test puts an answer in place.
    std::function<int(oxel_gui::wxMenu*, const QPoint&)> menuRunner;

signals:
    // Card menu entries and the card's own button.
    void signalViewSourceData(std::string source_imageset_key);
    void signalExportDefect(std::string defect_key, std::string defect_name);
    void signalStartDataGeneration(std::string defect_key, std::string defect_name);

public slots:
    void slotGetDefectGenAI(std::vector<Http::DtoDefectGenAI> defects);
    void onDefectMenuRequested(std::string defect_key, std::string source_imageset_key, std::string defect_name);

private:
    void buildHeader(QVBoxLayout* column);
    void buildCardArea(QVBoxLayout* column);
    void addDefectCard(const Http::DtoDefectGenAI& defect);
    bool matchesSearch(const oxel_gui::DefectFolder* card) const;
    void deleteDefect(const std::string& defectKey);
    void onDeleteReply();

    const GenAIParts& m_parts;
    std::vector<Http::DtoDefectGenAI> m_defects;
    QList<oxel_gui::DefectFolder*> m_cards;
    int m_columns = 5;
    int m_scrollThreshold = 2;
    QString m_searchText;
    bool m_taskRunning = false;

    oxel_gui::wxTextButton* m_title = nullptr;
    oxel_gui::wxIconButton* m_importButton = nullptr;
    oxel_gui::wxButtonRed* m_abortButton = nullptr;
    oxel_gui::wxButtonGreen* m_addButton = nullptr;
    oxel_gui::wxSearchBox* m_searchBox = nullptr;
    QTimer* m_searchTimer = nullptr;
    QScrollArea* m_cardArea = nullptr;
    QWidget* m_cardContent = nullptr;
    QGridLayout* m_grid = nullptr;
    QSpacerItem* m_spacer = nullptr;
    oxel_gui::wxFirstActionWidget* m_emptyState = nullptr;
    oxel_gui::wxMenu* m_cardMenu = nullptr;
};

} // namespace oxel_train_gui
