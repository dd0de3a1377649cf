#pragma once
#include <QWidget>

#include <string>

class QLabel;

namespace oxel_gui {

class wxRoiGroupExportList;
class wxRoiGroupExtractItem;
class wxRoiGroupExtractList;
class wxToggleButton;

// The component page of the dataset export dialog: the imageset's visible
// components with their ROI counts (those without ROIs cannot be ticked) and
// the "Export Images" switch.
class ExportComponentSelectionStep : public QWidget
{
    Q_OBJECT
public:
    explicit ExportComponentSelectionStep(QWidget* parent);

    void loadImageset(const std::string& imagesetKey);
    // Each ticked component name followed by "|".
    std::string checkedGroupNames() const;
    bool isExportImagesChecked() const;

    QLabel* nameLabel() const { return m_name; }
    wxRoiGroupExportList* list() const { return m_list; }
    wxToggleButton* exportImagesSwitch() const { return m_exportImages; }

signals:
    void anyRoiGroupSelected(bool selected);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_name = nullptr;
    wxRoiGroupExportList* m_list = nullptr;
    wxToggleButton* m_exportImages = nullptr;
};

// The component page of the ROI extraction dialog: the imageset's visible
// components with their ROI counts under a header with select-all and sort.
class ExtractComponentSelectionStep : public QWidget
{
    Q_OBJECT
public:
    explicit ExtractComponentSelectionStep(QWidget* parent);

    void loadImageset(const std::string& imagesetKey);
    std::string imagesetName() const;
    std::string checkedGroupNames() const;

    wxRoiGroupExtractList* list() const { return m_list; }
    wxRoiGroupExtractItem* header() const { return m_header; }

signals:
    void anyRoiGroupSelected(bool selected);
    void resetExtractionGroupCheckboxState(bool select);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_name = nullptr;
    wxRoiGroupExtractList* m_list = nullptr;
    wxRoiGroupExtractItem* m_header = nullptr;
};

} // namespace oxel_gui
