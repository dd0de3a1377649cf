#pragma once
#include <QString>
#include <QVector>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace oxel_gui {

class wxCheckBox;

// One row of a selection list: check box, name and a second text (usually a
// number). Built without a name it is the header row, with a select-all box
// and a sort button.
class wxRoiGroupExtractItem : public QWidget
{
    Q_OBJECT
public:
    explicit wxRoiGroupExtractItem(QWidget* parent);
    wxRoiGroupExtractItem(QString name, int id, int number, QWidget* parent);
    wxRoiGroupExtractItem(QString name, int number, QWidget* parent);
    wxRoiGroupExtractItem(QString name, int id, QString text, QWidget* parent);

    bool isChecked() const;
    void setChecked(bool checked);
    int itemId() const { return m_id; }
    QString itemName() const;
    // The number label read as a decimal number, 0 when it is none.
    int itemNumber() const;
    void setNumberHidden(bool hidden);
    void setSelectAllChecked(bool checked);

    wxCheckBox* checkBox() const { return m_check; }
    wxCheckBox* selectAllBox() const { return m_selectAll; }
    wxCheckBox* sortButton() const { return m_sort; }

signals:
    void selectionChanged();
    void selectAll(bool selectAll);
    void sort(bool sortAscending);

private:
    void buildRow(const QString& name, const QString& number, bool deselectsHeader);

    QHBoxLayout* m_layout = nullptr;
    wxCheckBox* m_check = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_number = nullptr;
    int m_id = -1;
    wxCheckBox* m_selectAll = nullptr;
    wxCheckBox* m_sort = nullptr;
};

// The row of the export list: name and ROI count.
class wxRoiGroupExportItem : public QWidget
{
    Q_OBJECT
public:
    wxRoiGroupExportItem(QString name, int count, QWidget* parent);

    bool isChecked() const;
    void setChecked(bool checked);
    QString itemName() const;
    int itemNumber() const;
    void setNumberHidden(bool hidden);
    wxCheckBox* checkBox() const { return m_check; }

signals:
    void selectionChanged();

private:
    QHBoxLayout* m_layout = nullptr;
    wxCheckBox* m_check = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_number = nullptr;
};

// What the three lists share: rows stacked above a closing stretch, in the
// order they were added, and the answers about their checks.
template <class Row>
class RowList
{
public:
    bool isAnyItemChecked() const;
    void setAllItemsChecked(bool checked);
    // Each checked row's name followed by "|", in row order.
    std::string checkedNames() const;
    const QVector<Row*>& items() const { return m_rows; }

protected:
    void insertRow(QVBoxLayout* layout, Row* row);
    void clearRows(QVBoxLayout* layout);
    QVector<Row*> m_rows;
};

// Rows of components or ROIs, any number checked; sortable by number.
class wxRoiGroupExtractList : public QWidget, public RowList<wxRoiGroupExtractItem>
{
    Q_OBJECT
public:
    explicit wxRoiGroupExtractList(QWidget* parent = nullptr);

    void addItem(QString name, int number);
    void addItem(QString name, int id, int number, bool hideNumber);
    void addItem(QString name, int id, QString text, bool checked);
    void clearItems();
    std::vector<int> checkedIds() const;
    // Row id to check state; the first row of an id wins.
    std::map<int, bool> checkStates() const;

public slots:
    void sortItems(bool sortAscending);

signals:
    void anyCheckboxSelected(bool selected);
    void roiSelected(int roi_id, bool selected);

private:
    void append(wxRoiGroupExtractItem* row);
    QVBoxLayout* m_layout = nullptr;
};

// Components to export; a component without ROIs cannot be chosen.
class wxRoiGroupExportList : public QWidget, public RowList<wxRoiGroupExportItem>
{
    Q_OBJECT
public:
    explicit wxRoiGroupExportList(QWidget* parent = nullptr);

    void addItem(QString name, int count);
    void clearItems();

signals:
    void anyCheckboxSelected(bool selected);

private:
    QVBoxLayout* m_layout = nullptr;
};

// States, exactly one checked once the user has clicked one.
class wxRoiStateSelectionList : public QWidget, public RowList<wxRoiGroupExtractItem>
{
    Q_OBJECT
public:
    explicit wxRoiStateSelectionList(QWidget* parent = nullptr);

    void addItem(QString text, int stateId);
    void clearItems();
    // The first checked row's id, -1 when none.
    int selectedId() const;

signals:
    void anyCheckboxSelected(bool selected);

private:
    QVBoxLayout* m_layout = nullptr;
};

} // namespace oxel_gui
