#pragma once
#include <QObject>
#include <QString>
#include <QVector>

namespace oxel_gui {
class wxMenu;
} // namespace oxel_gui

namespace oxel_train_gui {

class dialogMoveImages;
struct GalleryParts;

// The operations on the images of the items page: the train/test split,
// the image menu, adding files, moving to another imageset and opening an
// image for annotation.
class GalleryImageOperations : public QObject
{
    Q_OBJECT
public:
    GalleryImageOperations(GalleryParts& parts, QObject* parent);

    void buildMoveDialog();
    void buildSplitMenu();

    dialogMoveImages* moveDialog() const { return moveImagesDialog; }
    oxel_gui::wxMenu* splitImagesMenu() const { return splitMenu; }

public slots:
    void showMenuSplit();
    void slotSplitImages(float percentage);
    void clearSplitting();
    void slotApplyMenuOperation(int index);
    void slotBrowseImage();
    void slotDeleteImages(QVector<int> selected_images);
    void slotDuplicateImages(QVector<int> selected_images);
    void showMoveImagesDialog();
    void slotMoveImagesDialogConfirmed(int idFinalFolder, bool isDeleteInput);
    void slotAnnotateImage(int image_id);
    void onSignalImagesImportCompleted();

private:
    GalleryParts& p;
    oxel_gui::wxMenu* splitMenu = nullptr;
    dialogMoveImages* moveImagesDialog = nullptr;
    QString lastImageFolder;
};

} // namespace oxel_train_gui
