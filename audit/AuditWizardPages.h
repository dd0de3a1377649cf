#pragma once
#include "server/DtoRuntime.h"
#include "widgets/wxWidgetList.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QScrollArea;

namespace Http {
class HttpConnectionManager;
}

// The pipeline chosen last on a pipeline page of the audit wizards; written
// only by that page, read by the rule page and the audit screen.
extern std::string selectedAuditPipelineName;

namespace audit {

// Said where the runtime lists no cameras.
inline constexpr const char* kNoCamerasNotice = "The connected OxelAudit does not support hardware connection";

// Camera and source names in plain code-unit order, case-sensitive.
QStringList sortedNames(QStringList names);

} // namespace audit

namespace oxel_gui {

class wxSelectablePushButton;
class wxTextBox;
class wxTextButton;

// First page of the New Audit wizard: the audit's name and acquisition type.
class AddNewAudit : public QWidget
{
    Q_OBJECT
public:
    explicit AddNewAudit(QWidget* parent = nullptr);
    ~AddNewAudit() override;

    QString auditName() const { return m_auditName; }
    // 0 Folder Monitor, 1 Camera.
    int acquisitionType() const { return m_acquisitionType; }
    QList<QString> cameraList() const { return m_cameras; }
    void setAudits(std::vector<Http::DtoAuditConfigs> audits);

    wxTextBox* nameBox() const { return m_nameBox; }
    wxSelectablePushButton* folderCard() const { return m_folderCard; }
    wxSelectablePushButton* cameraCard() const { return m_cameraCard; }
    Http::HttpConnectionManager* client() const { return m_client.get(); }

signals:
    void setNextButtonEnabled(bool enabled);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    void signalHideNotification();
    void signalDisableWizard(bool disable);
    void signalSendCamList(QList<QString> camlist);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onNameChanged(const QString& text);
    void onFolderMonitorClicked();
    void onCameraClicked();
    void onAcquisitionsCompleted(const Http::DtoAuditAcquisitions& acquisitions);
    void onError(const std::string& message);
    void fallBackToFolderMonitor();

    QString m_auditName;
    int m_acquisitionType = 0;
    QList<QString> m_cameras;
    std::vector<Http::DtoAuditConfigs> m_audits;
    wxTextBox* m_nameBox = nullptr;
    wxSelectablePushButton* m_folderCard = nullptr;
    wxSelectablePushButton* m_cameraCard = nullptr;
    std::unique_ptr<Http::HttpConnectionManager> m_client;
};

// One deployed pipeline in the pipeline page's list, with its Delete button.
class PipelineWizardPipelineSelectionItem : public wxWidgetListItem
{
    Q_OBJECT
public:
    PipelineWizardPipelineSelectionItem(const QString& pipelineName, wxWidgetList* parent);
    std::string pipelineName() const { return m_name; }
    wxTextButton* deleteButton() const { return m_delete; }
    QLabel* nameLabel() const { return m_label; }

signals:
    void deletePipelineZip(std::string pipeline_name);

private:
    std::string m_name;
    QLabel* m_label = nullptr;
    wxTextButton* m_delete = nullptr;
};

// The choice of one pipeline deployed on the runtime, with deletion of one.
class PipelineWizardSelectStep : public QWidget
{
    Q_OBJECT
public:
    explicit PipelineWizardSelectStep(QWidget* parent = nullptr);
    ~PipelineWizardSelectStep() override;

    void setPipelines(const std::vector<std::string>& names);
    std::string selectedPipelineName() const { return m_selected; }

    wxWidgetList* list() const { return m_list; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    Http::HttpConnectionManager* client() const { return m_client.get(); }

public slots:
    void onDeletePipelineZip(std::string pipeline_name);

signals:
    void setNextButtonEnabled(bool enabled);
    void signalHideNotification();
    void deletePipelineZip(std::string pipeline_name);
    void signalRequestLockScreen(bool lock);
    void signalDisableWizard(bool disable);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onRowSelected();
    void onPipelinesReceived(const Http::DtoAuditPipelines& pipelines);
    void onError(const std::string& message);

    wxWidgetList* m_list = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QScrollArea* m_scroll = nullptr;
    std::string m_selected;
    std::unique_ptr<Http::HttpConnectionManager> m_client;
};

// The name of the data source (inspection point) the pipeline will serve:
// typed for watched folders, chosen among the runtime's cameras otherwise.
class PipelineWizardInspPointStep : public QWidget
{
    Q_OBJECT
public:
    explicit PipelineWizardInspPointStep(QWidget* parent = nullptr);
    ~PipelineWizardInspPointStep() override;

    void clearDataSources();
    void addDataSources(const QList<QString>& names);
    std::string dataSourceName() const { return m_dataSourceName; }

    void setAudits(std::vector<Http::DtoAuditConfigs> audits);
    void setAuditName(const QString& name) { m_auditName = name; }
    void setPipelineName(const QString& name) { m_pipelineName = name; }
    void setCameraMode(int mode) { m_cameraMode = mode; }
    void setExistingDataSources(const QList<QString>& names) { m_existing = names; }
    int cameraMode() const { return m_cameraMode; }
    bool sourceValid() const { return m_sourceValid; }

    // False when the audit of the page already runs the page's pipeline on
    // that data source (and for an empty text).
    bool isPipelineFreeInSource(const QString& text) const;
    // The names offered for the cameras: each camera, then for every data
    // source of the audit that is that camera or one of its further views
    // (camera + "_" + number + ".Image") one more view, sorted.
    static QStringList cameraSourceNames(const std::vector<std::string>& acquisitions,
                                         const QList<QString>& existing);

    QComboBox* box() const { return m_box; }
    Http::HttpConnectionManager* client() const { return m_client.get(); }

public slots:
    void onSetAuditCamList(QList<QString> camlist);

signals:
    void setNextButtonEnabled(bool enabled);
    void signalRequestLockScreen(bool state);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    void signalHideNotification();
    void signalDisableWizard(bool disable);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onDataSourceChanged(const QString& text);
    void onAcquisitionsCompleted(const Http::DtoAuditAcquisitions& acquisitions);
    void onError(const std::string& message);
    void makeEditable();

    QComboBox* m_box = nullptr;
    std::string m_dataSourceName;
    std::vector<Http::DtoAuditConfigs> m_audits;
    QString m_auditName;
    QString m_pipelineName;
    int m_cameraMode = 0;
    bool m_sourceValid = true;
    QList<QString> m_existing;
    std::unique_ptr<Http::HttpConnectionManager> m_client;
};

} // namespace oxel_gui
