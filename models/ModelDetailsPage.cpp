/*
 * Builds the page once in the constructor and then refills it for each model through two
 * independent calls. loadStats() writes the summary values of the model into the cards, and
 * loadGraphs() turns the list of iterations into point series, axis ranges and a metric title. The
 * model type string decides in both which accuracy figure is used. The two check boxes act on the
 * curves' visibility alone, so data can be loaded whatever their state.
 */
#include "models/ModelDetailsPage.h"

#include "core/Fonts.h"
#include "models/ModelsModel.h"
#include "training/plot/TrainingCurvePlot.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxProgress.h"
#include "widgets/PlainToolTip.h"

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_text.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace oxel_train_gui {

namespace {

// The axes of plots without data, as the training screen's empty ones.
constexpr double kEmptyEpochAxis = 100;
constexpr double kEmptyLossAxis = 2;

// The length counts the characters kept, without the dots: at 11, "Gauge_Detector" becomes
// "Gauge_Detec...", while a text of exactly 11 stays whole.
QString elided(const QString& text, int length)
{
    return text.size() > length ? text.left(length) + QStringLiteral("...") : text;
}

// A type not listed here, such as "anomaly_detection", gets an empty title.
QString metricTitleOf(const std::string& modelType)
{
    if (modelType == "semseg")
        return QStringLiteral("Intersection Over Union (IoU)");
    if (modelType == "classification")
        return QStringLiteral("Model Accuracy");
    if (modelType == "detection")
        return QStringLiteral("Mean Average Precision (mAP)");
    return QString();
}

} // namespace

ModelDetailsPage::ModelDetailsPage(QWidget* parent) : QWidget(parent)
{
    InterFontProvider* fonts = loadInterFonts();
    setStyleSheet(QStringLiteral("QWidget { background-color: #1a1d21; }"));
    // A QWidget subclass paints its sheet's background only when asked to:
    // without it the cards' labels would lie as dark bars on the screen's
    // lighter grey.
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 4, 4);
    layout->setSpacing(2);

    auto* cards = new QHBoxLayout();
    cards->setContentsMargins(20, 10, 20, 10);
    cards->setSpacing(30);
    // The rows stand in the order of the Card enum, since the loop index serves as both; a new
    // card needs its row at the same position.
    const struct
    {
        const char* title;
        const char* subtitle;
    } specs[CardCount] = {{"Validation Accuracy", "Mean IoU"}, {"Validation Loss", "Loss"},
                          {"Train Accuracy", "Mean IoU"},      {"Train Loss", "Loss"},
                          {"Resolution", ""},                  {"Tiling", ""},
                          {"Classes", ""},                     {"Base Model", ""}};
    for (int i = 0; i < CardCount; ++i) {
        auto* card = new oxel_gui::wxPieProgressStats(
            this, true, QString::fromLatin1(specs[i].title),
            i < 4 ? QStringLiteral("Model Loss: 0") : QString(), QColor(67, 189, 67), QColor(5, 118, 185),
            QColor(QStringLiteral("#1a1d21")));
        card->setMaximumHeight(150);
        card->setMaximumWidth(300);
        // Starting texts only: loadStats() replaces the subtitles of the accuracy cards by model
        // type and that of the classes card by the names.
        card->subtitleLabel()->setText(QString::fromLatin1(specs[i].subtitle));
        m_cards[i] = card;
        cards->addWidget(card);
    }
    cards->addStretch();
    layout->addLayout(cards);

    m_noData = new QLabel(QStringLiteral("Graph data is not available"), this);
    m_noData->setFont(fonts->interFontFamily(QFont::Bold, 14));
    m_noData->setStyleSheet(QStringLiteral("color: #FFC107;"));
    m_noData->setAlignment(Qt::AlignCenter);
    // Hidden until loadGraphs() is given an empty list.
    m_noData->hide();
    layout->addWidget(m_noData);

    auto* boxes = new QHBoxLayout();
    boxes->setSpacing(3);
    boxes->addStretch();
    m_trainingBox = new oxel_gui::wxCheckBox(this, QString());
    m_trainingBox->blue = true;
    m_trainingBox->setCheckedMode(Qt::Unchecked);
    auto* trainingLabel = new QLabel(QStringLiteral("Training"), this);
    trainingLabel->setStyleSheet(QStringLiteral("QLabel { color : #2D9CDB; }"));
    m_validationBox = new oxel_gui::wxCheckBox(this, QString());
    auto* validationLabel = new QLabel(QStringLiteral("Validation"), this);
    validationLabel->setStyleSheet(QStringLiteral("QLabel { color : #43BD43; }"));
    for (QLabel* label : {trainingLabel, validationLabel}) {
        label->setFont(fonts->interFontFamily(57, 11));
        label->setProperty("color", QStringLiteral("white"));
    }
    boxes->addWidget(m_trainingBox);
    boxes->addWidget(trainingLabel);
    boxes->addSpacing(40);
    boxes->addWidget(m_validationBox);
    boxes->addWidget(validationLabel);
    boxes->addSpacing(40);
    layout->addLayout(boxes);

    auto* plots = new QHBoxLayout();
    plots->setContentsMargins(0, 4, 4, 4);
    plots->setSpacing(2);
    // Each call yields a plot with its training and validation curve. The metric plot starts with
    // the IoU title, which loadGraphs() changes to suit the model.
    const TrainingCurvePlot loss = makeTrainingCurvePlot(
        this, {"Plot Loss", QStringLiteral("color: #828282; margin-left: 10px; margin-top: 5px;"),
               QStringLiteral("Loss"), QStringLiteral("Model Loss"), QStringLiteral("loss")});
    const TrainingCurvePlot metric = makeTrainingCurvePlot(
        this, {"Plot IoU", QStringLiteral("color: #828282;; margin-left: 10px; margin-top: 5px;"),
               QStringLiteral("Accuracy"), QStringLiteral("Intersection Over Union (IoU)"), QStringLiteral("accuracy")});
    m_lossPlot = loss.plot;
    m_lossTraining = loss.training;
    m_lossValidation = loss.validation;
    m_metricPlot = metric.plot;
    m_metricTraining = metric.training;
    m_metricValidation = metric.validation;
    for (QwtPlot* plot : {m_lossPlot, m_metricPlot}) {
        // Holds only until the first loadGraphs(), whose setAxisScale() calls switch auto scaling
        // off for these axes.
        plot->setAxisAutoScale(QwtPlot::yLeft);
        plot->setAxisAutoScale(QwtPlot::xBottom);
    }
    plots->addWidget(m_lossPlot);
    plots->addSpacing(50);
    plots->addWidget(m_metricPlot);
    layout->addLayout(plots);

    // Connected last, when the four curves exist. One box switches its curve in both plots, so
    // loss and metric show the same selection.
    connect(m_trainingBox, &QPushButton::toggled, this, [this](bool on) {
        m_lossTraining->setVisible(on);
        m_metricTraining->setVisible(on);
    });
    connect(m_validationBox, &QPushButton::toggled, this, [this](bool on) {
        m_lossValidation->setVisible(on);
        m_metricValidation->setVisible(on);
    });
}

