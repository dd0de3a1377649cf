#pragma once
#include <QLineF>
#include <QString>

#include <qwt_plot_picker.h>

class QWidget;
class QwtPlotCurve;

// Mouse tracker of the loss and metric plots: while the pointer moves over
// the canvas it shows the epoch and, per curve, the value at the cursor
// followed by a unit word ("loss", "accuracy"). The plot and its curves
// (samples ordered by x) belong to the owner.
class TrainingPlotPicker : public QwtPlotPicker
{
public:
    explicit TrainingPlotPicker(QWidget* canvas);

    void setLabel(const QString& label) { m_label = label; }
    QString label() const { return m_label; }

    // The curve's segment around x, from one sample to the next; null when
    // the curve has at most one sample or x lies outside its samples.
    static QLineF segmentAt(const QwtPlotCurve* curve, double x);
    // One line of the tracker text for the curve at the position, empty for a
    // hidden curve or one without a segment there.
    static QString curveTrackerLine(const QwtPlotCurve* curve, const QPointF& position);

    void drawRubberBand(QPainter* painter) const override;
    void drawTracker(QPainter* painter) const override;
    QRegion rubberBandMask() const override;
    QRect trackerRect(const QFont& font) const override;
    QwtText trackerTextF(const QPointF& position) const override;

private:
    QString m_label;
};
