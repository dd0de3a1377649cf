#pragma once
#include <QPoint>
#include <QWidget>

class QTimer;

namespace oxel_train_gui {

// A red arrow that swings beside a point of its parent (pointing right at
// it) for three seconds and then deletes itself.
class BurgerMenuArrowIndicator : public QWidget
{
    Q_OBJECT
public:
    BurgerMenuArrowIndicator(QWidget* parent, const QPoint& anchor);

    int phase() const { return m_phase; }
    QPoint anchor() const { return m_anchor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void step();

    QPoint m_anchor;
    int m_phase = 0;
    QTimer* m_animation = nullptr;
    QTimer* m_lifetime = nullptr;
};

} // namespace oxel_train_gui
