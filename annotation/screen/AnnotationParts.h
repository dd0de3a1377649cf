#pragma once
#include <QFont>

#include <string>

class QStackedWidget;
class QWidget;

namespace oxel_gui {
class wxFirstActionWidget;
}

namespace oxel_train_gui {

class AnnotateScreen;
class AnnotationBreadcrumbs;
class AnnotationCanvas;
class AnnotationDialogs;
class AnnotationJobs;
class AnnotationNotices;
class AnnotationPanels;
class AnnotationSetActions;
class AnnotationSetMenu;
class AnnotationToolbar;
class CanvasReactions;
class ImageNavigator;
class PanelReactions;
class UndoDispatch;

// The objects the annotation screen is made of. The screen owns them (as
// Qt children) and fills this table while it builds them; each part keeps a
// reference to the table and reaches the others through it.
struct AnnotationParts
{
    AnnotateScreen* screen = nullptr;
    QWidget* host = nullptr;                        // the screen as a widget
    AnnotationNotices* notices = nullptr;
    QStackedWidget* pages = nullptr;                // page 0 workspace, page 1 empty page
    QWidget* workspace = nullptr;                   // page 0
    oxel_gui::wxFirstActionWidget* emptyPage = nullptr;
    AnnotationToolbar* toolbar = nullptr;
    AnnotationBreadcrumbs* crumbs = nullptr;
    AnnotationPanels* panels = nullptr;
    AnnotationCanvas* canvas = nullptr;
    ImageNavigator* navigator = nullptr;
    UndoDispatch* undo = nullptr;
    PanelReactions* reactions = nullptr;
    CanvasReactions* canvasReactions = nullptr;
    AnnotationDialogs* dialogs = nullptr;
    AnnotationSetActions* actions = nullptr;
    AnnotationSetMenu* setMenu = nullptr;
    AnnotationJobs* jobs = nullptr;
};

// Inter at the point size and weight, antialiasing preferred.
QFont annotationFont(int pointSize, int weight);

// Appends the line at the info level to the verbose log in verbose mode.
void annotationLog(const std::string& line);

} // namespace oxel_train_gui
