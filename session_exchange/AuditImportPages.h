#pragma once
#include <QDate>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "server/DtoRuntime.h"

class QCalendarWidget;
class QLabel;
class QScrollArea;
class QTableWidget;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {

class wxButtonBlue;
class wxCheckBox;
class wxImageButton;
class wxLineEdit;
class wxSearchBox;
class wxWidgetList;

// First page of the server wizards: the server's URL. For audits the field
// is editable and starts with the inspection runtime of the settings; for
// the main server it shows the settings' address read-only.
class SetupDeployStep : public QWidget
{
    Q_OBJECT
public:
    SetupDeployStep(QWidget* parent, bool forRaroder, bool forAudit);

    QString serverUrl() const;
    wxLineEdit* urlField() const { return m_url; }
    QLabel* prompt() const { return m_prompt; }
    QWidget* infoPanel() const { return m_info; }

signals:
    void setNextButtonEnabled(bool enabled);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_forRaroder;
    bool m_forAudit;
    QLabel* m_prompt = nullptr;
    wxLineEdit* m_url = nullptr;
    QWidget* m_info = nullptr;
};

// The runtime URL typed on the setup page as host and port: http or https,
// a host and a port from 1 to 65535. False for anything else.
bool parseRuntimeUrl(const QString& text, QString* host, int* port);

// "Select Audit": the audits of the runtime (request 67, sent without the
// login token).
class ImportAuditSelectStep : public QWidget
{
    Q_OBJECT
public:
    explicit ImportAuditSelectStep(QWidget* parent);

    void setServerUrl(QString url);
    std::string selectedAuditName() const { return m_selected; }
    wxSearchBox* searchBox() const { return m_search; }
    QLabel* statusLabel() const { return m_status; }
    wxWidgetList* list() const { return m_list; }
    Http::HttpConnectionManager* http() const { return m_http; }

signals:
    void setNextButtonEnabled(bool enabled);

public slots:
    void slotGetStatusCompleted(Http::DtoStatus audit_status);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void filter(const QString& text);

    wxSearchBox* m_search = nullptr;
    QLabel* m_status = nullptr;
    wxWidgetList* m_list = nullptr;
    Http::HttpConnectionManager* m_http = nullptr;
    std::string m_selected;
};

// "Select Data Sources": the inspection points of the chosen audit (81),
// each with a check, all checked at first.
class ImportAuditInspPointSelectStep : public QWidget
{
    Q_OBJECT
public:
    explicit ImportAuditInspPointSelectStep(QWidget* parent);

    void setAuditName(std::string name) { m_audit = std::move(name); }
    void setServerUrl(QString url);
    std::vector<int> selectedInspectionPoints() const;
    std::vector<std::string> selectedInspectionPointNames() const;
    QTableWidget* table() const { return m_table; }
    QLabel* statusLabel() const { return m_status; }
    wxButtonBlue* selectButton() const { return m_select; }
    Http::HttpConnectionManager* http() const { return m_http; }
    bool isRowChecked(int row) const;

signals:
    void setNextButtonEnabled(bool enabled);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void onSelectButtonPressed();

private:
    void onPoints(const std::vector<Http::DtoAuditPipelineInspectionPoint>& points);
    void onCellClicked(int row, int column);
    bool anyChecked() const;

    QLabel* m_status = nullptr;
    QLabel* m_hint = nullptr;
    QTableWidget* m_table = nullptr;
    wxButtonBlue* m_select = nullptr;
    Http::HttpConnectionManager* m_http = nullptr;
    std::string m_audit;
    QIcon m_checked;
    QIcon m_unchecked;
    std::vector<Http::DtoAuditPipelineInspectionPoint> m_points;
};

// "Retrieve Audit Images": the date range and the disputed-only switch.
class AuditImagesStep : public QWidget
{
    Q_OBJECT
public:
    AuditImagesStep(QWidget* parent, int hideAcquisition);

    void resetDateLabels();
    QDate startDate() const;
    QDate endDate() const;
    QCalendarWidget* startCalendar() const { return m_startCalendar; }
    QCalendarWidget* endCalendar() const { return m_endCalendar; }
    QLabel* startLabel() const { return m_startLabel; }
    QLabel* endLabel() const { return m_endLabel; }
    wxCheckBox* disputedBox() const { return m_disputed; }
    // Tests and the calendars' clicks.
    void chooseStartDate(const QDate& date);
    void chooseEndDate(const QDate& date);

signals:
    void setNextButtonEnabled(bool enabled);
    void signalDisputedImagesToggled(bool checked);
    void signalImageAcquisitionToggled(bool checked);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* dateRow(QWidget* parent, QLabel* label, QCalendarWidget* calendar, QCalendarWidget* other);
    bool datesComplete() const;

    QScrollArea* m_scroll = nullptr;
    QLabel* m_startLabel = nullptr;
    QLabel* m_endLabel = nullptr;
    QCalendarWidget* m_startCalendar = nullptr;
    QCalendarWidget* m_endCalendar = nullptr;
    bool m_startChosen = false;
    bool m_endChosen = false;
    wxCheckBox* m_disputed = nullptr;
    wxCheckBox* m_acquisition = nullptr;
};

} // namespace oxel_gui
