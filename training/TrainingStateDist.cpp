/*
 * Counts the ROIs of the selected annotation set by state each time the page is shown, reading the
 * database afresh. The counts go into the chart first, and the legend is then filled from the
 * chart's own labels, colours and counts, so the two agree. Hiding empties both, so no figures
 * carry over to the next visit.
 */
#include "training/TrainingStateDist.h"

#include "core/Fonts.h"
#include "gallery/GalleryState.h"
#include "storage/RoiGroupRows.h"
#include "storage/RowAccess.h"
#include "training/plot/StateDistributionChart.h"
#include "training/prediction/StateDistribution.h"
#include "widgets/wxWizardList.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>

#include <exception>

namespace oxel_train_gui {

TrainingStateDist::TrainingStateDist(QWidget* parent) : QWidget(parent)
{
    loadInterFonts();
    setFixedSize(580, 450);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);

    m_chart = new TrainingStateDistributionChartWidget({}, {}, {}, this);
    m_chart->setFixedSize(350, 350);
    m_legend = new TrainingStateDistributionLegendWidget(nullptr);
    m_legend->setFixedWidth(210);
    m_legend->setMinimumHeight(299);
    m_scroll = new QScrollArea(this);
    m_scroll->setFixedHeight(300);
    // A frame would leave the 299 px legend a 298 px view and a needless
    // scroll bar beside three entries.
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The legend keeps its own size instead of being stretched to the view, so its height alone
    // decides whether the scroll bar appears.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidget(m_legend);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_chart);
    layout->addWidget(m_scroll);
}

void TrainingStateDist::refreshChart()
{
    m_chart->setData({}, {}, {});
    m_legend->setData(m_chart->labels(), m_chart->colors(), m_chart->counts());
    emit setNextButtonEnabled(true);
}

void TrainingStateDist::showEvent(QShowEvent* event)
{
    // Stays null without a selection or when the query throws; both then end in the empty chart,
    // with Next still enabled.
    std::unique_ptr<RoiGroupRecord> group;
    if (selectedAnnotationSet) {
        setFocus();
        try {
            group = rowaccess::owned(selectRoiGroupByKey(selectedAnnotationSet->key));
        } catch (const std::exception& e) {
            qDebug() << "DB Error: " << e.what();
        }
    }
    const StateDistribution states = group ? stateDistributionOfGroup(group->id) : StateDistribution();
    if (states.labels.isEmpty()) {
        refreshChart();
        QWidget::showEvent(event);
        return;
    }
    fitLegendHeight(m_legend, m_scroll, states.labels.size(), 299);
    m_chart->setData(states.labels, states.values, states.colors);
    m_legend->setData(m_chart->labels(), m_chart->colors(), m_chart->counts());
    emit setNextButtonEnabled(true);
    QWidget::showEvent(event);
    // hideEvent hides these two explicitly, and Qt does not bring such children back with their
    // parent.
    m_chart->show();
    m_legend->show();
}

void TrainingStateDist::hideEvent(QHideEvent* event)
{
    refreshChart();
    m_chart->hide();
    m_legend->hide();
    update();
    QCoreApplication::processEvents();
    QWidget::hideEvent(event);
}

void TrainingStateDist::keyPressEvent(QKeyEvent* event)
{
    // A key that is not passed on stops here; the base handler would ignore it and so hand it to
    // the parent.
    if (oxel_gui::wizardKeyPassesOn(event, "TrainingStateDist"))
        QWidget::keyPressEvent(event);
}

} // namespace oxel_train_gui