QString ModelDetailsPage::lossTitle() const
{
    // The heading of the plot is the title of its top axis, so this reads back what is on display.
    return m_lossPlot->axisTitle(QwtPlot::xTop).text();
}

QString ModelDetailsPage::metricTitle() const
{
    return m_metricPlot->axisTitle(QwtPlot::xTop).text();
}

QwtPlotCurve* ModelDetailsPage::curve(bool lossPlot, bool training) const
{
    if (lossPlot)
        return training ? m_lossTraining : m_lossValidation;
    return training ? m_metricTraining : m_metricValidation;
}

void ModelDetailsPage::checkBoth()
{
    // The curves are not touched here; they follow through the toggled connections made in the
    // constructor.
    m_trainingBox->setCheckedMode(Qt::Checked);
    m_validationBox->setCheckedMode(Qt::Checked);
}

void ModelDetailsPage::loadGraphs(const Http::DtoModelWithParams& model,
                                  const std::vector<Http::DtoIteration>& iterations)
{
    // The list is complete, not an addition, so the points of the previous model have to go first.
    m_trainLoss.clear();
    m_trainMetric.clear();
    m_valLoss.clear();
    m_valMetric.clear();
    m_noData->setVisible(iterations.empty());
    // No curve to fit: the empty plots read as the training screen's do
    // before a first training, not as axes of 0 to 1,000 (or of nothing).
    const double count = iterations.empty() ? kEmptyEpochAxis : double(iterations.size());
    m_lossPlot->setAxisScale(QwtPlot::xBottom, 0, count);
    m_metricPlot->setAxisScale(QwtPlot::xBottom, 0, count);
    if (iterations.empty()) {
        // The loop below sets these scales from the data, but it does not run for an empty list.
        m_lossPlot->setAxisScale(QwtPlot::yLeft, 0, kEmptyLossAxis);
        m_metricPlot->setAxisScale(QwtPlot::yLeft, 0, 1);
    }

    double highest = 0.0;
    for (const Http::DtoIteration& it : iterations) {
        const double x = it.epoch;
        // The running maximum covers both losses, so the two curves fit one axis. With 0.8 and 1.2
        // as the highest values it is 1.2, and the axis ends at 1.32, a tenth above the peak. The
        // last pass leaves the final range.
        highest = std::max({highest, it.train_loss, it.val_loss});
        m_lossPlot->setAxisScale(QwtPlot::yLeft, 0, 1.1 * highest);
        // The metrics are fractions, so the range is fixed and models can be compared by eye.
        m_metricPlot->setAxisScale(QwtPlot::yLeft, 0, 1);
        m_trainLoss.append(QPointF(x, it.train_loss));
        m_valLoss.append(QPointF(x, it.val_loss));
        // Each type keeps its metric in a field of its own. A type outside these three adds no
        // point, and its metric curve stays empty.
        if (model.model_type == "semseg")
            m_valMetric.append(QPointF(x, it.val_iou));
        else if (model.model_type == "classification")
            m_valMetric.append(QPointF(x, it.val_acc));
        else if (model.model_type == "detection")
            m_valMetric.append(QPointF(x, it.val_map50));
    }
    setTrainingPlotTopTitle(m_metricPlot, metricTitleOf(model.model_type));

    // The curves hold their own sample data, so changing the member series has no effect on the
    // plots until it is set again here.
    m_lossTraining->setSamples(m_trainLoss);
    m_lossValidation->setSamples(m_valLoss);
    m_metricTraining->setSamples(m_trainMetric);
    m_metricValidation->setSamples(m_valMetric);
    for (QwtPlot* plot : {m_lossPlot, m_metricPlot}) {
        plot->updateAxes();
        plot->replot();
    }
}

