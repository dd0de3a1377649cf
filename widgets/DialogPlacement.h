#pragma once
#include <QRect>

class QDialog;
class QSize;
class QWidget;

namespace oxel_gui {

// A window whose top strip (the main window's title bar) dialogs keep clear
// of says how high the strip is by this property (an int, in pixels).
constexpr const char* kDialogTopMarginProperty = "dialogTopMargin";
// Free pixels kept between a dialog and the edges of its room.
constexpr int kDialogRoomMargin = 8;

// Where a dialog may lie, in global coordinates: its parent's window (when
// shown) below that window's top strip and within the screen the window is
// on, less kDialogRoomMargin at each edge; the screen's free area for a
// dialog without a parent or with a hidden one. Empty when no screen is known.
QRect dialogRoom(const QWidget* dialog);

// Centres the dialog (a window of its own or a frameless child window) in
// its room; a dialog larger than the room starts at the room's top left.
void centreInDialogRoom(QWidget* dialog);

// At each showing: the dialog takes its size where its room has the height,
// the room's height where not (its content scrolls or gives way), and is
// centred in its room.
void fitDialogToRoom(QDialog* dialog, const QSize& size);

} // namespace oxel_gui
