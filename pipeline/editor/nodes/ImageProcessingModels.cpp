/*
 * Builds the controls shown on the resize, crop, flip, rotate and shift nodes and moves their
 * values to and from JSON. Each constructor creates its widgets, keeps raw pointers to them and
 * passes the outer widget to setWidget; the parameters have no other store than those widgets.
 * saveKeys copies the current values into the object it is given and load writes them back, so the
 * two must agree on the key strings. On the way in, setChoice checks row numbers against the box,
 * while plain numbers rely on the range of their spin box.
 */
#include "pipeline/editor/nodes/ImageProcessingModels.h"

#include "pipeline/editor/nodes/NodeStyle.h"

#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

using nodestyle::intOf;
using nodestyle::setChoice;

namespace {

// The model is not used. The call passes the name and sheet on to buildFrame, which sets *outer to
// the widget to show and returns the layout that takes the controls.
QVBoxLayout* frameFor(PipelineNodeModel* model, const QString& objectName, const QString& sheet, QWidget** outer)
{
    Q_UNUSED(model)
    return nodestyle::buildFrame(outer, objectName, sheet);
}

// Shared by the rotate and shift nodes. The row number is what gets saved (0 White, 1 Black), so a
// new order would change the meaning of stored graphs.
const QStringList kFill = {QStringLiteral("White"), QStringLiteral("Black")};

} // namespace

// New rows can only go at the end, because stored graphs hold the row number: 4 has to stay Cubic.
QStringList interpolationChoices()
{
    return {QStringLiteral("Auto"), QStringLiteral("Nearest Neighbor"), QStringLiteral("Lanczos"),
            QStringLiteral("Linear"), QStringLiteral("Cubic"), QStringLiteral("Area (Box)")};
}

ResizeFactorModel::ResizeFactorModel()
{
    QWidget* outer = nullptr;
    // The object name has to match the # selector in the sheet, or the transparent background
    // applies to nothing.
    QVBoxLayout* f = frameFor(this, QStringLiteral("ResizeFactorModel"),
                              QStringLiteral("#ResizeFactorModel {background-color: transparent;}"), &outer);
    // 100 is both the starting value and the top of the range, so a stored 250 comes back as 100.
    factor = nodestyle::addSpinBox(f, QStringLiteral("Scale Factor (%)"), 1, 100, 100);
    interpolation = nodestyle::addChoice(f, QStringLiteral("Interpolation Method"), interpolationChoices());
    setWidget(outer);
}

void ResizeFactorModel::saveKeys(QJsonObject& o) const
{
    o.insert(QStringLiteral("factor"), factor->value());
    o.insert(QStringLiteral("interpolation-method"), interpolation->currentIndex());
}

void ResizeFactorModel::load(const QJsonObject& o)
{
    // Without this test an absent key would read as 0 and be clamped to 1. With it the node keeps
    // the value it has, which is 100 when new.
    if (o.contains(QStringLiteral("factor")))
        factor->setValue(intOf(o, "factor"));
    if (o.contains(QStringLiteral("interpolation-method")))
        setChoice(interpolation, intOf(o, "interpolation-method"));
}

ResizeResolutionModel::ResizeResolutionModel()
{
    QWidget* outer = nullptr;
    QVBoxLayout* f = frameFor(this, QStringLiteral("ResizeResolutionModel"),
                              QStringLiteral("#ResizeResolutionModel {background-color: transparent; }"), &outer);
    width = nodestyle::addSpinBox(f, QStringLiteral("Width (px)"), 1, 10000, 1000);
    height = nodestyle::addSpinBox(f, QStringLiteral("Height (px)"), 1, 10000, 1000);
    interpolation = nodestyle::addChoice(f, QStringLiteral("Interpolation Method"), interpolationChoices());
    setWidget(outer);
}

void ResizeResolutionModel::saveKeys(QJsonObject& o) const
{
    o.insert(QStringLiteral("width"), width->value());
    o.insert(QStringLiteral("height"), height->value());
    o.insert(QStringLiteral("interpolation-method"), interpolation->currentIndex());
}

