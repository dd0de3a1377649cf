/*
 * Builds two pages of the export wizard: one picks the format, the other the annotation sets of an
 * image set and the output options. The pages do not call each other; they signal when a choice is
 * there, and their owner reads the answers through the getters. Box order, format value and
 * description are tied together in kChoices alone, since the values do not follow the page order.
 * setImageset belongs before the second page is shown, because showEvent reports the ticks of the
 * list as it then stands.
 */
#include "datasets/operations/exportWizardSteps.h"

#include "core/Fonts.h"
#include "gallery/wxRoiGroupLists.h"
#include "storage/Records.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxToggleButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include <iostream>

namespace oxel_gui {

namespace {

// The size is in points. The constructors call loadInterFonts first, as Qt substitutes another
// family for one it does not have.
QFont inter(int points)
{
    QFont font(QStringLiteral("Inter"), points, QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

const char* const kSwitchLabelStyle = "color:white; font-family:\"Inter\";font-size:15px;font-weight:400;";

// Box index (page order) to the format value, and the description shown.
struct Choice
{
    const char* title;
    // The value that selectedFormat returns, which is not the row: COCO is row 1 with value 2,
    // LabelMe is row 2 with value 1.
    int format;
    const char* description;
};
// Row i belongs to m_boxes[i], so a new format also needs a box and wider loops in
// exportWizardStep1.
const Choice kChoices[4] = {
    {"YOLO", 0, "Export an obj.data file"},
    {"COCO", 2, "Export a COCO Json file"},
    {"LabelMe", 1, "Export one LabelMe Json file for each image"},
    {"Annotated Images", 3, "Export annotated images"},
};

wxToggleButton* makeSwitch(QWidget* parent)
{
    auto* toggle = new wxToggleButton(parent, QSize(48, 24), QColor("#fff"), QColor("#43bd43"), QColor("#bcbcbc"));
    toggle->setFont(inter(12));
    return toggle;
}

} // namespace

exportWizardStep1::exportWizardStep1(QWidget* parent) : QWidget(parent)
{
    loadInterFonts();
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(448, 253);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 0, 24, 0);
    auto* title = new QLabel(QStringLiteral("Select format:"), this);
    title->setProperty("type", QStringLiteral("normal"));
    title->setFont(inter(9));
    title->setStyleSheet(QStringLiteral("color:rgb(142, 142, 142);"));
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(title);
    for (int i = 0; i < 4; ++i) {
        m_boxes[i] = new wxCheckBox(this, QString::fromLatin1(kChoices[i].title));
        // The boxes share this page as parent, so checking one unchecks the others.
        m_boxes[i]->setAutoExclusive(true);
        m_boxes[i]->setHighlighted(true);
        m_boxes[i]->setFont(inter(12));
        m_boxes[i]->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
        layout->addWidget(m_boxes[i]);
    }
    layout->addSpacing(14);
    m_description = new QLabel(QString::fromLatin1(kChoices[0].description), this);
    m_description->setFont(inter(9));
    m_description->setStyleSheet(QStringLiteral(
        "color:rgb(142, 142, 142); background-color:rgb(34,37,41); border-radius:6px;padding-left: 16px; "
        "padding-right: 16px; padding-top: 12px; padding-bottom: 12px;"));
    layout->addWidget(m_description);
    layout->addSpacing(14);
    // setChecked does not send clicked, so this first choice goes unannounced here; showEvent
    // reports it.
    m_boxes[0]->setChecked(true);
    m_boxes[0]->setCheckedMode(Qt::Checked);
    for (wxCheckBox* box : m_boxes)
        connect(box, &QAbstractButton::clicked, this, &exportWizardStep1::slotCheckboxUpdated);
}

// Turns the checked box into its format value: with LabelMe checked, index 2 is tested second and
// gives 1. The result 4 lies outside the values of kChoices and means that no box is checked.
int exportWizardStep1::selectedFormat() const
{
    // Tested as YOLO, LabelMe, COCO, Annotated Images.
    for (int index : {0, 2, 1, 3})
        if (m_boxes[index]->isChecked())
            return kChoices[index].format;
    return 4;
}

void exportWizardStep1::slotCheckboxUpdated(bool /*state*/)
{
    // sender() is null when the slot is called directly; then only the description and the signals
    // are brought up to date. The clicked box is checked again so that a click cannot leave it
    // off.
    if (auto* box = qobject_cast<wxCheckBox*>(sender())) {
        box->setChecked(true);
        box->setCheckedMode(Qt::Checked);
    }
    for (int i = 0; i < 4; ++i) {
        if (m_boxes[i]->isChecked()) {
            m_description->setText(QString::fromLatin1(kChoices[i].description));
            break;
        }
    }
    emit checkboxSelected(true);
    // Goes out at each click with true or false, so a receiver learns when Annotated Images is
    // left again.
    emit checkboxAnnotatedImagesSelected(m_boxes[3]->isChecked());
}

void exportWizardStep1::showEvent(QShowEvent* event)
{
    // Repeated each time the page is shown, since the preset box sends no click of its own.
    if (selectedFormat() != 4)
        emit checkboxSelected(true);
    QWidget::showEvent(event);
}

exportWizardStep2::exportWizardStep2(QWidget* parent) : QDialog(parent)
{
    loadInterFonts();
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("background-color: rgb(26,29,33);"));
    setFixedHeight(464);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 0, 24, 0);
    auto grey = [this](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setStyleSheet(QStringLiteral("color:rgb(142, 142, 142);"));
        label->setFont(inter(9));
        return label;
    };
    m_name = new QLabel(this);
    m_name->setStyleSheet(QStringLiteral(
        "color:rgb(255, 255, 255); background-color:rgb(34,37,41); border-radius:3px;padding-left: 8px; "
        "padding-right: 8px; padding-top: 6px; padding-bottom: 6px;"));
    m_name->setFont(inter(11));
    // Made without a parent; the scroll area takes ownership in setWidget.
    m_list = new wxRoiGroupExportList();
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(190);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    scroll->setWidget(m_list);
    connect(m_list, &wxRoiGroupExportList::anyCheckboxSelected, this, &exportWizardStep2::anyRoiGroupSelected);

