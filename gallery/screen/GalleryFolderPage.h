#pragma once
#include <QList>
#include <QObject>
#include <QString>

#include <string>

class QGridLayout;
class QScrollArea;
class QSpacerItem;
class QTimer;
class QWidget;

namespace oxel_gui {
class wxButtonGreen;
class wxComboBox;
class wxFirstActionWidget;
class wxGalleryFolder;
class wxIconButton;
class wxSearchBox;
class wxToolTip;
} // namespace oxel_gui

namespace oxel_train_gui {

struct GalleryParts;

// The folder page: one tile per imageset of the active session in a grid,
// the search and the type and order filters above them, and the header's
// buttons (merge, remote session, "Import Data").
class GalleryFolderPage : public QObject
{
    Q_OBJECT
public:
    GalleryFolderPage(GalleryParts& parts, QObject* parent);

    // The page's widget as page 0 of the screen's stack; then its content.
    void createPage();
    void build();
    // How many tiles fit across and down the screen of this size.
    void fitGrid(int width, int height);

    // Re-lays the tiles into the grid after the search, the type filter and
    // the grid size.
    void layoutFolderGrid();
    // A tile of the session has exactly this display name (case counts).
    bool folderNameExists(const QString& name) const;
    void uncheckAllTiles();
    void checkAllTiles();
    void focusSearch();

    const QList<oxel_gui::wxGalleryFolder*>& tiles() const { return folderTiles; }
    QScrollArea* folderScroll() const { return folderScrollArea; }
    QGridLayout* folderGridLayout() const { return folderGrid; }
    oxel_gui::wxSearchBox* folderSearch() const { return folderSearchBox; }
    oxel_gui::wxComboBox* typeFilter() const { return typeCombo; }
    oxel_gui::wxComboBox* orderFilter() const { return orderByCombo; }
    oxel_gui::wxFirstActionWidget* emptyGallery() const { return emptyGalleryAction; }
    oxel_gui::wxFirstActionWidget* noSearchResultsWidget() const { return noSearchResults; }
    oxel_gui::wxFirstActionWidget* noFilterResultsWidget() const { return noFilterResults; }
    oxel_gui::wxIconButton* mergeImagesetsButton() const { return mergeButton; }
    oxel_gui::wxIconButton* remoteButton() const { return remoteSessionButton; }
    oxel_gui::wxButtonGreen* importButton() const { return importDataButton; }
    QTimer* folderSearchDelay() const { return folderSearchTimer; }
    int columns() const { return gridColumns; }
    int rows() const { return gridRows; }

signals:
    // Every change of the set of imagesets; reloads the tiles (queued).
    void syncImagesets();

public slots:
    void slotSyncImagesets();
    std::string addFolderNew(QString name);
    oxel_gui::wxGalleryFolder* addFolder(QString disply_name, bool addCloud, std::string imgset_key, int imgset_id);
    void slotAddFolderNew();
    void comboOrderByChanged(QString text);
    void comboTypeChanged(int index);
    void slotFolderChecked(oxel_gui::wxGalleryFolder* folder);
    void slotGoToPageItemsView(oxel_gui::wxGalleryFolder* folder);
    void slotGoToPageItemsView2(int imgset_id);
    void slotGoToPageFolderView();
    void onDispalyGalleryScreen();
    void onImportFinished();

private:
    static constexpr int kTileCell = 250;  // a tile and its spacing across
    static constexpr int kBusyTiles = 10;  // above this many tiles a reload shows the lock

    void showFolderEmptyStates(int shown);
    void deleteAllTiles();

    GalleryParts& p;
    QWidget* folderPage = nullptr;
    oxel_gui::wxIconButton* mergeButton = nullptr;
    oxel_gui::wxIconButton* remoteSessionButton = nullptr;
    oxel_gui::wxButtonGreen* importDataButton = nullptr;
    oxel_gui::wxToolTip* mergeToolTip = nullptr;
    oxel_gui::wxToolTip* remoteToolTip = nullptr;
    oxel_gui::wxSearchBox* folderSearchBox = nullptr;
    oxel_gui::wxComboBox* orderByCombo = nullptr;
    oxel_gui::wxComboBox* typeCombo = nullptr;
    QScrollArea* folderScrollArea = nullptr;
    QWidget* folderGridWidget = nullptr;
    QGridLayout* folderGrid = nullptr;
    QSpacerItem* folderGridSpacer = nullptr;
    oxel_gui::wxFirstActionWidget* emptyGalleryAction = nullptr;
    oxel_gui::wxFirstActionWidget* noSearchResults = nullptr;
    oxel_gui::wxFirstActionWidget* noFilterResults = nullptr;
    QTimer* folderSearchTimer = nullptr;
    QString folderSearchText;
    QList<oxel_gui::wxGalleryFolder*> folderTiles;
    int gridColumns = 7;
    int gridRows = 3;
    int gridColumn = 0;
    int gridRow = 0;

    // Reloads and layouts run event processing inside; a request that comes
    // meanwhile runs once the running one is done, never inside it.
    bool m_syncing = false;
    bool m_syncAgain = false;
    bool m_layingOut = false;
    bool m_layoutAgain = false;
};

} // namespace oxel_train_gui
