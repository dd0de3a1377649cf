#pragma once
#include <QDialog>
#include <QWidget>

#include <string>

class QLabel;
struct ImagesetRecord;

namespace oxel_gui {

class wxCheckBox;
class wxComboBox;
class wxGalleryFolder;
class wxRoiGroupExportList;
class wxToggleButton;

// "Select format:": YOLO, COCO, LabelMe or Annotated Images.
class exportWizardStep1 : public QWidget
{
    Q_OBJECT
public:
    explicit exportWizardStep1(QWidget* parent);

    // 0 YOLO, 1 LabelMe, 2 COCO, 3 Annotated Images, 4 none.
    int selectedFormat() const;
    wxCheckBox* box(int index) const { return m_boxes[index]; }
    QLabel* descriptionLabel() const { return m_description; }

signals:
    void checkboxSelected(bool selected);
    void checkboxAnnotatedImagesSelected(bool selected);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void slotCheckboxUpdated(bool state);

private:
    // In page order: YOLO, COCO, LabelMe, Annotated Images.
    wxCheckBox* m_boxes[4] = {};
    QLabel* m_description = nullptr;
};

// The imageset, its components with their ROI counts, "Export Images" and,
// when shown, "Add File Names" and the "Output Format:" list.
class exportWizardStep2 : public QDialog
{
    Q_OBJECT
public:
    enum OutputFormat { LabelMe = 0, COCO = 1, YoloDarknet = 2, YoloV3 = 3, YoloV4 = 4, YoloV5 = 5 };
    Q_ENUM(OutputFormat)

    explicit exportWizardStep2(QWidget* parent);

    void setImageset(const ImagesetRecord* imageset);
    int outputFormat() const;
    std::string selectedRoiGroups() const;
    bool isCopyImages() const;
    bool isAddFileNames() const;
    // The tile of the imageset to export (none until the owner sets it).
    wxGalleryFolder* selectedFolder() const { return m_folder; }
    void setSelectedFolder(wxGalleryFolder* folder) { m_folder = folder; }
    void setOutputOptionsVisible(bool visible);

    QLabel* nameLabel() const { return m_name; }
    wxRoiGroupExportList* list() const { return m_list; }
    wxToggleButton* copyImagesSwitch() const { return m_copyImages; }
    wxToggleButton* fileNamesSwitch() const { return m_fileNames; }
    wxComboBox* formatList() const { return m_formats; }

signals:
    void anyRoiGroupSelected(bool selected);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_name = nullptr;
    wxRoiGroupExportList* m_list = nullptr;
    wxToggleButton* m_copyImages = nullptr;
    wxToggleButton* m_fileNames = nullptr;
    QLabel* m_fileNamesLabel = nullptr;
    QLabel* m_formatLabel = nullptr;
    wxComboBox* m_formats = nullptr;
    wxGalleryFolder* m_folder = nullptr;
};

} // namespace oxel_gui
