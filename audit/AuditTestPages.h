#pragma once
#include "audit/AuditConfig.h"
#include "server/DtoRuntime.h"

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace oxel_gui {

class ImagesetImageList;
class PredictionWizardStepTwo;
class wxVirtualWizard;

// One data source's test image: a session image by its row id, or a local
// file; -1 and an empty path for none.
struct TestImageSelection
{
    std::string data_source;
    int image_id = -1;
    std::string local_path;
};

// The page of the test-audit wizard: one row per data source of the audit,
// each with a button that picks one image from the open session or a local
// folder. Next is on only when every data source has an image and no two
// images share a name.
class AuditTestImageSelectionStep : public QWidget
{
    Q_OBJECT
public:
    explicit AuditTestImageSelectionStep(QWidget* parent = nullptr);

    void setInspectionPoints(const std::vector<AuditInspectionPoint>& points);
    std::vector<TestImageSelection> selections() const;

    int rowCount() const { return int(m_rows.size()); }
    QPushButton* rowButton(int row) const { return m_rows.at(size_t(row)).button; }
    QLabel* rowLabel(int row) const { return m_rows.at(size_t(row)).label; }

    // The name a session image is known by; empty when its row is gone.
    static QString sessionImageName(int imageId);

    // The nested wizard of "From Session...": an imageset, then one image.
    wxVirtualWizard* sessionPicker() const { return m_picker; }
    PredictionWizardStepTwo* sessionImagesetPage() const { return m_imagesetPage; }
    ImagesetImageList* sessionImagePage() const { return m_imagePage; }

public slots:
    void showImageSourceMenu(int row);

signals:
    void setNextButtonEnabled(bool enabled);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalHideNotification();
    void signalRequestLockScreen(bool lock);

private:
    struct DataSourceRow
    {
        QWidget* widget = nullptr;
        QLabel* label = nullptr;
        QPushButton* button = nullptr;
        std::string data_source;
        int image_id = -1;
        QString local_path;
    };
    void buildSessionPicker();
    void onSessionImagePicked();
    void rebuildRows();
    void refreshRowButton(int row);
    void updateNextButton();
    bool rowHasImage(const DataSourceRow& row) const;
    bool hasDuplicateImageNames() const;

    std::vector<AuditInspectionPoint> m_points;
    std::vector<DataSourceRow> m_rows;
    QVBoxLayout* m_rowsLayout = nullptr;
    wxVirtualWizard* m_picker = nullptr;
    PredictionWizardStepTwo* m_imagesetPage = nullptr;
    ImagesetImageList* m_imagePage = nullptr;
    int m_pickingRow = -1; // the row "From Session..." was chosen for
};

// The page of the result wizard: the audit has been processed, with its id.
class AuditResultDialog : public QWidget
{
    Q_OBJECT
public:
    explicit AuditResultDialog(QWidget* parent = nullptr);
    void setResults(const Http::DtoAuditResult& result);
    QLabel* messageLabel() const { return m_message; }

signals:
    void setNextButtonEnabled(bool enabled);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_message = nullptr;
};

} // namespace oxel_gui
