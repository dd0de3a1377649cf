#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace oxel_gui {

// Draws the keyboard focus of every window of the program: a light ring
// with a dark inner edge round the focused control, so it reads on the dark
// theme and on light buttons alike, whatever the control's own style sheet
// does with :focus. A focus taken by a mouse click shows no ring until the
// next key press.
class FocusRing : public QObject
{
    Q_OBJECT
public:
    // One per program; it lives as long as the owner.
    static FocusRing* install(QObject* owner);

    // The ring's colours (for the contrast they are chosen by).
    static QColor outerColour();
    static QColor innerColour();

    // The ring widget while it is shown round a control (tests), else null.
    QWidget* shownRing() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusRing(QObject* owner);
    void schedule();
    void place();

    QPointer<QWidget> m_ring;
    QPointer<QWidget> m_target;
    bool m_pending = false;
    bool m_byKeyboard = true;
};

} // namespace oxel_gui
