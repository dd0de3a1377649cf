/*
 * Fills and drives a screen that lists evaluated images and sums them up in two pies. Results
 * become rows of a source model, and the view shows them through a proxy, so a row number on
 * screen belongs to the proxy and has to be mapped back before the model is asked about it. The
 * sort box, set filter and slider act on the proxy. The training type decides the wording, whether
 * the slider is offered and which results become rows, so it is settled before rows are added.
 */
#include "training/EvaluationPage.h"

#include "core/Fonts.h"
#include "models/EvaluationTable.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxProgress.h"
#include "widgets/wxSlider.h"
#include "widgets/wxToolTip.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

#include <algorithm>

namespace oxel_train_gui {

namespace {

QLabel* toolLabel(const QString& text, const char* type, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(loadInterFonts()->interFontFamily(57, 9));
    label->setProperty("type", QString::fromLatin1(type));
    label->setMaximumHeight(40);
    return label;
}

QComboBox* toolBox(const QStringList& items, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setView(new QListView(box));
    box->setFixedSize(220, 48);
    box->setProperty("type", QStringLiteral("training_combo_box"));
    box->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 9));
    box->addItems(items);
    box->setCurrentIndex(0);
    return box;
}

oxel_gui::wxPieProgressStats* pie(const QString& title, const QString& subtitle, QWidget* parent)
{
    auto* p = new oxel_gui::wxPieProgressStats(parent, true, title, subtitle, QColor(67, 189, 67), QColor(5, 118, 185),
                                               QColor(26, 29, 33));
    p->setMaximumSize(300, 150);
    p->setValue(0);
    return p;
}

struct MetricTexts
{
    const char* pieTitle;
    const char* sortPrefix;
    const char* filterLabel; // null: no bound for this type
};

// The entries are function-local statics, so the returned pointer stays valid after the call. A
// type other than 1, 2 or 3 gives null, which the caller has to test before reading a text.
const MetricTexts* metricTextsOf(int type)
{
    static const MetricTexts detection{"Mean mAP", "mAP", "mAP"};
    static const MetricTexts classification{"Mean Accuracy", "Mean Acc", nullptr};
    static const MetricTexts segmentation{"Mean IoU", "Mean IoU", "MEAN IOU"};
    switch (type) {
    case 1: return &detection;
    case 2: return &classification;
    case 3: return &segmentation;
    default: return nullptr;
    }
}

} // namespace

