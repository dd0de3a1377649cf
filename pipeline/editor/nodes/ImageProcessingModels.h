/*
 * Declares the palette nodes that describe one image operation each, from resizing to colour
 * inversion. The macro gives a class its identity: the caption, a type code and a stored name,
 * which the static Name() and the virtual name() share so that they cannot drift apart. Nodes with
 * parameters add a constructor that builds the widgets, a load that fills them from JSON and a
 * saveKeys that writes them out. The name and type code are separate from the class name, so
 * renaming a class leaves stored graphs readable as long as the macro strings stay.
 */
#pragma once
#include "pipeline/editor/nodes/PipelineNodeModel.h"

// Only pointers are held here, so declarations are enough; code that reads a widget's value has to
// include its Qt header.
class QComboBox;
class QSpinBox;
class QVBoxLayout;

// Steps the server applies to the images of a run; each node only holds the
// parameters of its step. Choices are saved as item indexes.

#define OXEL_NODE_NAMES(cls, cap, nm, code)                                   \
public:                                                                        \
    static QString Name() { return QStringLiteral(nm); }                       \
    QString caption() const override { return QStringLiteral(cap); }          \
    QString name() const override { return Name(); }                           \
    int typeCode() const override { return code; }

// Stored as "ResizeScaleModel", not under the class name; that string is what createNodeModel
// compares.
class ResizeFactorModel : public PipelineNodeModel
{
    Q_OBJECT
    OXEL_NODE_NAMES(ResizeFactorModel, "Resize (Scale)", "ResizeScaleModel", 6)
public:
    ResizeFactorModel();
    void load(const QJsonObject& object) override;
    // Whole percent. Null only until the constructor body has run; after that the widget belongs
    // to the Qt parent it was laid out in.
    QSpinBox* factor = nullptr;
    QComboBox* interpolation = nullptr;

protected:
    // Adds this node's keys to the object without clearing what it already holds.
    void saveKeys(QJsonObject& object) const override;
};

class ResizeResolutionModel : public PipelineNodeModel
{
    Q_OBJECT
    OXEL_NODE_NAMES(ResizeResolutionModel, "Resize (Set Resolution)", "ResizeResolutionModel", 5)
public:
    ResizeResolutionModel();
    void load(const QJsonObject& object) override;
    QSpinBox* width = nullptr;
    QSpinBox* height = nullptr;
    QComboBox* interpolation = nullptr;

protected:
    void saveKeys(QJsonObject& object) const override;
};

// Stored as "CropVariableModel", which differs from both the caption and the class name.
class CropEdgesModel : public PipelineNodeModel
{
    Q_OBJECT
    OXEL_NODE_NAMES(CropEdgesModel, "Crop", "CropVariableModel", 10)
public:
    CropEdgesModel();
    void load(const QJsonObject& object) override;
    QSpinBox* top = nullptr;
    QSpinBox* left = nullptr;
    QSpinBox* right = nullptr;
    QSpinBox* bottom = nullptr;

protected:
    void saveKeys(QJsonObject& object) const override;
};

class FlipModel : public PipelineNodeModel
{
    Q_OBJECT
    OXEL_NODE_NAMES(FlipModel, "Flip", "FlipModel", 9)
public:
    FlipModel();
    void load(const QJsonObject& object) override;
    QComboBox* axis = nullptr;

protected:
    void saveKeys(QJsonObject& object) const override;
};

class RotateModel : public PipelineNodeModel
{
    Q_OBJECT
    OXEL_NODE_NAMES(RotateModel, "Rotate", "RotateModel", 3)
public:
    RotateModel();
    void load(const QJsonObject& object) override;
    // Whole degrees from -360 to 360.
    QSpinBox* angle = nullptr;
    QComboBox* fill = nullptr;

protected:
    void saveKeys(QJsonObject& object) const override;
};

class ShiftModel : public PipelineNodeModel
{
    Q_OBJECT
    OXEL_NODE_NAMES(ShiftModel, "Shift", "ShiftModel", 2)
public:
    ShiftModel();
    void load(const QJsonObject& object) override;
    QSpinBox* x = nullptr;
    QSpinBox* y = nullptr;
    QComboBox* fill = nullptr;

protected:
    void saveKeys(QJsonObject& object) const override;
};

// Has no parameters, so it adds no widget and overrides neither load nor saveKeys. The macro's
// public label also covers the implicit constructor's users, which is why none is written here.
class GrayscaleModel : public PipelineNodeModel
{
    Q_OBJECT
    OXEL_NODE_NAMES(GrayscaleModel, "Convert to Grayscale", "GrayscaleModel", 8)
};

class InvertColorModel : public PipelineNodeModel
{
    Q_OBJECT
    OXEL_NODE_NAMES(InvertColorModel, "Invert Color", "InvertColorModel", 7)
};

// Retired: defined but never registered, so a graph naming it does not open.
class ResizeToSideModel : public PipelineNodeModel
{
    Q_OBJECT
    OXEL_NODE_NAMES(ResizeToSideModel, "Resize (To Side)", "ResizeToSideModel", 4)
public:
    ResizeToSideModel();
    void load(const QJsonObject& object) override;
    // May be 0, unlike the width and height of ResizeResolutionModel, which start at 1.
    QSpinBox* size = nullptr;
    QComboBox* fitTo = nullptr;
    QComboBox* interpolation = nullptr;
    QComboBox* condition = nullptr;

protected:
    void saveKeys(QJsonObject& object) const override;
};

// The interpolation choices, in saved order.
QStringList interpolationChoices();
