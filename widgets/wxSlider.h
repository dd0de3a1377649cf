#pragma once
#include <QSlider>
#include <QVector>

namespace oxel_gui {

// A slider that paints its own round handle and, with ticks below, short
// marks at the inner multiples of the tick interval (never at the ends).
class wxSlider : public QSlider
{
    Q_OBJECT
public:
    wxSlider(QWidget* parent, bool horizontal);

    // The values that get a tick mark for the current range and interval.
    QVector<int> tickValues() const;
    static QVector<int> tickValues(int minimum, int maximum, int interval);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace oxel_gui
