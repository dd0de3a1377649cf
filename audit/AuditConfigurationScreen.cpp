#include "audit/AuditConfigurationScreen.h"

#include "audit/AuditDetailPage.h"
#include "audit/AuditListPage.h"
#include "audit/AuditPipelineWizards.h"
#include "audit/AuditServer.h"
#include "audit/AuditServerSettings.h"
#include "audit/AuditTestRun.h"
#include "audit/AuditTransfers.h"
#include "core/Fonts.h"
#include "server/HttpClient.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"

#include <QPainter>
#include <QVBoxLayout>

namespace oxel_train_gui {

AuditConfigurationScreen::AuditConfigurationScreen(QWidget* parent) : ShellScreen(parent)
{
    loadInterFonts();
    IconRegistry::instance();

    m_parts.host = this;
    m_parts.notices = new AuditNotices(this);
    m_parts.notices->relayTo(this);
    m_parts.client = new Http::HttpConnectionManager();
    m_parts.client->setParent(this);
    audit::pointAtAuditServer(*m_parts.client);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(32, 16, 32, 16);
    column->setSpacing(0);
    root->addLayout(column);

    m_parts.list = new AuditListPage(m_parts, column, this);
    m_parts.detail = new AuditDetailPage(m_parts, column, this);
    m_parts.wizards = new AuditPipelineWizards(m_parts, this);
    m_parts.settings = new AuditServerSettings(m_parts, this);
    m_parts.testRun = new AuditTestRun(m_parts, this);
    m_parts.transfers = new AuditTransfers(m_parts, this);
    m_parts.list->connectParts();
    m_parts.detail->connectParts();
    m_parts.wizards->connectParts();
    m_parts.transfers->connectParts();
    m_parts.testRun->connectParts();

    m_parts.list->showListView(true);
    if (parent) {
        move(76, 76);
        resize(parent->width() - 76, parent->height() - 148);
    }
}

AuditConfigurationScreen::~AuditConfigurationScreen()
{
    // The parts let go of their clients, the broker and the rule spacer
    // while the widgets they use are still there.
    delete m_parts.testRun;
    delete m_parts.transfers;
    delete m_parts.settings;
    delete m_parts.wizards;
    delete m_parts.detail;
    delete m_parts.list;
    delete m_parts.client;
    m_parts = AuditParts{};
}

void AuditConfigurationScreen::paintEvent(QPaintEvent*)
{
    if (m_parts.list)
        m_parts.list->refreshEmptyState();
    QPainter painter(this);
    painter.fillRect(rect(), QColor(34, 37, 42));
}

void AuditConfigurationScreen::activate(bool alreadyCurrent)
{
    // The file store is logged in to when the screen is first shown, not
    // when it is made.
    if (!m_parts.transfers->sftpClient())
        m_parts.transfers->recreateSftpClient(false);
    m_parts.list->showListView(true);
    m_parts.list->createNewButton()->setText(QStringLiteral("Create New"));
    if (alreadyCurrent)
        return;
    m_parts.notices->busy(QStringLiteral("Fetching Audits..."));
    audit::pointAtAuditServer(*m_parts.client);
    m_parts.client->SendRequest(Http::RequestType::GetAvailableAuditPipelines);
    m_parts.client->SendRequest(Http::RequestType::GetAudits);
}

void AuditConfigurationScreen::slotOnLogOut()
{
    ShellScreen::slotOnLogOut();
    // A test run of the user ends with the login: no timer or reply of it
    // acts later.
    m_parts.testRun->resetTestRun();
    m_parts.list->clear();
    m_parts.detail->clear();
    m_parts.list->showListView(true);
}

void AuditConfigurationScreen::slotOnApplicationQuit()
{
    ShellScreen::slotOnApplicationQuit();
    // The quit lets go of a test run: no consumer, upload or reply of it
    // outlives the event loop.
    m_parts.testRun->resetTestRun();
}

} // namespace oxel_train_gui
