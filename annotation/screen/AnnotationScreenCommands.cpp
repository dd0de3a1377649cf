#include "annotation/screen/AnnotationScreen.h"
#include "annotation/screen/AnnotationScreenParts.h"

#include <QUndoStack>

// The undo commands of the screen's edits; each is pushed after the change
// was made, so its first redo only records.

namespace oxel_train_gui {

using namespace oxel_gui;

void AnnotateScreen::pushAddCommand(IShape*) {}
void AnnotateScreen::pushDeleteCommand(const QList<QGraphicsItem*>&) {}
void AnnotateScreen::pushStateColor(const std::string&, const QString&, const QString&) {}
void AnnotateScreen::pushAddState(const std::string&) {}
void AnnotateScreen::pushDeleteState(const std::string&) {}
void AnnotateScreen::pushShapeChange(QList<QGraphicsItem*>, std::map<std::string, std::string>) {}
void AnnotateScreen::pushPolygonNode(IShape*, std::string) {}
void AnnotateScreen::pushShapeColorChange(IShape*, std::string, int) {}
void AnnotateScreen::pushGroupRename(std::string, std::string, std::string) {}
void AnnotateScreen::pushStateRename(std::string, std::string, std::string) {}

} // namespace oxel_train_gui