void ModelDetailsPage::loadStats(const Http::DtoModelWithParams& model)
{
    double validation = 0.0;
    double training = 0.0;
    // Stays empty for a type without a known metric; the subtitles are then left alone and both
    // accuracies stay 0.
    QString subtitle;
    if (model.model_type == "classification") {
        subtitle = QStringLiteral("Mean Accuracy");
        validation = model.val_acc;
        training = model.train_acc;
    } else if (model.model_type == "semseg") {
        subtitle = QStringLiteral("Mean IoU");
        validation = model.val_iou;
        training = model.train_iou;
    } else if (model.model_type == "detection") {
        subtitle = QStringLiteral("Mean mAP");
        validation = model.val_map50;
        training = model.train_map50;
    }
    if (!subtitle.isEmpty()) {
        m_cards[ValidationMetric]->subtitleLabel()->setText(subtitle);
        m_cards[TrainMetric]->subtitleLabel()->setText(subtitle);
    }
    // The fraction is shown as a whole percentage, 0.873 as "87 %", and the losses below with
    // three decimals, 0.0416 as "0.042".
    m_cards[ValidationMetric]->setValueText(QStringLiteral("%1 %").arg(QString::number(validation * 100, 'f', 0)));
    m_cards[TrainMetric]->setValueText(QStringLiteral("%1 %").arg(QString::number(training * 100, 'f', 0)));
    m_cards[ValidationLoss]->setValueText(QStringLiteral("%1").arg(QString::number(model.val_loss, 'f', 3)));
    m_cards[TrainLoss]->setValueText(QStringLiteral("%1").arg(QString::number(model.train_loss, 'f', 3)));
    // The training cards are filled but kept off the screen; their values can still be read
    // through card().
    m_cards[TrainMetric]->hide();
    m_cards[TrainLoss]->hide();
    // Has to follow the general assignments, which would otherwise put "0 %" back in place of
    // "N/A".
    if (model.model_type == "anomaly_detection") {
        for (Card c : {ValidationMetric, ValidationLoss}) {
            m_cards[c]->setValueText(QStringLiteral("N/A"));
            m_cards[c]->subtitleLabel()->setText(QString());
        }
    }

    QStringList names;
    for (const std::string& name : model.state_names)
        names << QString::fromStdString(name);
    // The card shows the full count, but its subtitle only the first 20 characters of the names:
    // "scratch, dent, corrosion" becomes "scratch, dent, corro...". The tooltip lists them all.
    m_cards[Classes]->setValueText(QStringLiteral("%1").arg(model.state_names.size()));
    m_cards[Classes]->subtitleLabel()->setText(elided(names.join(QStringLiteral(", ")), 20));
    m_cards[Classes]->setToolTip(oxel_gui::plainToolTip(oxel_gui::ModelsModel::classNamesToolTip(model.state_names)));

    m_cards[Resolution]->setValueText(QString::number(model.res_x) + QStringLiteral(", ") +
                                      QString::number(model.res_y));
    m_cards[Tiling]->setValueText(model.tile_use ? QStringLiteral("On") : QStringLiteral("Off"));
    // Set in both directions, so the card returns when a model of another type follows a
    // classification model.
    m_cards[Tiling]->setVisible(model.model_type != "classification");

    const QString source = QString::fromStdString(model.source_model_name);
    // A model that names no source, or itself, has no base worth showing. The other branch needs
    // show() because an earlier model may have hidden the card.
    if (source.isEmpty() || model.source_model_name == model.name) {
        m_cards[BaseModel]->hide();
    } else {
        m_cards[BaseModel]->show();
        m_cards[BaseModel]->setValueText(elided(source, 11));
        // The card cuts the name after 11 characters, so the tooltip carries it whole.
        m_cards[BaseModel]->setToolTip(oxel_gui::plainToolTip(source));
    }
}

} // namespace oxel_train_gui
