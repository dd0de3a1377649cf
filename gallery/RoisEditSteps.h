#pragma once
#include <QString>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace oxel_gui {

class wxCheckBox;
class wxComboBox;
class wxRoiGroupExtractList;
class wxRoiStateSelectionList;

// The ROI edit wizard's first page: the imageset's ROI groups (hidden ones
// too) with their ROI counts, any number ticked.
class RoisEditStepOne : public QWidget
{
    Q_OBJECT
public:
    explicit RoisEditStepOne(QWidget* parent);

    // Shows the imageset's name and lists its groups; an unknown key shows
    // no name and no groups.
    void loadImageset(const std::string& imagesetKey);
    std::vector<int> checkedGroupIds() const;

    QLabel* nameLabel() const { return m_name; }
    wxRoiGroupExtractList* list() const { return m_list; }

signals:
    void anyRoiGroupSelected(bool selected);
    void resetExtractionGroupCheckboxState(bool select);
    void stepOneHidden();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLabel* m_name = nullptr;
    wxRoiGroupExtractList* m_list = nullptr;
};

// The second page: the ROIs of the chosen groups, a state filter and
// "Select all ROIs". Ticks survive the filter: a ROI ticked and then
// filtered away stays chosen.
class RoisEditStepTwo : public QWidget
{
    Q_OBJECT
public:
    explicit RoisEditStepTwo(QWidget* parent);

    static QString showAllStates() { return QStringLiteral("Show All States"); }

    // Lists the ROIs of the groups, in the given order, all unticked; with
    // onlyShowAll the filter offers nothing but "Show All States".
    void loadRoiGroups(std::vector<int> groupIds, bool onlyShowAll);
    void selectAllRois(bool select);
    // The ticked ROI ids, ascending, those hidden by the filter included.
    std::vector<int> selectedRoiIds() const;
    bool isLoaded() const { return m_loaded; }

    wxRoiGroupExtractList* list() const { return m_list; }
    wxCheckBox* selectAllBox() const { return m_selectAll; }
    wxComboBox* stateFilter() const { return m_filter; }

signals:
    void anyRoiGroupSelected(bool selected);
    void resetGroupCheckboxState(bool select);
    void stepTwoHidden();
    void signalHideNotification();

public slots:
    // Shows the ROIs whose state text holds the filter (case counts), or
    // all of them for "Show All States".
    void filterStates(QString filter);
    void onRoiSelected(int roi_id, bool checked);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // One listed ROI, read once per load: the filter only rebuilds rows.
    struct Row
    {
        int id = 0;
        QString name;
        QString stateText;
    };
    void keepRowTicks();
    void addFilterEntry(const QString& text);

    wxRoiGroupExtractList* m_list = nullptr;
    wxCheckBox* m_selectAll = nullptr;
    QVBoxLayout* m_layout = nullptr;
    wxComboBox* m_filter = nullptr;
    std::vector<int> m_groupIds;
    bool m_loaded = false;
    std::map<int, bool> m_selection;
    std::vector<Row> m_rows;
};

// The third page: every state of the imageset's groups as "group: state";
// the one chosen is the new state.
class RoisEditStepThree : public QWidget
{
    Q_OBJECT
public:
    explicit RoisEditStepThree(QWidget* parent);

    void loadImageset(const std::string& imagesetKey);
    // -1 when no state is chosen.
    int selectedStateId() const;

    QLabel* nameLabel() const { return m_name; }
    wxRoiStateSelectionList* list() const { return m_list; }

signals:
    void anyRoiGroupSelected(bool selected);
    void resetExtractionGroupCheckboxState(bool select);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_name = nullptr;
    wxRoiStateSelectionList* m_list = nullptr;
};

} // namespace oxel_gui
