#pragma once
#include "storage/PipelineRows.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QGridLayout;
class QResizeEvent;
class QScrollArea;
class QSpacerItem;
class QTimer;

namespace oxel_gui {
class AddNewPipelineName;
class PipelineFolder;
class wxButtonGreen;
class wxDialogInput;
class wxFirstActionWidget;
class wxIconButton;
class wxMenu;
class wxSearchBox;
class wxVirtualWizard;
}

namespace oxel_train_gui {

struct PipelineParts;

// The card page: the open session's pipelines as a searchable grid of cards,
// the card menu, and creating, renaming, duplicating and deleting pipelines.
class PipelineCardPage : public QWidget
{
    Q_OBJECT
public:
    enum CardMenuEntry { MenuOpen, MenuRename, MenuDelete, MenuDuplicate, MenuExport, MenuMove };

    PipelineCardPage(PipelineParts& parts, QWidget* parent);
    ~PipelineCardPage() override;

    void reloadPipelineCards();
    // What the search timer runs: the cards filtered by the search text.
    void runSearch();
    void layoutPipelineCards();
    void addPipelineCard(const PipelineRecord& record);
    void clearCards();
    // The columns and rows of cards that a screen of this size holds.
    void fitTo(const QSize& screenSize);
    // The grid's container follows the screen's size.
    void resizeContainer(const QSize& size);

    void createPipelineFromWizard();
    void renamePipeline(const std::shared_ptr<oxel_gui::PipelineFolder>& card);
    void duplicatePipeline(const std::string& pipeline_key);
    void removePipeline(const std::string& pipeline_key);
    // The chosen entry of a card's menu.
    void runCardMenuEntry(int entry, const std::string& pipeline_key, int order_id);

    // Built after the editor page, in the order the screen's dialogs stack up.
    void buildPage();
    void buildNewPipelineWizard();
    void buildCardMenu();

    // What tests and the benchmarks look at.
    int columnCount() const { return m_columnCount; }
    int rowsThatFit() const { return m_rowsThatFit; }
    const std::vector<std::shared_ptr<oxel_gui::PipelineFolder>>& cards() const { return m_cards; }
    oxel_gui::wxSearchBox* searchBox() const { return m_searchBox; }
    QTimer* searchTimer() const { return m_searchTimer; }
    QScrollArea* cardScrollArea() const { return m_scrollArea; }
    QGridLayout* cardGrid() const { return m_grid; }
    oxel_gui::wxFirstActionWidget* emptyStateWidget() const { return m_emptyWidget; }
    oxel_gui::wxFirstActionWidget* noResultsWidget() const { return m_noResultsWidget; }
    oxel_gui::wxButtonGreen* createButton() const { return m_createButton; }
    oxel_gui::wxIconButton* importButton() const { return m_importButton; }
    oxel_gui::AddNewPipelineName* newPipelinePage() const { return m_namePage; }
    oxel_gui::wxVirtualWizard* newPipelineWizard() const { return m_newPipelineWizard; }

public slots:
    void slotCreateNewPipeline();
    void slotFolderChecked(std::string pipeline_key);
    void showMenuFolderEdit(std::string pipeline_key, int order_id);

private:
    QString nameRefusal(const QString& name, const std::string& exceptKey) const;
    void notify(const QString& text, int duration, bool progress = false);
    void lock(bool on);

    PipelineParts& m_parts;
    std::vector<std::shared_ptr<oxel_gui::PipelineFolder>> m_cards;
    QWidget* m_cardContainer = nullptr;
    QGridLayout* m_grid = nullptr;
    QSpacerItem* m_spacer = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    int m_row = 0;
    int m_column = 0;
    int m_columnCount = 1;
    int m_rowsThatFit = 1;
    QString m_searchText;
    oxel_gui::wxSearchBox* m_searchBox = nullptr;
    QTimer* m_searchTimer = nullptr;
    bool m_searchLocked = false;
    oxel_gui::wxFirstActionWidget* m_emptyWidget = nullptr;
    oxel_gui::wxFirstActionWidget* m_noResultsWidget = nullptr;
    oxel_gui::wxIconButton* m_importButton = nullptr;
    oxel_gui::wxButtonGreen* m_createButton = nullptr;
    oxel_gui::wxMenu* m_cardMenu = nullptr;
    oxel_gui::wxVirtualWizard* m_newPipelineWizard = nullptr;
    oxel_gui::AddNewPipelineName* m_namePage = nullptr;
    oxel_gui::wxDialogInput* m_inputDialog = nullptr;
};

} // namespace oxel_train_gui
