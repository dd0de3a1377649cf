#pragma once
#include <QAbstractTableModel>
#include <QPixmap>
#include <QProxyStyle>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVector>

#include <string>

namespace oxel_gui {

// The evaluated images of a training, one row each: number, thumbnail, name,
// set (train or test, read from local.db at each call) and the metric of the
// training type ("mAP" 1, "Accuracy" 2, "MEAN IOU" 3).
class EvaluationImageModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kMetricColumn = 5;
    static constexpr int kSetColumn = 4;
    // The set values of the user role of column 4 (and of the set filter).
    enum SetValue { Unassigned = 0, Test = 1, Train = 2 };

    explicit EvaluationImageModel(QObject* parent);
    ~EvaluationImageModel() override;

    // Chooses the metric's title and the value list addImage fills.
    void setTrainingType(int type);
    int trainingType() const { return m_trainingType; }
    // False for an empty or repeated key and for an image missing locally.
    bool addImage(const std::string& imageKey, const std::string& name, double value);
    void clear();
    // The key of the first row with that name; empty when none has it.
    std::string imageKeyForName(const std::string& name) const;
    // The key of a row of this model; empty outside the rows.
    std::string imageKeyAt(int row) const;
    // The local images id of the index's row, 0 when that row is gone.
    int imageIdAt(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

private:
    bool usesDetectionValues() const { return m_trainingType == 1 || m_trainingType == 3; }

    QVector<std::string> m_keys;
    QVector<std::string> m_names;
    QVector<QPixmap> m_thumbnails;
    QVector<double> m_detectionValues;      // types 1 and 3
    QVector<double> m_classificationValues; // type 2
    int m_rowCount = 0;
    int m_trainingType = 0;
};

// Centres the decoration (thumbnail, set icon) in its cell.
class ProxyStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
};

class wxEvaluationTableView : public QTableView
{
    Q_OBJECT
public:
    explicit wxEvaluationTableView(QWidget* parent);
    ~wxEvaluationTableView() override;
};

} // namespace oxel_gui

namespace oxel_train_gui {

// Shows the rows whose metric is at most the bound, of one set or of all.
class EvaluationImageProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit EvaluationImageProxyModel(QObject* parent);
    ~EvaluationImageProxyModel() override;

    double minimum() const { return m_minimum; }
    int currentSet() const { return m_currentSet; }

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

public slots:
    void setMinimum(double minimumValue);
    // 0 all, 1 test, 2 train.
    void setCurrentSet(int currentSet);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    double m_minimum = 0.0;
    int m_currentSet = 0;
};

} // namespace oxel_train_gui
