#pragma once
#include "server/DtoImages.h"
#include "server/DtoPipelines.h"
#include "shell/ScreenInterface.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QGridLayout;
class QScrollArea;
class QSpacerItem;
class QTimer;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {
class DefectFolder;
class GenAITaskFailedPopup;
class GenerateFinalDialog;
class wxButtonGreen;
class wxButtonRed;
class wxFirstActionWidget;
class wxIconButton;
class wxMenu;
class wxSearchBox;
class wxTextButton;
}

namespace oxel_train_gui {

// The "GenAI" screen: the trainer's library of learned defects as a grid of
// cards to search, with each card's menu (delete, source data, export).
class GenAIScreen : public ShellScreen
{
    Q_OBJECT
public:
    explicit GenAIScreen(QWidget* parent);
    ~GenAIScreen() override;

    void resizeToParent() override;

    void loadDefects();
    void layoutCards();

    // Columns and scroll threshold for a screen of this size.
    static int columnsFor(int width) { return width / 356; }
    static int scrollThresholdFor(int height) { return height / 336 - 1; }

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

public slots:
    void slotGetDefectGenAI(std::vector<Http::DtoDefectGenAI> defects);
    void onDefectMenuRequested(std::string defect_key, std::string source_imageset_key, std::string defect_name);
    void slotOnLogOut() override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildLayout();
    void addDefectCard(const Http::DtoDefectGenAI& defect);
    void deleteDefect(const std::string& defectKey);
    void onDeleteReply();
    void onHttpError(const std::string& message);
    void notify(const QString& text, bool progress, int duration);
    bool matchesSearch(const oxel_gui::DefectFolder* card) const;

    Http::HttpConnectionManager* m_client = nullptr;
    std::vector<Http::DtoDefectGenAI> m_defects;
    QList<oxel_gui::DefectFolder*> m_cards;
    int m_columns = 5;
    int m_scrollThreshold = 2;
    QString m_searchText;
    QString m_pendingImagesetKey;
    bool m_taskOperation = false;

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
    QWidget* m_progressPanel = nullptr;
    oxel_gui::wxFirstActionWidget* m_emptyState = nullptr;
    oxel_gui::wxMenu* m_cardMenu = nullptr;
    oxel_gui::GenAITaskFailedPopup* m_failedPopup = nullptr;
    oxel_gui::GenerateFinalDialog* m_finalDialog = nullptr;
};

} // namespace oxel_train_gui
