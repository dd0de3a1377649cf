#pragma once
#include <QAbstractButton>
#include <QBrush>
#include <QColor>
#include <QSize>

class QPropertyAnimation;

namespace oxel_gui {

// A painted on/off switch: a rounded track with a round knob at its right end
// when on and at its left end when off.
class wxToggleButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(int offset READ offset WRITE setOffset)
    Q_PROPERTY(QBrush brush READ brush WRITE setBrush)
public:
    wxToggleButton(QWidget* parent, const QSize& size, const QColor& knobColor,
                   const QColor& onColor, const QColor& offColor);

    int offset() const { return m_offset; }
    void setOffset(int offset);
    QBrush brush() const { return m_onBrush; }
    // Replaces the track brush of the on state; no repaint of its own.
    void setBrush(const QBrush& brush);

    int knobDiameter() const { return m_diameter; }
    // Knob centre for the current checked state.
    QPoint knobCenter() const;
    QSize sizeHint() const override;

signals:
    void buttonToggled(bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void onToggled(bool checked);

private:
    int m_offset;
    int m_diameter;
    QSize m_size;
    QBrush m_knobBrush;
    QBrush m_onBrush;
    QColor m_onColor;
    QColor m_offColor;
    QPropertyAnimation* m_animation;
};

} // namespace oxel_gui
