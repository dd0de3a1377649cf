/*
 * Holds the common look of the pipeline nodes and the helpers that build their controls. A node
 * calls buildFrame for its outer widget and the layout inside the border, then passes that layout
 * to addSpinBox or addChoice, which append a caption and a styled control and return the control.
 * setChoice and intOf serve the loading side and turn absent or unusable JSON values into 0 or the
 * first row. The sheets are plain strings, so they can be joined, and where two rules weigh the
 * same the later one wins.
 */
#include "pipeline/editor/nodes/NodeStyle.h"

#include "core/Fonts.h"
#include "widgets/wxCheckBox.h"

#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>

namespace nodestyle {

// The selector matches the object name that buildFrame gives the inner widget; the two must change
// together.
const char* const kFrame =
    "#NODE_BACKGROUND { background-color: transparent; border: 1px solid #56585B; border-radius: 8px; }";
const char* const kLabel = "QLabel { color: #E0E0E0; background-color: transparent; }";
// Serves QDoubleSpinBox as well as QSpinBox. The arrows come from the Qt resource system, so those
// paths have to be compiled in.
const char* const kSpinBox =
    "QSpinBox, QDoubleSpinBox { background-color: #56585B; color: #E0E0E0; border: 1px solid rgba(128, 128, 128, 0.3);"
    " border-radius: 3px; padding: 2px 5px; selection-background-color: #4CAF50; selection-color: white; }"
    " QSpinBox:focus, QDoubleSpinBox:focus, QSpinBox:hover, QDoubleSpinBox:hover { background-color: #3A4047; }"
    " QSpinBox:disabled, QDoubleSpinBox:disabled { background-color: #282C34; color: #707780; }"
    " QSpinBox::up-button, QDoubleSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::down-button { width: 18px; }"
    " QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { image: url(:/Icons/Assets/Icons/Shared/ChevronUp.svg); width: 10px; height: 10px; }"
    " QSpinBox::down-arrow, QDoubleSpinBox::down-arrow { image: url(:/Icons/Assets/Icons/Shared/ChevronDown.svg); width: 10px; height: 10px; }";
// Ends with the same tool tip rule as kToolTip, because a tool tip takes its style from the widget
// it belongs to. Change both together.
const char* const kComboBox =
    "QComboBox { background-color: #56585B; color: #E0E0E0; border: 1px solid rgba(128, 128, 128, 0.3);"
    " border-radius: 3px; padding: 2px 5px; selection-background-color: #4CAF50; selection-color: white; }"
    " QComboBox:on, QComboBox:focus, QComboBox:hover { background-color: #3A4047; }"
    " QComboBox:disabled { background-color: #282C34; color: #707780; }"
    " QComboBox::drop-down { width: 25px; border: none; }"
    " QComboBox::down-arrow { image: url(:/Icons/Assets/Icons/Shared/ChevronDown.svg); width: 12px; height: 12px; }"
    " QComboBox QAbstractItemView { background-color: #56585B; color: #E0E0E0; selection-background-color: #4CAF50; }"
    " QToolTip { background-color: #22252A; color: #E0E0E0; border: 1px solid #393C36; border-color: #393C36;"
    " border-radius: 5px; padding: 5px; font-size: 14px; }";
// The last rule applies only to a button whose object name is set to primaryButton.
const char* const kPushButton =
    "QPushButton { background-color: #56585B; color: #E0E0E0; border: none; border-radius: 3px; padding: 5px 10px; min-height: 20px; }"
    " QPushButton:hover { background-color: #3A4047; }"
    " QPushButton:pressed, QPushButton:disabled { background-color: #282C34; }"
    " QPushButton:disabled { color: #707780; }"
    " QPushButton#primaryButton { background-color: #4CAF50; color: white; }";
const char* const kLineEdit =
    "QLineEdit { background-color: #56585B; color: #E0E0E0; border: 1px solid rgba(128, 128, 128, 0.3);"
    " border-radius: 3px; padding: 2px 5px; selection-background-color: #4CAF50; selection-color: white; }"
    " QLineEdit:focus, QLineEdit:hover { background-color: #3A4047; }"
    " QLineEdit:disabled { background-color: #282C34; color: #707780; }";
// The margin centres the 14px handle on the 2px groove: (2 - 14) / 2 = -6 above and below. A
// change to either height needs a new margin.
const char* const kSlider =
    "QSlider::groove:horizontal { background: #56585B; height: 2px; }"
    " QSlider::handle:horizontal { background: #0576B9; border: 1px solid #4FA0D8; width: 14px; height: 14px;"
    " margin: -6px 0; border-radius: 7px; }";
const char* const kListView =
    "QListView { background-color: #56585B; color: #E0E0E0; border: 1px solid rgba(128, 128, 128, 0.3);"
    " border-radius: 3px; padding: 2px 5px; selection-background-color: #4CAF50; selection-color: white; }"
    " QListView::indicator { background-color: #3A4047; width: 10px; height: 10px; border-radius: 2px; }"
    " QListView::indicator:checked { background-color: #4CAF50; }";
// The first rule applies only if makeCheckBox was given the object name checkboxGenerateOutput.
const char* const kGenerateOutput =
    "#checkboxGenerateOutput { background-color: transparent }"
    " QPushButton { background-color: transparent; border: none; color: white; text-align: left; }"
    " QPushButton:hover, QPushButton:pressed { color: grey; }"
    " QPushButton:disabled { color: rgb(100,100,100); }";
const char* const kToolTip =
    "QToolTip { background-color: #22252A; color: #E0E0E0; border: 1px solid #393C36; border-color: #393C36;"
    " border-radius: 5px; padding: 5px; font-size: 14px; }";
// Meant to follow kComboBox in one string: both rules have the same weight, so the later colour
// replaces the normal one. Put in front, it would have no effect.
const char* const kMissingColour = " QComboBox { color: #E05555; }";

// Takes the size first and the weight second, while interFontFamily takes them the other way
// round.
QFont font(int pointSize, int weight)
{
    return loadInterFonts()->interFontFamily(weight, pointSize);
}

// Nests two widgets: the outer one carries the caller's name and sheet, the inner one draws the
// border. The outer widget has no parent, so the caller must hand it on. The outer pointer is
// written without a test and must not be null.
QVBoxLayout* buildFrame(QWidget** outer, const QString& objectName, const QString& outerSheet, int topMargin)
{
    loadInterFonts();
    auto* widget = new QWidget;
    widget->setObjectName(objectName);
    widget->setStyleSheet(outerSheet);
    auto* outerLayout = new QVBoxLayout(widget);
    // Zero margins let the frame reach the widget's edges; a topMargin leaves a strip free above
    // the border.
    outerLayout->setContentsMargins(0, topMargin, 0, 0);
    outerLayout->setSpacing(0);
    auto* frame = new QWidget(widget);
    frame->setObjectName(QStringLiteral("NODE_BACKGROUND"));
    // Makes Qt paint the sheet's background and border on this plain QWidget.
    frame->setAttribute(Qt::WA_StyledBackground, true);
    frame->setStyleSheet(kFrame);
    outerLayout->addWidget(frame);
    *outer = widget;
    // This layout keeps the default margins, unlike the outer one, so controls stay clear of the
    // border.
    return new QVBoxLayout(frame);
}

// The layout may be null; the label then has no parent and the caller has to place or delete it.
QWidget* addLabel(QBoxLayout* layout, const QString& text, const QString& sheet)
{
    auto* label = new QLabel(text);
    label->setFont(font(7, 57));
    label->setStyleSheet(sheet);
    if (layout)
        layout->addWidget(label);
    return label;
}

// The box comes back without a parent and in no layout, so the caller has to add it, as
// TargetImagesetModel does. It starts unticked.
oxel_gui::wxCheckBox* makeCheckBox(const QString& text, const QString& objectName, int pointSize)
{
    auto* box = new oxel_gui::wxCheckBox(nullptr, text);
    if (!objectName.isEmpty())
        box->setObjectName(objectName);
    box->setStyleSheet(kGenerateOutput);
    box->setMinimumHeight(24);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    box->setFont(font(pointSize, QFont::Normal));
    box->setChecked(false);
    return box;
}

// Unlike addLabel, this needs a real layout, as the spin box is added without a null test.
QSpinBox* addSpinBox(QBoxLayout* layout, const QString& label, int minimum, int maximum, int value,
                     const QString& labelSheet)
{
    addLabel(layout, label, labelSheet);
    auto* spin = new QSpinBox;
    // Has to come before setValue. A new QSpinBox spans 0 to 99, so a starting value of 1000 set
    // first would be cut to 99.
    spin->setRange(minimum, maximum);
    spin->setSingleStep(1);
    spin->setValue(value);
    spin->setFont(font(7, 57));
    spin->setStyleSheet(kSpinBox);
    layout->addWidget(spin);
    return spin;
}

// Adding items to an empty box selects the first, so a new choice starts at row 0. The layout must
// not be null.
QComboBox* addChoice(QBoxLayout* layout, const QString& label, const QStringList& items)
{
    addLabel(layout, label);
    auto* box = new QComboBox;
    box->addItems(items);
    box->setFont(font(7, 57));
    box->setStyleSheet(kComboBox);
    layout->addWidget(box);
    return box;
}

// Qt clears the selection for a row that does not exist, and the box would then save -1. With
// three items, -1 and 3 both become 0.
void setChoice(QComboBox* box, int index)
{
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : 0);
}

// Gives 0 for an absent key, a non-number such as "5" in quotes, and a fraction such as 2.5. A
// caller that must tell absent from 0 has to test contains first.
int intOf(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toInt(0);
}

} // namespace nodestyle
