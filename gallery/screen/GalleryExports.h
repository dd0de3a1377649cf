#pragma once
#include <QObject>
#include <QString>
#include <QVector>

#include <string>

namespace oxel_gui {
class exportWizardStep1;
class exportWizardStep2;
class wxGalleryFolder;
class wxVirtualWizard;
} // namespace oxel_gui

namespace oxel_train_gui {

class dialogExportDataset;
struct GalleryParts;

// The gallery's export flows: a whole imageset's annotations through the
// dataset export dialog, its image files into a folder, and the checked
// images of the items page through the export wizard and the gallery worker.
class GalleryExports : public QObject
{
    Q_OBJECT
public:
    GalleryExports(GalleryParts& parts, QObject* parent);

    void build();

    // What the folder export wizard's pages held when it last finished.
    struct FolderExportChoice
    {
        bool finished = false;
        int format = 4;  // exportWizardStep1::selectedFormat
        QString roiGroups;
        bool copyImages = false;
        int outputFormat = 0;
        bool addFileNames = false;
        oxel_gui::wxGalleryFolder* folder = nullptr;
    };
    const FolderExportChoice& folderExportChoice() const { return m_folderExportChoice; }

    dialogExportDataset* datasetExportDialog() const { return exportDialog; }
    oxel_gui::wxVirtualWizard* imageExportFrame() const { return imageExportWizard; }
    oxel_gui::exportWizardStep2* imageExportPage() const { return imageExportStep; }
    // The folder "Export" wizard: format, then annotation sets; no menu
    // entry opens it.
    oxel_gui::wxVirtualWizard* folderExportFrame() const { return folderExportWizard; }
    oxel_gui::exportWizardStep1* folderExportFormatPage() const { return folderExportFormatStep; }
    oxel_gui::exportWizardStep2* folderExportGroupsPage() const { return folderExportGroupsStep; }

public slots:
    void slotExportFolder(oxel_gui::wxGalleryFolder* folder);
    void slotExportImage();
    void onImageExportWizardFinished();
    void slotExportImageDialogIsConfirmed(QString roiGroupList, bool isCopyImages, int format,
                                          std::string selectedImageSetKey);
    // "Export Images" of the folder menu: copies the imageset's image files
    // into a chosen folder.
    void exportFolderImages(oxel_gui::wxGalleryFolder* folder);
    // The folder export wizard's end: the whole-imageset export of the tile.
    void slotExportDialogIsConfirmed(QString roiGroupList, bool isCopyImages);

private:
    void buildFolderExportWizard();
    // The checked images with at least one ROI in a visible component.
    QVector<int> checkedImagesWithRois() const;

    GalleryParts& p;
    dialogExportDataset* exportDialog = nullptr;
    oxel_gui::wxVirtualWizard* imageExportWizard = nullptr;
    oxel_gui::exportWizardStep2* imageExportStep = nullptr;
    oxel_gui::wxVirtualWizard* folderExportWizard = nullptr;
    oxel_gui::exportWizardStep1* folderExportFormatStep = nullptr;
    oxel_gui::exportWizardStep2* folderExportGroupsStep = nullptr;
    FolderExportChoice m_folderExportChoice;
};

} // namespace oxel_train_gui
