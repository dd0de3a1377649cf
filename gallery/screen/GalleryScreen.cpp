/*
 * Assembles the gallery out of its parts and forwards the main window's calls, key presses and
 * notices to them. The constructor makes the parts first, then the two pages, then the modal
 * runners, and lastly lets the parts build their menus and wizards, which connect to widgets of
 * the pages. The parts reach each other through one shared GalleryParts, so a part can use another
 * only once its pointer is set. Finished thumbnails arrive from another thread through a relay
 * that the destructor empties before the parts go away.
 */
#include "gallery/screen/GalleryScreen.h"

#include "core/Fonts.h"
#include "core/Log.h"
#include "core/ThumbnailQueue.h"
#include "gallery/screen/GalleryFolderMenu.h"
#include "gallery/screen/GalleryFolderPage.h"
#include "gallery/screen/GalleryImageOperations.h"
#include "gallery/screen/GalleryImports.h"
#include "gallery/screen/GalleryItemsPage.h"
#include "gallery/screen/GalleryJobs.h"
#include "gallery/screen/GalleryProcess.h"
#include "gallery/screen/GalleryRoiEdit.h"
#include "gallery/screen/GalleryServerWizards.h"
#include "gallery/screen/GalleryStateDistribution.h"
#include "widgets/FileDialogs.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxMenu.h"
#include "widgets/wxVirtualWizard.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <mutex>