    layout->addStretch();
    layout->addWidget(grey(QStringLiteral("From")));
    layout->addSpacing(5);
    layout->addWidget(m_name);
    layout->addStretch();
    layout->addWidget(grey(QStringLiteral("Annotation Set")));
    layout->addSpacing(5);
    layout->addWidget(scroll);
    layout->addSpacing(9);

    // Fills the member passed by reference and returns the label, so that a caller can hide both
    // together. The label of Export Images is not kept, because setOutputOptionsVisible leaves
    // that row alone.
    auto switchRow = [&](wxToggleButton*& toggle, const QString& text) {
        toggle = makeSwitch(this);
        auto* label = new QLabel(text, this);
        label->setStyleSheet(QString::fromLatin1(kSwitchLabelStyle));
        auto* row = new QHBoxLayout();
        row->addWidget(toggle);
        row->addSpacing(18);
        row->addWidget(label);
        row->addStretch();
        layout->addLayout(row);
        return label;
    };
    switchRow(m_copyImages, QStringLiteral("Export Images"));
    m_fileNamesLabel = switchRow(m_fileNames, QStringLiteral("Add File Names"));

    auto* formatRow = new QHBoxLayout();
    m_formatLabel = new QLabel(QStringLiteral("Output Format:"), this);
    m_formatLabel->setStyleSheet(QString::fromLatin1(kSwitchLabelStyle));
    m_formats = new wxComboBox(this, QSize(16, 16), QSize(16, 16));
    m_formats->setFixedSize(300, 34);
    m_formats->setFont(inter(11));
    m_formats->setStyleSheet(QStringLiteral("background-color:grey;"));
    // The order is the meaning of outputFormat, and it differs from the values of the first page:
    // LabelMe is 0 here and 1 there.
    m_formats->addItems({QStringLiteral("LabelMe"), QStringLiteral("COCO"), QStringLiteral("YoloDarknet"),
                         QStringLiteral("YoloV3"), QStringLiteral("YoloV4"), QStringLiteral("YoloV5")});
    formatRow->addWidget(m_formatLabel);
    formatRow->addSpacing(18);
    formatRow->addWidget(m_formats);
    formatRow->addStretch();
    layout->addLayout(formatRow);
    layout->addStretch();
    setOutputOptionsVisible(false);
}

// Replaces the list with the annotation sets of this image set, each with its number of ROIs; null
// leaves name and list empty. The record is read during the call and its pointer is not kept.
void exportWizardStep2::setImageset(const ImagesetRecord* imageset)
{
    m_list->clearItems();
    if (!imageset) {
        m_name->clear();
        return;
    }
    m_name->setText(QString::fromStdString(imageset->name));
    // A storage error is printed and goes no further; sets added before it stay in the list.
    try {
        for (RoiGroupRecord* g : selectRoiGroupsOfImageset(imageset->id)) {
            // The ROIs are loaded just to be counted. The records of both queries belong to this
            // function, which deletes them once the name and the count have been passed on.
            std::vector<RoiRecord*> rois = selectRoisOfRoiGroup(g->id);
            m_list->addItem(QString::fromStdString(g->name), static_cast<int>(rois.size()));
            for (RoiRecord* r : rois)
                delete r;
            delete g;
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
}

// The place in the list filled by the constructor, such as 3 for YoloV3; it starts at 0 for
// LabelMe.
int exportWizardStep2::outputFormat() const
{
    return m_formats->currentIndex();
}

std::string exportWizardStep2::selectedRoiGroups() const
{
    return m_list->checkedNames();
}

bool exportWizardStep2::isCopyImages() const
{
    return m_copyImages->isChecked();
}

bool exportWizardStep2::isAddFileNames() const
{
    return m_fileNames->isChecked();
}

// Changes what is shown and not the values, so isAddFileNames and outputFormat still answer with
// the last choice while the widgets are hidden.
void exportWizardStep2::setOutputOptionsVisible(bool visible)
{
    m_fileNames->setVisible(visible);
    m_fileNamesLabel->setVisible(visible);
    m_formatLabel->setVisible(visible);
    m_formats->setVisible(visible);
}

void exportWizardStep2::showEvent(QShowEvent* event)
{
    // Announced either way, so Next follows the ticks of this imageset.
    emit anyRoiGroupSelected(m_list->isAnyItemChecked());
    QDialog::showEvent(event);
}

void exportWizardStep2::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
}

} // namespace oxel_gui
