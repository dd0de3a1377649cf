// The STATUS tab: its legend, its two plots and the points they draw.
#include "training/TrainingStatusPage.h"

#include "core/Fonts.h"
#include "training/TrainingState.h"
#include "training/plot/TrainingCurvePlot.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxNotification.h"

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtGlobal>

#include <algorithm>

namespace oxel_train_gui {

namespace {

// The pause between two redraws of the curves during a burst.
constexpr qint64 kCurveRedrawMs = 100;

} // namespace

// Only plots that had auto replot on are remembered, so a hold inside another hold does not switch
// it back on too early. The plots must outlive this object.
HeldReplot::HeldReplot(std::initializer_list<QwtPlot*> plots)
{
    for (QwtPlot* plot : plots)
        if (plot->autoReplot()) {
            plot->setAutoReplot(false);
            m_held.push_back(plot);
        }
}

// Switching auto replot back on draws nothing by itself; whoever holds the plots has to call
// replot().
HeldReplot::~HeldReplot()
{
    for (QwtPlot* plot : m_held)
        plot->setAutoReplot(true);
}

TrainingStatusPage::TrainingStatusPage(QWidget* parent) : QWidget(parent)
{
    InterFontProvider* fonts = loadInterFonts();
    // Drawn like a plain widget's: the sheet's background only shows with it.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("background-color: #1a1d21;"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* legend = new QWidget(this);
    auto* legendLayout = new QVBoxLayout(legend);
    legendLayout->setContentsMargins(0, 30, 0, 30);
    legendLayout->setSpacing(10);
    auto* legendRow = new QHBoxLayout();
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->setSpacing(3);
    m_trainingBox = new oxel_gui::wxCheckBox(legend);
    m_trainingBox->blue = true;
    m_trainingBox->setChecked(true);
    m_validationBox = new oxel_gui::wxCheckBox(legend);
    m_validationBox->setChecked(true);
    auto makeLabel = [legend, fonts](const QString& text, const char* sheet) {
        auto* label = new QLabel(text, legend);
        label->setStyleSheet(QString::fromLatin1(sheet));
        label->setFont(fonts->interFontFamily(QFont::Medium, 11));
        label->setProperty("color", QStringLiteral("white"));
        return label;
    };
    legendRow->addStretch();
    legendRow->addWidget(m_trainingBox);
    legendRow->addWidget(makeLabel(QStringLiteral("Training"), "QLabel { color : #2D9CDB; }"));
    legendRow->addSpacing(40);
    legendRow->addWidget(m_validationBox);
    legendRow->addWidget(makeLabel(QStringLiteral("Validation"), "QLabel { color : #43BD43; }"));
    legendRow->addSpacing(40);
    legendLayout->addLayout(legendRow);

    auto* plots = new QHBoxLayout();
    plots->setContentsMargins(0, 20, 0, 10);
    plots->setSpacing(2);
    const TrainingCurvePlot loss = makeTrainingCurvePlot(
        this, {"Plot Loss", QStringLiteral("color: #828282; margin-left: 10px; margin-top: 5px;"),
                       QStringLiteral("Loss"), QStringLiteral("Model Loss"), QStringLiteral("loss")});
    const TrainingCurvePlot metric = makeTrainingCurvePlot(
        this,
        {"Plot IoU", QStringLiteral("color: #828282;; margin-left: 10px; margin-top: 5px;"), QStringLiteral("Accuracy"),
         QString::fromLatin1(kFirstMetricTitle), QStringLiteral("accuracy")});
    m_lossPlot = loss.plot;
    m_trainLossCurve = loss.training;
    m_valLossCurve = loss.validation;
    m_metricPlot = metric.plot;
    m_trainMetricCurve = metric.training;
    m_metricCurve = metric.validation;
    // Needs both plot pointers, so it comes after they are taken from the two results.
    setFirstScales();
    for (QwtPlot* plot : {m_lossPlot, m_metricPlot}) {
        // The screen's notices (a refused connection) go below the curves,
        // never over their epoch axis.
        plot->setProperty(oxel_gui::wxNotification::kKeepClearProperty, true);
    }
    m_trainLossPoints.clear();
    m_valLossPoints.clear();
    m_trainMetricPoints.clear();
    m_metricPoints.clear();
    plots->addWidget(m_lossPlot);
    plots->addSpacing(50);
    plots->addWidget(m_metricPlot);

    page->addWidget(legend);
    page->addLayout(plots);
    page->addSpacing(20);

    // Connected only after the boxes were ticked and the curves exist, because the handler uses
    // the curve pointers. Each box governs one curve in both plots. A hidden curve still collects
    // its points and is complete when ticked again.
    connect(m_trainingBox, &QPushButton::toggled, this, [this](bool on) {
        m_trainLossCurve->setVisible(on);
        m_trainMetricCurve->setVisible(on);
        m_lossPlot->replot();
        m_metricPlot->replot();
    });
    connect(m_validationBox, &QPushButton::toggled, this, [this](bool on) {
        m_valLossCurve->setVisible(on);
        m_metricCurve->setVisible(on);
        m_lossPlot->replot();
        m_metricPlot->replot();
    });
}

// The step is also the unit by which updatePlots later lengthens the axis. 30 epochs give 0..30,
// while 0, 100 or 250 give 0..100. Points already collected are left alone; clearCurves drops
// them.
void TrainingStatusPage::setEpochCount(int epochs)
{
    // The curves divide by the step: an epoch count below 1 never becomes one.
    m_plotStep = (epochs >= 1 && epochs < 100) ? epochs : 100;
    for (QwtPlot* plot : {m_lossPlot, m_metricPlot})
        plot->setAxisScale(QwtPlot::xBottom, 0, m_plotStep);
}

void TrainingStatusPage::updatePlots(const Http::DtoIteration& iteration, int trainingType)
{
    const int epoch = iteration.epoch;
    // Past epoch 100 the axis grows in tens, and the step stays 10 until it is set anew.
    if (epoch > 100)
        m_plotStep = 10;
    // setPlotStep accepts any number, and a step of 0 would divide by zero in the next line.
    const int step = std::max(1, m_plotStep);
    // Rounds the epoch up to a whole multiple of the step, with one step as the minimum. With step
    // 10, epoch 101 gives 110 - 0 = 110, and epoch 110 gives 119 - 9 = 110.
    const int upper = epoch < step + 1 ? step : (epoch + step - 1) - ((epoch + step - 1) % step);
    for (QwtPlot* plot : {m_lossPlot, m_metricPlot})
        plot->setAxisScale(QwtPlot::xBottom, 0, upper);

    const double maxLoss = std::max(iteration.train_loss, iteration.val_loss);
    // The loss axis only grows, except that epoch 0 starts it over. A loss of 2.0 at epoch 0 sets
    // 2.2; a later 2.1 leaves it, and 3.0 raises it to 3.3.
    if (epoch == 0 || maxLoss > m_lossAxisMax)
        m_lossAxisMax = maxLoss * 1.1;
    // Two zero losses at epoch 0 would otherwise leave an axis from 0 to 0.
    if (m_lossAxisMax == 0)
        m_lossAxisMax = 1;
    m_lossPlot->setAxisScale(QwtPlot::yLeft, 0, m_lossAxisMax);

    upsertCurvePoint(m_trainLossPoints, epoch, iteration.train_loss);
    upsertCurvePoint(m_valLossPoints, epoch, iteration.val_loss);
    switch (trainingType) {
    case TrainingType::SemanticSegmentation: upsertCurvePoint(m_metricPoints, epoch, iteration.val_iou); break;
    case TrainingType::Classification: upsertCurvePoint(m_metricPoints, epoch, iteration.val_acc); break;
    case TrainingType::Detection: upsertCurvePoint(m_metricPoints, epoch, iteration.val_map50); break;
    default: break;
    }
    // The points are only stored here; refreshIfDue hands them to the curves.
    m_curvesDirty = true;
}
// Searches from the end, since a new epoch usually belongs there. With points at 1, 2 and 4, x = 3
// passes 4, stops at 2 and is inserted between them. A repeated x overwrites y.
void TrainingStatusPage::upsertCurvePoint(QVector<QPointF>& points, double x, double y)
{
    for (int i = points.size() - 1; i >= 0; --i) {
        // qFuzzyCompare compares relative to the size of its arguments and is of no use against 0,
        // hence the 1 added on both sides for epoch 0.
        if (qFuzzyCompare(x + 1, points[i].x() + 1)) {
            points[i].setY(y);
            return;
        }
        if (points[i].x() < x) {
            points.insert(i + 1, QPointF(x, y));
            return;
        }
    }
    // Reached when the list is empty or x lies before every stored point.
    points.prepend(QPointF(x, y));
}
void TrainingStatusPage::refreshCurves()
{
    m_curvesDirty = false;
    m_sinceCurveRefresh.start();
    // Four setSamples calls would each trigger a redraw; with the hold, the explicit replot()
    // below draws each plot.
    const HeldReplot held{m_lossPlot, m_metricPlot};
    m_trainLossCurve->setSamples(m_trainLossPoints);
    m_valLossCurve->setSamples(m_valLossPoints);
    m_trainMetricCurve->setSamples(m_trainMetricPoints);
    m_metricCurve->setSamples(m_metricPoints);
    for (QwtPlot* plot : {m_lossPlot, m_metricPlot}) {
        plot->update();
        plot->replot();
        plot->updateAxes();
    }
}
// The loss axis shows 0..2 only while empty: m_lossAxisMax starts at 5, so a first iteration after
// epoch 0 with a smaller loss widens it to 0..5.
void TrainingStatusPage::setFirstScales()
{
    m_lossPlot->setAxisScale(QwtPlot::yLeft, 0, 2);
    m_metricPlot->setAxisScale(QwtPlot::yLeft, 0, 1);
    for (QwtPlot* plot : {m_lossPlot, m_metricPlot})
        plot->setAxisScale(QwtPlot::xBottom, 0, m_plotStep);
}

void TrainingStatusPage::resetPlots()
{
    // Set before setFirstScales, which reads the step for the epoch axis.
    m_plotStep = kFirstPlotStep;
    m_lossAxisMax = kFirstLossAxisMax;
    setFirstScales();
    setTrainingPlotTopTitle(m_metricPlot, QString::fromLatin1(kFirstMetricTitle));
    clearCurves();
}

// Redraws at once, without waiting for refreshIfDue, and leaves axes and title as they are.
void TrainingStatusPage::clearCurves()
{
    m_trainLossPoints.clear();
    m_valLossPoints.clear();
    m_trainMetricPoints.clear();
    m_metricPoints.clear();
    refreshCurves();
}

// The first change is drawn immediately, as the timer is not yet valid. Changes at 0, 40 and 120
// ms are drawn at 0 and 120. No timer fires here, so the caller must finish a run with drained
// set, or its last points stay undrawn.
void TrainingStatusPage::refreshIfDue(bool drained)
{
    // While a burst lasts the curves are redrawn a few times a second only.
    if (m_curvesDirty && (drained || !m_sinceCurveRefresh.isValid() || m_sinceCurveRefresh.hasExpired(kCurveRedrawMs)))
        refreshCurves();
}

} // namespace oxel_train_gui