void ResizeResolutionModel::load(const QJsonObject& o)
{
    // An absent size reads as 0, which the spin box raises to its lower bound 1; the starting
    // value of 1000 is not kept.
    width->setValue(intOf(o, "width"));
    height->setValue(intOf(o, "height"));
    // Here an absent key leaves the current choice alone, where setChoice with intOf would go back
    // to row 0.
    if (o.contains(QStringLiteral("interpolation-method")))
        setChoice(interpolation, intOf(o, "interpolation-method"));
}

CropEdgesModel::CropEdgesModel()
{
    QWidget* outer = nullptr;
    QVBoxLayout* f = frameFor(this, QStringLiteral("cropEdgesModel"),
                              QStringLiteral("#cropEdgesModel {background-color: transparent;}"), &outer);
    // Passed on as the label sheet, so it colours the four captions; the spin boxes still get
    // kSpinBox.
    const QString sheet = QStringLiteral("color: #E0E0E0;");
    // Rows appear on the node in the order they are added. The lower bound rules out negative
    // amounts: a stored -5 loads as 0.
    top = nodestyle::addSpinBox(f, QStringLiteral("Top (px)"), 0, 10000, 0, sheet);
    left = nodestyle::addSpinBox(f, QStringLiteral("Left (px)"), 0, 10000, 0, sheet);
    right = nodestyle::addSpinBox(f, QStringLiteral("Right (px)"), 0, 10000, 0, sheet);
    bottom = nodestyle::addSpinBox(f, QStringLiteral("Bottom (px)"), 0, 10000, 0, sheet);
    setWidget(outer);
}

void CropEdgesModel::saveKeys(QJsonObject& o) const
{
    o.insert(QStringLiteral("top"), top->value());
    o.insert(QStringLiteral("left"), left->value());
    o.insert(QStringLiteral("right"), right->value());
    o.insert(QStringLiteral("bottom"), bottom->value());
}

void CropEdgesModel::load(const QJsonObject& o)
{
    // No contains tests are needed: an absent edge reads as 0, which is also the starting value.
    top->setValue(intOf(o, "top"));
    left->setValue(intOf(o, "left"));
    right->setValue(intOf(o, "right"));
    bottom->setValue(intOf(o, "bottom"));
}

FlipModel::FlipModel()
{
    QWidget* outer = nullptr;
    QVBoxLayout* f = frameFor(this, QStringLiteral("FlipModel"),
                              QStringLiteral("#FlipModel {background-color: transparent;}"), &outer);
    // Saved as 0 Horizontal, 1 Vertical or 2 Both.
    axis = nodestyle::addChoice(f, QStringLiteral("Flip Axis"),
                                {QStringLiteral("Horizontal"), QStringLiteral("Vertical"), QStringLiteral("Both")});
    setWidget(outer);
}

void FlipModel::saveKeys(QJsonObject& o) const
{
    o.insert(QStringLiteral("flip-axis"), axis->currentIndex());
}

void FlipModel::load(const QJsonObject& o)
{
    // An absent key, or a row the box does not have such as 3, ends up as row 0, Horizontal.
    setChoice(axis, intOf(o, "flip-axis"));
}

RotateModel::RotateModel()
{
    QWidget* outer = nullptr;
    QVBoxLayout* f = frameFor(this, QStringLiteral("RotateModel"),
                              QStringLiteral("#RotateModel {background-color: transparent;}"), &outer);
    // Values outside the range are clamped, not wrapped round: a stored 450 loads as 360, not as
    // 90.
    angle = nodestyle::addSpinBox(f, QStringLiteral("Rotation Angle (degree)"), -360, 360, 0);
    fill = nodestyle::addChoice(f, QStringLiteral("Background Space Fill"), kFill);
    setWidget(outer);
}

void RotateModel::saveKeys(QJsonObject& o) const
{
    o.insert(QStringLiteral("angle"), angle->value());
    // The key does not follow the label shown on the node. ShiftModel uses the same key for the
    // same two rows.
    o.insert(QStringLiteral("negative-space-fill"), fill->currentIndex());
}