namespace oxel_train_gui {

using namespace oxel_gui;

// The thumbnail queue calls back on its own thread; the screen may be gone
// by then, so the callback reaches the items page only through this guarded
// pointer.
struct ThumbnailRelay
{
    // Guards items, and is held for the whole callback, so clearing the pointer waits for a
    // callback that is still running.
    std::mutex mutex;
    GalleryItemsPage* items = nullptr;
};

// The order of the steps matters: each part is handed the same GalleryParts while it is still
// being filled, so work that needs another part belongs in the build calls further down, not in a
// part's constructor.
GalleryScreen::GalleryScreen(QWidget* parent, std::string name,
                             const StateDistributionStepsMaker& stateDistributionSteps)
    : GalleryScreenBase(parent), screenName(std::move(name))
{
    loadInterFonts();
    IconRegistry::instance();
    setBackgroundColor(QColor(34, 37, 41, 255));
    setObjectName(QStringLiteral("GalleryScreen"));

    GalleryParts& p = m_parts;
    p.screen = this;
    p.host = this;
    // The parts get a pointer to m_runners, not a copy, so the functions assigned below, or
    // replaced later through runners(), take effect for every part.
    p.runners = &m_runners;
    p.notices = new GalleryNotices(this);
    p.jobs = new GalleryJobs(p, this);
    p.folders = new GalleryFolderPage(p, this);
    p.folderMenu = new GalleryFolderMenu(p, this);
    p.items = new GalleryItemsPage(p, this);
    p.operations = new GalleryImageOperations(p, this);
    p.imports = new GalleryImports(p, this);
    p.exports = new GalleryExports(p, this);
    p.process = new GalleryProcess(p, this);
    p.roiEdit = new GalleryRoiEdit(p, this);
    p.servers = new GalleryServerWizards(p, this);
    p.stateDistribution = new GalleryStateDistribution(p, this);
    relayNotices();

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    // The folder page is created before the items page. The folder view has to be index 0, because
    // keyPressEvent picks the search box by that index.
    p.pages = new QStackedWidget(this);
    p.folders->createPage();
    p.items->createPage();
    p.pages->setCurrentIndex(0);
    mainLayout->addWidget(p.pages);

    consoleLog("Gallery screen: Setting up viewers", 0);
    p.items->build();
    p.folders->build();

    consoleLog("Gallery screen: Setting up dialogs", 0);
    p.operations->buildMoveDialog();
    renameDialog = new wxDialogInput(this);

    m_runners.question = [](const QString& title, const QString& message, const QString& confirm,
                            const QString& cancel, const QPixmap* icon) {
        return wxDialogQuestionBox::instance()->run(title, message, confirm, cancel, icon);
    };
    m_runners.input = [this](const QString& title, const QString& message, const QString& initial, QString* text) {
        const int result = renameDialog->run(title, message, initial, false);
        *text = renameDialog->text();
        return result;
    };
    m_runners.menu = [](wxMenu* menu, QPoint position) { return menu->execAt(position); };
    m_runners.wizard = [](wxVirtualWizard* wizard) { wizard->run(); };
    m_runners.dialog = [](QDialog* dialog) { return dialog->exec(); };
    m_runners.openFiles = [](QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
        return oxel_gui::chooseOpenFiles(parent, caption, folder, filter);
    };
    m_runners.openFolder = [](QWidget* parent, const QString& caption, const QString& folder) {
        return oxel_gui::chooseDirectory(parent, caption, folder);
    };

    // These builds come after the pages are set up: the ROI wizard connects to a button of the
    // items page and the remote session wizard to one of the folder page.
    p.folderMenu->build();
    p.operations->buildSplitMenu();
    installThumbnailRelay();
    p.jobs->build();
    p.imports->build();
    p.exports->build();
    p.process->build();
    p.roiEdit->build();
    p.servers->buildRemoteSessionWizard();
    p.servers->buildAuditImportWizard();
    p.stateDistribution->build(stateDistributionSteps);
    p.servers->buildSyncWizard();
}

// The relay is emptied first, under its lock: a callback already running finishes while the items
// page still exists, and a later one finds null and does nothing. The worker is stopped here
// because the parts, being children of the screen, are deleted only after this body, by the
// QObject base.
GalleryScreen::~GalleryScreen()
{
    {
        std::lock_guard<std::mutex> lock(m_thumbnailRelay->mutex);
        m_thumbnailRelay->items = nullptr;
    }
    thumbnailQueue.setCompletionCallback(nullptr);
    m_parts.jobs->stop();
}

// Passes the parts' notices on as signals of the screen itself, so that the main window connects
// to the screen and need not know the parts.
void GalleryScreen::relayNotices()
{
    GalleryNotices* n = m_parts.notices;
    n->relayTo(this);
    connect(n, &GalleryNotices::signalSwitchSessionClicked, this, &GalleryScreenBase::signalSwitchSessionClicked);
    connect(n, &GalleryNotices::changedActiveImagesSet, this, &GalleryScreenBase::changedActiveImagesSet);
    connect(n, &GalleryNotices::signalImageFilter, this, &GalleryScreenBase::signalImageFilter);
    connect(n, &GalleryNotices::signalClearImageFilter, this, &GalleryScreenBase::signalClearImageFilter);
    connect(n, &GalleryNotices::signalFolderSelected, this, &GalleryScreen::signalFolderSelected);
}

void GalleryScreen::installThumbnailRelay()
{
    m_thumbnailRelay = std::make_shared<ThumbnailRelay>();
    m_thumbnailRelay->items = m_parts.items;
    // The lambda holds its own share of the relay, so the mutex stays valid even if the queue
    // calls back after the screen is destroyed.
    std::shared_ptr<ThumbnailRelay> relay = m_thumbnailRelay;
    thumbnailQueue.setCompletionCallback(
        [relay](const std::string& imagesetKey, const std::string& imageKey, const std::string& path) {
            // The signal is emitted on the queue's thread with the lock held. A slot connected
            // directly would run on that thread too, and would block the screen's destructor until
            // it returned.
            std::lock_guard<std::mutex> lock(relay->mutex);
            if (relay->items)
                emit relay->items->thumbnailFileReadyEvent(QString::fromStdString(imagesetKey),
                                                           QString::fromStdString(imageKey),
                                                           QString::fromStdString(path));
        });
}

void GalleryScreen::resizeToParent()
{
    // The base class goes first, so that width() and height() below give the size after its
    // resize.
    ShellScreen::resizeToParent();
    m_parts.folders->fitGrid(width(), height());
}

// Runs in full even when the screen is already current. Events raised by the sync are handled
// before the items page reopens.
void GalleryScreen::activate(bool /*alreadyCurrent*/)
{
    emit m_parts.folders->syncImagesets();
    QCoreApplication::processEvents();
    m_parts.items->reopen();
}

void GalleryScreen::cleanSession()
{
    m_parts.folders->slotGoToPageFolderView();
}

void GalleryScreen::slotGoToPageFolderView()
{
    m_parts.folders->slotGoToPageFolderView();
}

void GalleryScreen::slotGoToPageItemsView2(int imgset_id)
{
    m_parts.folders->slotGoToPageItemsView2(imgset_id);
}

void GalleryScreen::slotImageDeleted(int image_id)
{
    m_parts.items->slotImageDeleted(image_id);
}

// The Ctrl flag is cleared on every press and set again only by the Ctrl key itself. With Ctrl+F
// the flag goes true on Ctrl and false on F, so it cannot stick when the search box takes the
// focus and the release of Ctrl never arrives here.
void GalleryScreen::keyPressEvent(QKeyEvent* event)
{
    m_parts.items->setCtrlHeld(false);
    if (event->key() == Qt::Key_F && (event->modifiers() & Qt::ControlModifier)) {
        if (m_parts.pages->currentIndex() == 0)
            m_parts.folders->focusSearch();
        else
            m_parts.items->focusItemSearch();
    } else if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
        m_parts.folders->checkAllTiles();
    } else if (event->key() == Qt::Key_Control) {
        m_parts.items->setCtrlHeld(true);
    }
    QWidget::keyPressEvent(event);
}

void GalleryScreen::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        m_parts.items->setCtrlHeld(false);
    QWidget::keyReleaseEvent(event);
}

} // namespace oxel_train_gui
