#pragma once
#include <QObject>

namespace oxel_gui {
class wxGalleryFolder;
} // namespace oxel_gui

namespace oxel_train_gui {

class dialogCropDataset;
class dialogExtractDataset;
class dialogMergeDataset;
struct GalleryParts;

// Process Images and Extract from the tile menu: their dialogs run their
// workers, and the results come back through the gallery worker's import.
// Merge Image Sets from the folder page: its dialog's worker merges.
class GalleryProcess : public QObject
{
    Q_OBJECT
public:
    GalleryProcess(GalleryParts& parts, QObject* parent);

    void build();

    dialogCropDataset* processDialog() const { return cropDialog; }
    dialogExtractDataset* extractionDialog() const { return extractDialog; }
    dialogMergeDataset* imagesetMergeDialog() const { return mergeDialog; }

public slots:
    void slotCropFolder(oxel_gui::wxGalleryFolder* folder);
    void slotExtractFolder(oxel_gui::wxGalleryFolder* folder);
    // Merging imagesets: the dialog, then its worker's end.
    void showMergeDialog();
    // failure: the cause of a failed merge, told in place of "Merge failed".
    void slotMergeDialogIsConfirmed(bool merged, const QString& failure);

private:
    GalleryParts& p;
    dialogCropDataset* cropDialog = nullptr;
    dialogExtractDataset* extractDialog = nullptr;
    dialogMergeDataset* mergeDialog = nullptr;
};

} // namespace oxel_train_gui