void RotateModel::load(const QJsonObject& o)
{
    angle->setValue(intOf(o, "angle"));
    setChoice(fill, intOf(o, "negative-space-fill"));
}

ShiftModel::ShiftModel()
{
    QWidget* outer = nullptr;
    QVBoxLayout* f = frameFor(this, QStringLiteral("ShiftModel"),
                              QStringLiteral("#ShiftModel {background-color: transparent;}"), &outer);
    // Both signs are allowed, and the starting value 0 is also what load sets for an absent key.
    x = nodestyle::addSpinBox(f, QStringLiteral("Amount X (px)"), -10000, 10000, 0);
    y = nodestyle::addSpinBox(f, QStringLiteral("Amount Y (px)"), -10000, 10000, 0);
    fill = nodestyle::addChoice(f, QStringLiteral("Background Space Fill"), kFill);
    setWidget(outer);
}

void ShiftModel::saveKeys(QJsonObject& o) const
{
    o.insert(QStringLiteral("x-shift"), x->value());
    o.insert(QStringLiteral("y-shift"), y->value());
    o.insert(QStringLiteral("negative-space-fill"), fill->currentIndex());
}

void ShiftModel::load(const QJsonObject& o)
{
    x->setValue(intOf(o, "x-shift"));
    y->setValue(intOf(o, "y-shift"));
    setChoice(fill, intOf(o, "negative-space-fill"));
}

// Lays its controls directly on a bare widget, without buildFrame or the shared control sheets.
// The lambdas append to one layout, so the order of the calls is the order on screen.
ResizeToSideModel::ResizeToSideModel()
{
    auto* outer = new QWidget;
    auto* l = new QVBoxLayout(outer);
    auto addLabel = [&](const QString& text) {
        auto* label = new QLabel(text);
        label->setFont(nodestyle::font(9, 57));
        l->addWidget(label);
    };
    // Adding the box to the layout makes it a child of outer, so the returned pointer is only for
    // access and must not be deleted.
    auto addCombo = [&](const QString& text, const QStringList& items) {
        addLabel(text);
        auto* box = new QComboBox;
        box->addItems(items);
        box->setFont(nodestyle::font(7, 57));
        l->addWidget(box);
        return box;
    };
    addLabel(QStringLiteral("Size Target (px)"));
    size = new QSpinBox;
    // The range comes before the value because a new QSpinBox ends at 99 and would cut 100 down to
    // that.
    size->setRange(0, 10000);
    size->setValue(100);
    size->setFont(nodestyle::font(7, 57));
    l->addWidget(size);
    fitTo = addCombo(QStringLiteral("Fit To"), {QStringLiteral("Width"), QStringLiteral("Height"),
                                              QStringLiteral("Shorter Side"), QStringLiteral("Longer Side")});
    interpolation = addCombo(QStringLiteral("Interpolation Method"), interpolationChoices());
    condition = addCombo(QStringLiteral("Resize Condition"),
                         {QStringLiteral("Upscale And Downscale"), QStringLiteral("Upscale Only"),
                          QStringLiteral("Downscale Only")});
    setWidget(outer);
}

void ResizeToSideModel::saveKeys(QJsonObject& o) const
{
    o.insert(QStringLiteral("size-target"), size->value());
    o.insert(QStringLiteral("resize-to"), fitTo->currentIndex());
    o.insert(QStringLiteral("interpolation-method"), interpolation->currentIndex());
    o.insert(QStringLiteral("resize-condition"), condition->currentIndex());
}

void ResizeToSideModel::load(const QJsonObject& o)
{
    // No key is tested for presence. An empty object gives size 0, which this range allows, and
    // row 0 in the three boxes: Width, Auto, Upscale And Downscale.
    size->setValue(intOf(o, "size-target"));
    setChoice(fitTo, intOf(o, "resize-to"));
    setChoice(interpolation, intOf(o, "interpolation-method"));
    setChoice(condition, intOf(o, "resize-condition"));
}
