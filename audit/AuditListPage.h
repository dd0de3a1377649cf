#pragma once
#include "server/DtoRuntime.h"
#include "server/RequestCatalogue.h"

#include <QModelIndex>
#include <QObject>
#include <QString>

#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace oxel_gui {
class AuditModel;
class AuditTableView;
class wxButtonGreen;
class wxDialogInput;
class wxFirstActionWidget;
class wxIconButton;
class wxTextButton;
} // namespace oxel_gui

namespace oxel_train_gui {

class dialogAuditHistoryClear;
struct AuditParts;

// The audit screen's header (the crumbs, the icon buttons, "Create New" that
// reads "Save" in the detail view) and its list page: the runtime's audits as
// a table with its row menu (duplicate, export, delete), the empty state and
// the clearing of audit history. It holds the audits as the runtime last
// listed them, and switches between the list and the detail view.
class AuditListPage : public QObject
{
    Q_OBJECT
public:
    // Builds the header, the empty state and the list into column.
    AuditListPage(const AuditParts& parts, QVBoxLayout* column, QObject* parent);

    // Connects the header's buttons and the client's replies to the parts.
    void connectParts();

    const std::vector<Http::DtoAuditConfigs>& audits() const { return m_audits; }
    bool isListView() const { return m_listView; }

    oxel_gui::wxTextButton* auditsCrumb() const { return m_btnAuditsCrumb; }
    oxel_gui::wxTextButton* auditNameCrumb() const { return m_btnAuditNameCrumb; }
    QLabel* crumbSeparator() const { return m_lblCrumbSeparator; }
    oxel_gui::wxIconButton* importButton() const { return m_btnImportAudit; }
    oxel_gui::wxIconButton* clearHistoryButton() const { return m_btnClearHistory; }
    oxel_gui::wxIconButton* settingsButton() const { return m_btnSettings; }
    oxel_gui::wxIconButton* pipelineUpdatesButton() const { return m_btnPipelineUpdates; }
    oxel_gui::wxButtonGreen* testAuditButton() const { return m_btnTestAudit; }
    oxel_gui::wxButtonGreen* createNewButton() const { return m_btnCreateNew; }
    oxel_gui::AuditTableView* auditTableView() const { return m_auditTableView; }
    oxel_gui::AuditModel* auditModel() const { return m_auditModel; }
    oxel_gui::wxFirstActionWidget* emptyStateWidget() const { return m_emptyStateWidget; }
    dialogAuditHistoryClear* historyClearDialog() const { return m_historyClearDialog; }

    // Asks the runtime for its audits again (cause goes to the log).
    void reloadList(const char* cause);
    // Sends an audit as the body of an add or update, with the wait shown.
    void sendAudit(Http::RequestType type, const Http::DtoAuditConfigs& audit, const QString& busyText);
    // "Create New" hides while the empty state offers its own action.
    void refreshEmptyState();
    // Log-out: no audits, no rows.
    void clear();

signals:
    // "Create New" in the list, "Save" in the detail view; a row's export.
    void signalNewAuditRequested();
    void signalSaveRequested();
    void signalExportRequested(int row);

public slots:
    void showListView(bool list);
    void backToAuditList();
    // "Create New" runs the new audit wizard; as "Save" it saves the audit shown.
    void slotCreateNewAudit();
    void slotApplyAuditMenuOperation(int row, int operation);
    void slotClearHistory();

private:
    void buildHeader(QHBoxLayout* header);
    void onAuditsReceived(const std::vector<Http::DtoAuditConfigs>& list);
    void onAuditStatus(const Http::DtoAuditStatus& status);
    void onAuditServerError(const std::string& message);
    void duplicateAudit(int row);
    void askDeleteAudit(int row);

    const AuditParts& m_parts;
    std::vector<Http::DtoAuditConfigs> m_audits;
    QString m_pendingDeleteAudit;
    bool m_listView = true;

    oxel_gui::wxTextButton* m_btnAuditsCrumb = nullptr;
    QLabel* m_lblCrumbSeparator = nullptr;
    oxel_gui::wxTextButton* m_btnAuditNameCrumb = nullptr;
    oxel_gui::wxIconButton* m_btnImportAudit = nullptr;
    oxel_gui::wxIconButton* m_btnClearHistory = nullptr;
    oxel_gui::wxIconButton* m_btnSettings = nullptr;
    oxel_gui::wxIconButton* m_btnPipelineUpdates = nullptr;
    oxel_gui::wxButtonGreen* m_btnTestAudit = nullptr;
    oxel_gui::wxButtonGreen* m_btnCreateNew = nullptr;
    QWidget* m_listPage = nullptr;
    oxel_gui::AuditTableView* m_auditTableView = nullptr;
    oxel_gui::AuditModel* m_auditModel = nullptr;
    oxel_gui::wxFirstActionWidget* m_emptyStateWidget = nullptr;
    oxel_gui::wxDialogInput* m_duplicateNameInput = nullptr;
    dialogAuditHistoryClear* m_historyClearDialog = nullptr;
};

} // namespace oxel_train_gui