EvaluationPage::EvaluationPage(QWidget* parent) : QWidget(parent)
{
    setStyleSheet(QStringLiteral("background-color: #1a1d21;"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* pies = new QHBoxLayout();
    pies->setSpacing(0);
    m_imageCountPie = pie(QStringLiteral("Total Number"), QStringLiteral("Images"), this);
    m_metricPie = pie(QStringLiteral("Model Loss: 0"), QStringLiteral("Accuracy"), this);
    m_metricPie->titleLabel()->setText(QStringLiteral("Mean IoU"));
    pies->addWidget(m_imageCountPie);
    pies->addWidget(m_metricPie);
    pies->addStretch();

    auto* tools = new QHBoxLayout();
    auto* mispredicted = new QLabel(QStringLiteral("MISPREDICTED IMAGES"), this);
    mispredicted->setFont(loadInterFonts()->interFontFamily(QFont::Bold, 8));
    mispredicted->setStyleSheet(QStringLiteral("color: rgb(189, 189, 189);"));
    mispredicted->setMaximumHeight(40);
    m_saveButton = new oxel_gui::wxIconButton(this, QStringLiteral(":/Icons/Assets/Icons/Save.svg"), 1, QSize(28, 28));
    m_saveButton->setFixedSize(30, 30);
    m_saveButton->setStyleSheet(QStringLiteral(
        "QPushButton{color: white;} QPushButton:hover{background-color: rgba(67, 189, 67, 255);}"));
    m_saveTip = new oxel_gui::wxToolTip(QStringLiteral("Save Mispredictions "),
                                        QStringLiteral("Save predictions into a new imageset"), this, true);
    m_saveButton->setToolTipWidget(m_saveTip);
    m_metricFilterLabel = toolLabel(QStringLiteral("MEAN IOU"), "filter_label", this);
    m_minimumSlider = new oxel_gui::wxSlider(this, true);
    m_minimumSlider->setRange(0, 100);
    m_minimumSlider->setFixedSize(150, 30);
    m_sliderValueLabel = toolLabel(QString(), "mean_iou_label", this);
    m_sliderValueLabel->setFixedWidth(40);
    // The handler below goes by position: index 0 sorts descending and index 1 ascending.
    // setTrainingType rewrites the texts at these same two positions.
    m_sortBox = toolBox({QStringLiteral("Mean IoU: High to Low"), QStringLiteral("Mean IoU: Low to High")}, this);
    m_filterBox = toolBox({QStringLiteral("All"), QStringLiteral("Test"), QStringLiteral("Train")}, this);

    // The gaps give way on a narrow window (1366 wide), so the last box stays inside.
    const auto gap = [tools](int width) {
        tools->addSpacerItem(new QSpacerItem(width, 0, QSizePolicy::Maximum, QSizePolicy::Minimum));
    };
    gap(48);
    tools->addWidget(mispredicted);
    tools->addWidget(m_saveButton);
    tools->addStretch();
    tools->addWidget(m_metricFilterLabel);
    gap(24);
    tools->addWidget(m_minimumSlider);
    gap(8);
    tools->addWidget(m_sliderValueLabel);
    gap(64);
    tools->addWidget(toolLabel(QStringLiteral("SORT BY"), "filter_label", this));
    gap(24);
    tools->addWidget(m_sortBox);
    gap(64);
    tools->addWidget(toolLabel(QStringLiteral("FILTER BY"), "filter_label", this));
    gap(24);
    tools->addWidget(m_filterBox);
    gap(48);

    m_view = new oxel_gui::wxEvaluationTableView(this);
    m_view->viewport()->setMouseTracking(true);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_view->resizeColumnsToContents();
    m_view->setSortingEnabled(true);
    m_model = new oxel_gui::EvaluationImageModel(m_view);
    m_proxy = new EvaluationImageProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_view->setModel(m_proxy);

    layout->addLayout(pies);
    layout->addSpacing(30);
    layout->addLayout(tools);
    layout->addSpacing(30);
    layout->addWidget(m_view);

    connect(m_sortBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (index == 0)
            m_proxy->sort(oxel_gui::EvaluationImageModel::kMetricColumn, Qt::DescendingOrder);
        else if (index == 1)
            m_proxy->sort(oxel_gui::EvaluationImageModel::kMetricColumn, Qt::AscendingOrder);
    });
    // The box index reaches the proxy unchanged, 0 for All, 1 for Test and 2 for Train, so the
    // order of the entries must agree with the numbers setCurrentSet works with.
    connect(m_filterBox, qOverload<int>(&QComboBox::currentIndexChanged), m_proxy,
            &EvaluationImageProxyModel::setCurrentSet);
    connect(m_minimumSlider, &QSlider::valueChanged, this, [this](int value) {
        // The divisor is a double because an integer division would give 0 for each position below
        // 100. Position 37 becomes 0.37 and is shown as "0.37"; position 100 is shown as "1",
        // since the 'g' format drops trailing zeros.
        const double bound = value / 100.0;
        m_sliderValueLabel->setText(QString::number(bound, 'g', 2));
        m_proxy->setMinimum(bound);
    });
    connect(m_saveButton, &QPushButton::released, this, &EvaluationPage::signalSaveMispredictions);
}

EvaluationPage::~EvaluationPage() = default;

std::vector<std::string> EvaluationPage::listedImageKeys() const
{
    std::vector<std::string> keys;
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        // Sorting and filtering make the two row numbers differ: the top visible row may be source
        // row 5, and asking the model for row 0 would then return another image's key.
        const QModelIndex source = m_proxy->mapToSource(m_proxy->index(row, 0));
        const std::string key = m_model->imageKeyAt(source.row());
        // A row without a key is skipped, so the list can be shorter than the table.
        if (!key.empty())
            keys.push_back(key);
    }
    return keys;
}

