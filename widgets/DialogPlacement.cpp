#include "widgets/DialogPlacement.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace oxel_gui {

namespace {

// The room before its margins.
QRect dialogArea(const QWidget* dialog)
{
    const QWidget* anchor = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    const QScreen* screen = anchor ? anchor->screen() : dialog->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect();
    QRect area = screen->availableGeometry();
    if (anchor && anchor->isVisible()) {
        QRect window = anchor->geometry();
        const bool fitsScreen = window.width() <= area.width() && window.height() <= area.height();
        window.setTop(window.top() + std::max(0, anchor->property(kDialogTopMarginProperty).toInt()));
        // A window partly off its screen lends only what shows of it; one
        // larger than the screen it reports (a virtual screen) lends itself.
        const QRect shown = window & area;
        if (!fitsScreen)
            area = window;
        else if (!shown.isEmpty())
            area = shown;
    }
    return area;
}

} // namespace

QRect dialogRoom(const QWidget* dialog)
{
    const QRect area = dialogArea(dialog);
    if (area.isEmpty())
        return area;
    return area.adjusted(kDialogRoomMargin, kDialogRoomMargin, -kDialogRoomMargin, -kDialogRoomMargin);
}

void centreInDialogRoom(QWidget* dialog)
{
    const QRect area = dialogArea(dialog);
    const QRect room = dialogRoom(dialog);
    if (room.isEmpty())
        return;
    const QSize size = dialog->frameGeometry().size();
    // The middle of the area (both halves truncate), kept inside the room.
    int x = area.left() + area.width() / 2 - size.width() / 2;
    int y = area.top() + area.height() / 2 - size.height() / 2;
    x = std::max(std::min(x, room.right() + 1 - size.width()), room.left());
    y = std::max(std::min(y, room.bottom() + 1 - size.height()), room.top());
    QPoint place(x, y);
    // A child window (the shared question box) moves in its parent's
    // coordinates only when it is no window of its own.
    if (!dialog->isWindow() && dialog->parentWidget())
        place = dialog->parentWidget()->mapFromGlobal(place);
    if (dialog->pos() != place)
        dialog->move(place);
}

namespace {

class RoomFit : public QObject
{
public:
    RoomFit(QDialog* dialog, const QSize& size) : QObject(dialog), m_dialog(dialog), m_size(size)
    {
        fit();
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Show) {
            fit();
            centreInDialogRoom(m_dialog);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        const QRect room = dialogRoom(m_dialog);
        const int height = room.isEmpty() ? m_size.height() : std::min(m_size.height(), room.height());
        m_dialog->setFixedSize(m_size.width(), height);
    }

    QDialog* m_dialog;
    QSize m_size;
};

} // namespace

void fitDialogToRoom(QDialog* dialog, const QSize& size)
{
    new RoomFit(dialog, size);
}

} // namespace oxel_gui
