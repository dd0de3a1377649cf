#pragma once
#include <QString>

class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace oxel_gui {

class wxImage;
class wxSearchBox;
class wxWidgetList;

struct SearchableList
{
    wxSearchBox* search = nullptr;
    QLabel* empty = nullptr;
    QScrollArea* scroll = nullptr;
    wxWidgetList* list = nullptr;
};

// The top of a wizard page that lists imagesets: 20 px, the search box
// (searchWidth x 48, Inter 12), 20 px, the label shown instead of an empty
// list (white, Inter 10, centred, hidden), and the list in a frameless scroll
// area without horizontal scroll bar.
SearchableList addSearchableList(QVBoxLayout* layout, QWidget* page, int searchWidth, const QString& emptyText);

struct FolderRowHead
{
    QLabel* name = nullptr;
    QLabel* detail = nullptr;
};

// The start of an imageset or annotation-set row of a wizard list: 24 px, the
// folder picture, 9 px, the name (white, Inter 11) above a grey detail line
// (Inter 9). The caller goes on with the rest of the row.
FolderRowHead addFolderRowHead(QHBoxLayout* layout, QWidget* row, const QString& name, const QString& detail);

// Key handling of a wizard page: Return and Enter write "Enter key pressed
// in <page>!" and answer true, so the page passes them on and the wizard
// presses Next; every other key is consumed here.
bool wizardKeyPassesOn(QKeyEvent* event, const char* pageName);

// The alert triangle (21 px) that marks a row that cannot be used.
wxImage* makeRowAlert(QWidget* row);

} // namespace oxel_gui
