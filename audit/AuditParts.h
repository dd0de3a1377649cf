#pragma once
#include "shell/ScreenNotices.h"

#include <QObject>
#include <QString>

class QWidget;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_train_gui {

class AuditDetailPage;
class AuditListPage;
class AuditNotices;
class AuditPipelineWizards;
class AuditServerSettings;
class AuditTestRun;
class AuditTransfers;

// The objects the audit screen is made of. The screen owns them and fills
// this table while it builds them; each part keeps a reference to the table
// and reaches the others through it.
struct AuditParts
{
    QWidget* host = nullptr; // the screen as a widget
    AuditNotices* notices = nullptr;
    // The runtime's audit API: every part's requests go through it.
    Http::HttpConnectionManager* client = nullptr;
    AuditListPage* list = nullptr;           // header, audit list, row menu, history
    AuditDetailPage* detail = nullptr;       // one audit's pipelines and rules
    AuditPipelineWizards* wizards = nullptr; // new audit, add pipeline
    AuditServerSettings* settings = nullptr; // runtime address and disk guard
    AuditTransfers* transfers = nullptr;     // audit export and import over SFTP
    AuditTestRun* testRun = nullptr;         // the test audit and its result
};

// What the parts of the audit screen tell the main window: notices and the
// screen lock. The screen passes every signal on as its own.
class AuditNotices : public ScreenNotices
{
    Q_OBJECT
public:
    using ScreenNotices::ScreenNotices;

    // A wait the user sees: the notice with progress, and the lock.
    void busy(const QString& text);
    void message(const QString& text, int durationMs = 2000);

    // Passes a page's notices, hide and lock requests on.
    template <class Page>
    void forwardNotices(Page* page)
    {
        connect(page, qOverload<QString, bool, int, QString>(&Page::signalDisplayNotification), this,
                &AuditNotices::signalDisplayNotification);
        connect(page, &Page::signalHideNotification, this, &AuditNotices::signalHideNotification);
    }
    template <class Page>
    void forwardLock(Page* page)
    {
        connect(page, &Page::signalRequestLockScreen, this, &AuditNotices::signalRequestLockScreen);
    }
};

} // namespace oxel_train_gui
