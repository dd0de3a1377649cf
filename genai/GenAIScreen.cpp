/*
 * Builds the parts of the GenAI screen, fills the table through which they reach each other, and
 * passes the window's events on to them. Showing the screen loads the defects, resizing lays the
 * cards out again, and quitting or logging out stops the search and the task connection.
 */
#include "genai/GenAIScreen.h"

#include "core/Fonts.h"
#include "genai/GenAILibraryPage.h"
#include "genai/GenAIPackages.h"
#include "genai/GenAISourceData.h"
#include "genai/GenAITaskFlow.h"
#include "genai/GenAIWizards.h"
#include "server/HttpClient.h"
#include "widgets/IconRegistry.h"

#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

namespace oxel_train_gui {

GenAIScreen::GenAIScreen(QWidget* parent) : ShellScreen(parent)
{
    loadInterFonts();
    IconRegistry::instance();

    m_parts.host = this;
    m_parts.notices = new GenAINotices(this);
    m_parts.modals = new GenAIModals(this);
    m_parts.notices->relayTo(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(32, 16, 32, 16);
    column->setSpacing(0);
    outer->addLayout(column);

    // The library and the task flow are built while the client pointer is still null, so their
    // constructors must not use it.
    m_parts.library = new GenAILibraryPage(m_parts, column, this);
    m_parts.tasks = new GenAITaskFlow(m_parts, this);
    column->addWidget(m_parts.tasks->progressPanel());

    m_parts.client = new Http::HttpConnectionManager();
    m_parts.client->setParent(this);
    m_parts.client->SetMainServerUrl();
    connect(m_parts.client, &Http::HttpConnectionManager::SignalErrorOccured, m_parts.notices,
            &GenAINotices::httpError);

    m_parts.wizards = new GenAIWizards(m_parts, this);
    m_parts.sources = new GenAISourceData(m_parts, this);
    m_parts.packages = new GenAIPackages(m_parts, this);
    // Connecting waits until the table is full, because each part may reach any other here.
    m_parts.library->connectParts();
    m_parts.tasks->connectParts();
    m_parts.sources->connectParts();
    m_parts.packages->connectParts();
}

GenAIScreen::~GenAIScreen()
{
    // Qt deletes the child parts only in the base destructor, so the task flow still exists here.
    // After a quit this is a second call, which closeBroker must tolerate.
    m_parts.tasks->closeBroker();
}

QString& GenAIScreen::exchangeFolder()
{
    // Callers get a reference and can change the folder for the whole process.
    static QString folder = QStringLiteral("/home/data/export_import/raroder/");
    return folder;
}

int& GenAIScreen::sftpPort()
{
    static int port = 5002;
    return port;
}

void GenAIScreen::resizeToParent()
{
    if (QWidget* parent = parentWidget()) {
        move(76, 76);
        // A parent of 1920 by 1080 gives 1844 by 932, which reaches the right edge and leaves 72
        // pixels below.
        resize(parent->width() - 76, parent->height() - 148);
    }
    m_parts.library->fitTo(size());
}

void GenAIScreen::showEvent(QShowEvent* event)
{
    // The window system's own show events change nothing here.
    if (event->spontaneous())
        return;
    m_parts.sources->clearPendingImagesetKey();
    m_parts.library->loadDefects();
    ShellScreen::showEvent(event);
}

void GenAIScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(34, 37, 42));
}

void GenAIScreen::slotOnApplicationQuit()
{
    m_parts.library->stopSearch();
    m_parts.tasks->closeBroker();
}

void GenAIScreen::slotOnLogOut()
{
    m_parts.library->stopSearch();
    m_parts.tasks->stopFollowing();
    // The cards go only at log-out; the next show loads them again.
    m_parts.library->clearCards();
}

} // namespace oxel_train_gui