void EvaluationPage::setTrainingType(int type)
{
    // The model is told first, so an unknown type still reaches it while the titles and controls
    // below keep their previous state.
    m_model->setTrainingType(type);
    const MetricTexts* texts = metricTextsOf(type);
    if (!texts)
        return;
    m_metricPie->titleLabel()->setText(QString::fromLatin1(texts->pieTitle));
    const QString prefix = QString::fromLatin1(texts->sortPrefix);
    // setItemText leaves the current index alone, so the chosen order stays and the sort handler
    // does not run.
    m_sortBox->setItemText(0, prefix + QStringLiteral(": High to Low"));
    m_sortBox->setItemText(1, prefix + QStringLiteral(": Low to High"));
    // Type 2 has no filter label, so the label, the slider and its value are hidden together.
    const bool bounded = texts->filterLabel != nullptr;
    if (bounded)
        m_metricFilterLabel->setText(QString::fromLatin1(texts->filterLabel));
    m_metricFilterLabel->setVisible(bounded);
    m_minimumSlider->setVisible(bounded);
    m_sliderValueLabel->setVisible(bounded);
}

float EvaluationPage::unevaluatedShare(int total, int evaluated)
{
    if (total <= 0)
        return 0.0f;
    // With 200 local images and 150 results this is (200 - 150) / 200 = 0.25. With 250 results it
    // would be -0.25, which the clamp raises to 0.
    const float share = float(total - evaluated) / float(total);
    return std::clamp(share, 0.0f, 1.0f);
}

QString EvaluationPage::metricText(double finalMetric)
{
    // The comparison is also false for NaN, which therefore reads as "0.00 %", like zero and
    // negative values.
    const double metric = finalMetric > 0 ? finalMetric : 0.0;
    return QStringLiteral("%1 %").arg(metric * 100, 0, 'f', 2);
}

void EvaluationPage::showEvaluation(const std::vector<Http::DtoDatasetEvaluationResult>& results, int trainingType,
                                    int total)
{
    if (m_model->trainingType() != trainingType)
        setTrainingType(trainingType);
    m_model->clear();
    for (const Http::DtoDatasetEvaluationResult& r : results) {
        // Types 1 and 3 list each result with its IoU. Type 2 lists only results whose acc is 0
        // and passes 0 as their metric. Another type adds no rows, though the pies below are still
        // filled.
        if (trainingType == 1 || trainingType == 3)
            m_model->addImage(r.image_key, r.image_name, r.iou);
        else if (trainingType == 2 && r.acc == 0)
            m_model->addImage(r.image_key, r.image_name, 0);
    }
    // The overall metric is taken from the first result alone. The emptiness test comes first
    // because front() on an empty vector is undefined.
    const double finalMetric = !results.empty() && results.front().final_metric > 0 ? results.front().final_metric : 0;
    m_imageCountPie->setValueText(QString::number(total));
    // This counts results, not table rows: for type 2 the correctly classified images were
    // evaluated too, although they are not listed.
    m_imageCountPie->setValue(unevaluatedShare(total, int(results.size())));
    m_metricPie->setValueText(metricText(finalMetric));
    m_metricPie->setValue(float(finalMetric));
}

void EvaluationPage::clearEvaluation()
{
    // The sort and filter choices and the slider position are not reset here, so they remain for
    // the next evaluation.
    m_model->clear();
    m_imageCountPie->setValueText(QStringLiteral("0"));
    m_imageCountPie->setValue(0);
    m_metricPie->setValueText(QStringLiteral("0"));
    m_metricPie->setValue(0);
}

} // namespace oxel_train_gui
