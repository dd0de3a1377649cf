#pragma once
#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

namespace oxel_gui {
class GalleryImportProgressStep;
class wxCheckBox;
class wxFramelessDialog;
class wxListWidget;
class wxVirtualWizard;
} // namespace oxel_gui

namespace oxel_train_gui {

class dialogImportDataset;
class dialogNewFolder;
struct GalleryParts;

// The gallery's import flows: the "Import Data" chooser and the imports it
// offers (image files, folders, annotated datasets, GenAI images, an empty
// imageset). The work runs on the gallery worker or the dataset page's worker.
class GalleryImports : public QObject
{
    Q_OBJECT
public:
    GalleryImports(GalleryParts& parts, QObject* parent);
    ~GalleryImports() override;

    void build();

    // The folder file dialogs start in: the last one used, else the
    // working folder.
    void applyStartingFolder();
    const QString& lastFolder() const { return lastUsedFolder; }
    void setLastUsedFolder(const QString& folder) { lastUsedFolder = folder; }

    dialogNewFolder* importDataDialog() const { return newFolderDialog; }
    dialogImportDataset* datasetImportPage() const { return datasetImportDialog; }
    oxel_gui::wxVirtualWizard* datasetWizard() const { return datasetImportWizard; }
    oxel_gui::GalleryImportProgressStep* importProgressPage() const { return importProgressStep; }
    oxel_gui::GalleryImportProgressStep* datasetImportProgressPage() const { return datasetImportProgressStep; }
    oxel_gui::wxFramelessDialog* foldersDialog() const { return importFoldersDialog; }
    oxel_gui::wxListWidget* foldersList() const { return importFoldersList; }
    oxel_gui::wxCheckBox* subFoldersBox() const { return includeSubFoldersBox; }
    oxel_gui::wxCheckBox* emptyFoldersBox() const { return includeEmptyFoldersBox; }
    int foldersImageCount() const { return importFoldersImageCount; }
    int foldersFolderCount() const { return importFoldersFolderCount; }

public slots:
    void showImportDataDialog();
    void slotNewFolderDialogConfirmed(int option);
    void startDatasetImport();
    void slotImportImagesIntoNewFolder();
    void slotImportImagesGenAI(int type);
    void showImportFoldersDialog();
    void slotUpdateImportFoldersDialog();
    void slotImportFoldersDialogConfirmed();

private:
    // An import job of a worker, in the order asked: the dialog that follows
    // it and that dialog's run, or no dialog (crop and extraction results).
    struct ImportJob
    {
        oxel_gui::GalleryImportProgressStep* page = nullptr;
        int run = 0;
    };
    // The dialog of the job whose reports come now, while that dialog still
    // follows that job; none otherwise.
    static oxel_gui::GalleryImportProgressStep* followingPage(const std::deque<ImportJob>& jobs);
    // The job that ended (its reports end with one done or failure).
    static ImportJob takeEnded(std::deque<ImportJob>& jobs);

    // The chosen folder's tree, with the images directly in each folder.
    struct ListedFolder
    {
        QString name;
        int images = 0;
    };
    struct FolderListing
    {
        ListedFolder root;
        std::vector<ListedFolder> subs;
    };
    // Reads the tree of lastUsedFolder on a thread of its own while the
    // window goes on, with a notice of how far it got when it takes long.
    // False when it was stopped (the gallery went).
    bool listChosenFolder();

    void buildDatasetImportWizard();
    // Runs the progress page until the import ends and tells how it went.
    void runImportProgress(oxel_gui::GalleryImportProgressStep* page);

    GalleryParts& p;
    dialogNewFolder* newFolderDialog = nullptr;
    oxel_gui::wxVirtualWizard* datasetImportWizard = nullptr;
    dialogImportDataset* datasetImportDialog = nullptr;
    oxel_gui::GalleryImportProgressStep* datasetImportProgressStep = nullptr;
    oxel_gui::GalleryImportProgressStep* importProgressStep = nullptr;
    oxel_gui::wxFramelessDialog* importFoldersDialog = nullptr;
    oxel_gui::wxListWidget* importFoldersList = nullptr;
    oxel_gui::wxCheckBox* includeSubFoldersBox = nullptr;
    oxel_gui::wxCheckBox* includeEmptyFoldersBox = nullptr;
    QString lastUsedFolder;
    int importFoldersImageCount = 0;
    int importFoldersFolderCount = 0;
    std::deque<ImportJob> m_galleryJobs;
    std::deque<ImportJob> m_datasetJobs;
    // Set just before the gallery's import is asked for.
    ImportJob m_nextGalleryJob;
    bool importFoldersHasSubFolders = false;
    FolderListing m_listing;
    // Set to stop a listing under way.
    std::shared_ptr<std::atomic<bool>> m_listingStop;
    // Images added and asked for by the last gallery worker import.
    int m_lastImported = 0;
    int m_lastRequested = 0;
    QString m_lastLeftOut;
};

} // namespace oxel_train_gui
