/*
 * Declares the filter and readout nodes, each with its controls, its type code and its saved keys.
 * Nodes with a switch for generating output derive from SwitchedOutputModel, the string and median
 * filters from PipelineNodeModel directly. Several classes expose their controls as public
 * pointers, so outside code can read and set the live widgets; a value set there is what
 * saveKeys() writes next. The position filter and the crop share one base that differs for them in
 * object name and key prefix.
 */
#pragma once
#include "pipeline/editor/nodes/PipelineNodeModel.h"

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
namespace oxel_gui {
class wxCheckBox;
}

// Filters the server applies to the results of the nodes before them.

class SizeFilterModel : public SwitchedOutputModel
{
    Q_OBJECT
public:
    SizeFilterModel();
    static QString Name() { return QStringLiteral("SizeFilterModel"); }
    QString caption() const override { return QStringLiteral("Size Filter"); }
    QString name() const override { return Name(); }
    int typeCode() const override { return 17; }
    void load(const QJsonObject& object) override;
    // Set in the constructor and used by load() and saveKeys() without a null check, so it must
    // not be reassigned or deleted from outside.
    QSpinBox* area = nullptr;
    QComboBox* method = nullptr;

protected:
    void saveKeys(QJsonObject& object) const override;
};

// Four percentages from the image edges (top, left, right, bottom).
class EdgePercentModel : public SwitchedOutputModel
{
    Q_OBJECT
public:
    void load(const QJsonObject& object) override;
    // Index 0 is top, 1 left, 2 right and 3 bottom; labels and JSON keys follow the same order.
    QSpinBox* edges[4] = {};

protected:
    // Protected, so the class serves only as a base. A subclass supplies the frame's object name
    // and the start of its JSON keys.
    EdgePercentModel(const QString& objectName, const QString& keyPrefix);
    void saveKeys(QJsonObject& object) const override;

private:
    // Put before each edge name by both saveKeys() and load(); changing it after loading would
    // write the values under other keys.
    QString m_prefix;
};

// Adds just names and a type code; controls, loading and saving come from EdgePercentModel.
class PredictionPositionFilterModel : public EdgePercentModel
{
    Q_OBJECT
public:
    PredictionPositionFilterModel();
    static QString Name() { return QStringLiteral("PredictionPositionFilterModel"); }
    QString caption() const override { return QStringLiteral("Prediction Position Filter"); }
    QString secondTitle() const override { return QStringLiteral("Position Filter"); }
    QString name() const override { return Name(); }
    int typeCode() const override { return 23; }
};

class PredictionCropModel : public EdgePercentModel
{
    Q_OBJECT
public:
    PredictionCropModel();
    // This name contains a space, while the other static Name() functions in this header return
    // the class name. A lookup by name has to use this spelling.
    static QString Name() { return QStringLiteral("Prediction Crop"); }
    QString caption() const override { return QStringLiteral("Prediction Crop"); }
    QString secondTitle() const override { return QStringLiteral("PredictionCropModel"); }
    QString name() const override { return Name(); }
    int typeCode() const override { return 26; }
};

class PredictionRotationFilterModel : public SwitchedOutputModel
{
    Q_OBJECT
public:
    PredictionRotationFilterModel();
    static QString Name() { return QStringLiteral("PredictionRotationFilterModel"); }
    QString caption() const override { return QStringLiteral("Prediction Rotation Filter"); }
    QString secondTitle() const override { return QStringLiteral("Rotation Filter"); }
    QString name() const override { return Name(); }
    int typeCode() const override { return 24; }
    void load(const QJsonObject& object) override;
    // Limited to 0 to 45 with two decimals, in the constructor.
    QDoubleSpinBox* angle = nullptr;

protected:
    void saveKeys(QJsonObject& object) const override;
};

