#pragma once
#include <QList>
#include <QObject>
#include <QString>

class QHBoxLayout;
class QItemSelection;
class QLabel;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace oxel_gui {
class ImageModel;
class wxButtonGreen;
class wxCheckBox;
class wxComboBox;
class wxGalleryFolder;
class wxGalleryTableView;
class wxIconButton;
class wxPageSelection;
class wxSearchBox;
class wxTextButton;
class wxToolTip;
} // namespace oxel_gui

namespace oxel_train_gui {

struct GalleryParts;

// The items page: the images of the open imageset as a paged table, with
// the toolbar, the search and filters, the paging bar and the selection.
class GalleryItemsPage : public QObject
{
    Q_OBJECT
public:
    GalleryItemsPage(GalleryParts& parts, QObject* parent);

    // The page's widget as page 1 of the screen's stack; then its content.
    void createPage();
    void build();

    // Shows the imageset's images on this page (page 1 of the screen).
    void openFolder(oxel_gui::wxGalleryFolder* folder, bool clearChecks);
    // Back on the open imageset after the screen was away: the same page
    // with the same filters, and nothing selected.
    void reopen();
    void setOpenFolder(oxel_gui::wxGalleryFolder* folder) { currentFolder = folder; }
    // The next reload keeps the table's selection.
    void keepSelection() { keepSelectionOnRefresh = true; }
    void setCtrlHeld(bool held) { ctrlHeld = held; }
    void focusItemSearch();
    void enableItemFilters();
    void disableItemFilters();

    // The items page's search, set, status and rows per page back to their
    // defaults (the table is not reloaded).
    void resetItemFilters();
    // Recounts the images of the filters and shows the page range, the page
    // buttons and the filter label; ends every page load.
    void updatePageInfo();
    void updateFilterLabel();
    void syncSearchModeControls();

    oxel_gui::wxGalleryFolder* openFolder() const { return currentFolder; }
    oxel_gui::ImageModel* model() const { return imageModel; }
    oxel_gui::wxTextButton* imagesetTitle() const { return imageSetButton; }
    oxel_gui::wxGalleryTableView* table() const { return imageTable; }
    oxel_gui::wxSearchBox* itemSearch() const { return itemSearchBox; }
    oxel_gui::wxCheckBox* searchStatesBox() const { return searchStatesToggle; }
    oxel_gui::wxComboBox* statusFilterCombo() const { return statusCombo; }
    oxel_gui::wxComboBox* setFilterCombo() const { return setCombo; }
    oxel_gui::wxComboBox* rowsPerPageCombo() const { return pageCapacityCombo; }
    QLabel* pageRangeLabel() const { return pageCountLabel; }
    QLabel* filtersLabel() const { return filterLabel; }
    QWidget* pagingBarWidget() const { return pagingBar; }
    oxel_gui::wxPageSelection* pageButtons() const { return pageSelection; }
    QStackedWidget* itemsContent() const { return itemsContentStack; }
    oxel_gui::wxIconButton* applyButton() const { return applyOperationsButton; }
    oxel_gui::wxIconButton* roiStatesButton() const { return editRoiStatesButton; }
    QTimer* itemSearchDelay() const { return itemSearchTimer; }
    bool isCtrlHeld() const { return ctrlHeld; }

signals:
    // The thumbnail queue's completion, from its worker thread.
    void thumbnailFileReadyEvent(QString imgset_key, QString img_key, QString img_path);
    void imageAddedEvent(QString imgset_key, QString img_key);

public slots:
    void updateItemView();
    void slotImageDeleted(int image_id);
    void handleImageAdded(QString imgset, QString img);
    void handleThumbnailFileReady(QString imgset, QString img, QString img_path);
    void filterImagesByName(QString text);
    void comboSetChanged(QString text);
    void comboStatusChanged(QString text);
    void onNextPageClicked();
    void onPrevPageClicked();
    void onGotoFirstPageButtonClicked();
    void onGotoLastPageButtonClicked();
    void onPageChanged(int newPage);
    void slotSetPageCapacity(QString text);

private:
    void buildItemToolbar(QVBoxLayout* page);
    void buildItemFilters(QHBoxLayout* row);
    void buildNoAssetsPage();
    void setupPagingBar(QVBoxLayout* page);
    void onTableSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void afterPaging(bool changed);

    GalleryParts& p;
    oxel_gui::wxGalleryFolder* currentFolder = nullptr;
    oxel_gui::ImageModel* imageModel = nullptr;
    QWidget* itemsPage = nullptr;
    QStackedWidget* itemsContentStack = nullptr;
    QWidget* noAssetsPage = nullptr;
    oxel_gui::wxTextButton* imageSetButton = nullptr;
    oxel_gui::wxGalleryTableView* imageTable = nullptr;
    oxel_gui::wxSearchBox* itemSearchBox = nullptr;
    oxel_gui::wxCheckBox* searchStatesToggle = nullptr;
    oxel_gui::wxIconButton* editRoiStatesButton = nullptr;
    oxel_gui::wxIconButton* loadImagesButton = nullptr;
    oxel_gui::wxIconButton* applyOperationsButton = nullptr;
    oxel_gui::wxIconButton* splitButton = nullptr;
    oxel_gui::wxIconButton* clearSetsButton = nullptr;
    oxel_gui::wxButtonGreen* noAssetsLoadButton = nullptr;
    QList<oxel_gui::wxToolTip*> itemToolTips;
    QLabel* filterLabel = nullptr;
    QWidget* pagingBar = nullptr;
    oxel_gui::wxComboBox* pageCapacityCombo = nullptr;
    QLabel* pageCountLabel = nullptr;
    oxel_gui::wxPageSelection* pageSelection = nullptr;
    oxel_gui::wxComboBox* statusCombo = nullptr;
    oxel_gui::wxComboBox* setCombo = nullptr;
    QTimer* itemSearchTimer = nullptr;
    bool keepSelectionOnRefresh = false;
    bool m_applyingSelection = false;
    bool ctrlHeld = false;
};

} // namespace oxel_train_gui
