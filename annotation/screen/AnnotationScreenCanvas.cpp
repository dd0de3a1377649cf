#include "annotation/screen/AnnotationScreen.h"
#include "annotation/screen/AnnotationScreenParts.h"

#include "core/Log.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace oxel_train_gui {

void annotationLog(const std::string& line)
{
    verboseLog(line, 1);
}

void AnnotateScreen::buildCanvas()
{
    imageContainer = new QWidget(workspacePage);
    auto* layout = new QVBoxLayout(imageContainer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void AnnotateScreen::connectToolbarToScene() {}
void AnnotateScreen::selectAllSceneShapes() {}
void AnnotateScreen::sceneKeyPress(QKeyEvent*) {}
void AnnotateScreen::sceneKeyRelease(QKeyEvent*) {}
void AnnotateScreen::hideStatePicker() {}
void AnnotateScreen::raiseStatePicker() {}
void AnnotateScreen::clearCanvas() {}
void AnnotateScreen::showNoPicture() {}
void AnnotateScreen::showPicture(const QPixmap&) {}
void AnnotateScreen::fitPicture() {}
void AnnotateScreen::setSceneImageId(int) {}
void AnnotateScreen::leaveCopyMode() {}
void AnnotateScreen::switchSceneToSelect() {}
double AnnotateScreen::viewScale() const { return 1.0; }
void AnnotateScreen::publishViewScale() {}
oxel_gui::IShape* AnnotateScreen::findShape(const std::string&) const { return nullptr; }

void AnnotateScreen::slotOnApplicationQuit() {}
void AnnotateScreen::goToSelectionMode() { switchSceneToSelect(); }

void AnnotateScreen::onCompleteCheckImage(QPixmap& active_image, int)
{
    if (!activeImageset)
        return;
    showPicture(active_image);
    emit signalHideNotification();
    emit signalRequestLockScreen(false);
    slotImageIndexChanged();
    QTimer::singleShot(250, this, &AnnotateScreen::slotSceneReady);
}

void AnnotateScreen::undoClicked() {}
void AnnotateScreen::redoClicked() {}
void AnnotateScreen::onRoiColorChanged(QString, QString, int, int) {}
void AnnotateScreen::onRoiVisibilityChanged(QString) {}
void AnnotateScreen::onRoiGroupVisibilityChanged(QString, bool) {}
void AnnotateScreen::onRoiGroupColorChanged(QString, QString, QString, int) {}
void AnnotateScreen::onRoiStateColorChanged(QString, QString, QString, int) {}
void AnnotateScreen::onRoiStateAboutToBeDeleted(QModelIndex, std::string, int) {}
std::string AnnotateScreen::onNewRoiStateAdded(QModelIndex, QString, bool) { return std::string(); }
void AnnotateScreen::onCopyRoiToOtherImagesConfirmed() {}
void AnnotateScreen::onCopyRoiToOtherImagesCancelled() { emit signalRequestLockScreen(false); }
void AnnotateScreen::onShapeMenuRequested() {}
void AnnotateScreen::onZoomMenuRequested() {}

} // namespace oxel_train_gui