// A list of strings, fed by the OCR readout; passes them joined by ",".
class StringFilterModel : public PipelineNodeModel
{
    Q_OBJECT
public:
    StringFilterModel();
    static QString Name() { return QStringLiteral("StringFilterModel"); }
    QString caption() const override { return QStringLiteral("String Filter"); }
    QString name() const override { return Name(); }
    int typeCode() const override { return 28; }
    // The strings "A1" and "B2" pass on as "A1,B2", in the order of the rows; an empty list gives
    // an empty text.
    QString outputText() const override { return m_strings.join(QLatin1Char(',')); }
    void load(const QJsonObject& object) override;

    // Adds the text as it is. Trimming and the check for blank input happen in addFromField(),
    // before this call.
    void addFilterString(const QString& text);
    QStringList filterStrings() const { return m_strings; }
    QLineEdit* field() const { return m_field; }
    QPushButton* addButton() const { return m_add; }
    // The "×" button of row i (null outside the list).
    QPushButton* removeButton(int row) const;

protected:
    void saveKeys(QJsonObject& object) const override;

private:
    void addFromField();
    void removeRow(QWidget* row);

    // Runs parallel to the rows: m_strings[i] is the text of row i. Change it only together with
    // m_rows, or the remove buttons would take out the wrong string.
    QStringList m_strings;
    // Holds one item more than m_strings, the stretch at its end.
    QVBoxLayout* m_rows = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_add = nullptr;
};

// Reads text: a line number and a range of character positions.
class OcrReadoutModel : public SwitchedOutputModel
{
    Q_OBJECT
public:
    OcrReadoutModel();
    static QString Name() { return QStringLiteral("OcrReadoutModel"); }
    QString caption() const override { return QStringLiteral("OCR Readout (BETA)"); }
    QString name() const override { return Name(); }
    int typeCode() const override { return 18; }
    void load(const QJsonObject& object) override;

    QSpinBox* lineNumber = nullptr;
    QSpinBox* charStart = nullptr;
    QSpinBox* charEnd = nullptr;
    // While checked, the three boxes above are disabled; each toggle resets their values, so set
    // this one first and the numbers after it.
    oxel_gui::wxCheckBox* all = nullptr;
    oxel_gui::wxCheckBox* merge = nullptr;
    QComboBox* readingDirection = nullptr;  // built, never shown

protected:
    void saveKeys(QJsonObject& object) const override;

private:
    // Runs on each change of "All", whether by a click, by the constructor or by load().
    void onAllToggled(bool on);
};

class MedianFilterModel : public PipelineNodeModel
{
    Q_OBJECT
public:
    MedianFilterModel();
    static QString Name() { return QStringLiteral("MedianFilterModel"); }
    QString caption() const override { return QStringLiteral("Median Filter"); }
    QString name() const override { return Name(); }
    // The codes in this header differ from one another, and a new node must not reuse one.
    int typeCode() const override { return 19; }
    void load(const QJsonObject& object) override;
    QSpinBox* amount = nullptr;

protected:
    void saveKeys(QJsonObject& object) const override;
};

// One custom Python node of the server, named by its module name.
class CustomNodeModel : public SwitchedOutputModel
{
    Q_OBJECT
public:
    CustomNodeModel(const QString& moduleName, const QString& description);
    QString caption() const override { return m_module; }
    // Built from the module name at each call: module "blur" gives "CustomNode_blur". There is no
    // static Name() here, since the name depends on the instance.
    QString name() const override { return QStringLiteral("CustomNode_") + m_module; }
    int typeCode() const override { return 99; }
    QString outputText() const override { return m_module; }
    void load(const QJsonObject& object) override;
    QString moduleName() const { return m_module; }
    QString description() const { return m_description; }

protected:
    void saveKeys(QJsonObject& object) const override;

private:
    // Can be replaced by load(), unlike m_description, which keeps the constructor's text and is
    // not saved.
    QString m_module;
    QString m_description;
};

// The tool tip of a described palette entry or custom node: the escaped text.
QString descriptionToolTip(const QString& description);
