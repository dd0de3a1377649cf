#include "gallery/screen/GalleryScreen.h"

#include "core/Fonts.h"
#include "core/Log.h"
#include "core/ThumbnailQueue.h"
#include "datasets/operations/dialogMoveImages.h"
#include "gallery/GalleryWorker.h"
#include "gallery/ImageModel.h"
#include "gallery/wxGalleryTableView.h"
#include "gallery/wxGalleryFolder.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxMenu.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxVirtualWizard.h"
#include "widgets/FileDialogs.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <mutex>

namespace oxel_train_gui {

using namespace oxel_gui;

// The thumbnail queue calls back on its own thread; the screen may be gone
// by then, so the callback reaches it only through this guarded pointer.
struct ThumbnailRelay
{
    std::mutex mutex;
    GalleryScreen* screen = nullptr;
};

namespace {

const char* const kPageScrollBarStyle =
    "QScrollBar:vertical { width: 10px; background: transparent; margin: 0px; } QScrollBar::handle:vertical { "
    "background: #4a4d52; min-height: 30px; border-radius: 5px; } QScrollBar::handle:vertical:hover { background: "
    "#6a6d72; } ";

} // namespace

GalleryScreen::GalleryScreen(QWidget* parent, std::string name, const StateDistributionStepsMaker& stateDistributionSteps)
    : GalleryScreenBase(parent), screenName(std::move(name))
{
    loadInterFonts();
    IconRegistry::instance();
    setBackgroundColor(QColor(34, 37, 41, 255));
    setObjectName(QStringLiteral("GalleryScreen"));

    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    pageStack = new QStackedWidget(this);
    itemsContentStack = new QStackedWidget();
    folderPage = new QWidget();
    itemsPage = new QWidget();
    noAssetsPage = new QWidget();
    for (QWidget* page : {folderPage, itemsPage}) {
        page->setStyleSheet(QString::fromLatin1(kPageScrollBarStyle));
        pageStack->addWidget(page);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(0);
    }
    pageStack->setCurrentIndex(0);
    itemsContentStack->setCurrentIndex(0);
    mainLayout->addWidget(pageStack);

    consoleLog("Gallery screen: Setting up viewers", 0);
    setupItemsPage();
    buildFolderPage();

    connect(imageModel, &ImageModel::signalAnnotateImage, this, &GalleryScreen::slotAnnotateImage);

    consoleLog("Gallery screen: Setting up dialogs", 0);
    moveImagesDialog = new dialogMoveImages(this);
    connect(moveImagesDialog, &dialogMoveImages::signalMoveIsDone, this, &GalleryScreen::slotMoveImagesDialogConfirmed);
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

    connectQueuedSignals();
    buildFolderMenu();
    splitMenu = new wxMenu(this);
    splitMenu->setFixedWidth(320);
    splitMenu->addTextAction(QStringLiteral("90% Train - 10% Test Set (Default)"));
    splitMenu->addTextAction(QStringLiteral("85% Train - 15% Test Set"));
    splitMenu->addTextAction(QStringLiteral("80% Train - 20% Test Set"));
    installThumbnailRelay();
    setupWorkerThread();
    buildImportDialogs();
    buildExportDialogs();
    buildProcessDialogs();
    setupRoiEditWizard();
    buildRemoteSessionWizard();
    buildAuditImportWizard();
    buildStateDistributionWizard(stateDistributionSteps);
    buildSyncWizard();
}

GalleryScreen::~GalleryScreen()
{
    {
        std::lock_guard<std::mutex> lock(m_thumbnailRelay->mutex);
        m_thumbnailRelay->screen = nullptr;
    }
    thumbnailQueue.setCompletionCallback(nullptr);
    workerThread.quit();
    workerThread.wait();
}

void GalleryScreen::installThumbnailRelay()
{
    m_thumbnailRelay = std::make_shared<ThumbnailRelay>();
    m_thumbnailRelay->screen = this;
    std::shared_ptr<ThumbnailRelay> relay = m_thumbnailRelay;
    thumbnailQueue.setCompletionCallback(
        [relay](const std::string& imagesetKey, const std::string& imageKey, const std::string& path) {
            std::lock_guard<std::mutex> lock(relay->mutex);
            if (relay->screen)
                emit relay->screen->thumbnailFileReadyEvent(QString::fromStdString(imagesetKey),
                                                            QString::fromStdString(imageKey),
                                                            QString::fromStdString(path));
        });
}

void GalleryScreen::connectQueuedSignals()
{
    connect(this, &GalleryScreen::syncImagesets, this, &GalleryScreen::slotSyncImagesets, Qt::QueuedConnection);
    connect(this, &GalleryScreen::sessionChanged, this, &GalleryScreen::onSessionChanged, Qt::QueuedConnection);
    connect(this, &GalleryScreen::imageAddedEvent, this, &GalleryScreen::handleImageAdded, Qt::QueuedConnection);
    connect(this, &GalleryScreen::imageFileReadyEvent, this, &GalleryScreen::handleImageFileReady,
            Qt::QueuedConnection);
    connect(this, &GalleryScreen::thumbnailFileReadyEvent, this, &GalleryScreen::handleThumbnailFileReady,
            Qt::QueuedConnection);
}

void GalleryScreen::setupWorkerThread()
{
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<std::vector<int>>("std::vector<int>");
    qRegisterMetaType<QVector<int>>("QVector<int>");
    qRegisterMetaType<QVector<QString>>("QVector<QString>");
    qRegisterMetaType<QMap<int, QString>>("QMap<int, QString>");
    qRegisterMetaType<ImportExport::Format>("Format");

    galleryWorker = new GalleryWorker();
    galleryWorker->moveToThread(&workerThread);
    connect(&workerThread, &QThread::finished, galleryWorker, &QObject::deleteLater);

    connect(this, &GalleryScreen::startDeleteImageset, galleryWorker, &GalleryWorker::onStartDeleteImageset);
    connect(this, &GalleryScreen::signalStartDuplicateDataset, galleryWorker,
            &GalleryWorker::onStartDuplicateImageset);
    connect(this, &GalleryScreen::startImportImages, galleryWorker, &GalleryWorker::onStartImportImages);
    connect(this, &GalleryScreen::moveImages, galleryWorker, &GalleryWorker::onMoveImages);

    connect(galleryWorker, &GalleryWorker::syncImagesets, this, &GalleryScreen::syncImagesets);
    connect(galleryWorker, &GalleryWorker::signalRequestLockScreen, this, &ShellScreen::signalRequestLockScreen);
    connect(galleryWorker, &GalleryWorker::dispalyGalleryScreen, this, &GalleryScreen::onDispalyGalleryScreen);
    connect(galleryWorker, &GalleryWorker::signalImagesImportCompleted, this,
            &GalleryScreen::onSignalImagesImportCompleted);
    connect(galleryWorker, &GalleryWorker::signalDisplayNotificationWithPercentage, this,
            &ShellScreen::signalDisplayNotificationWithPercentage, Qt::QueuedConnection);
    connect(galleryWorker, &GalleryWorker::signalDisplayNotification, this,
            QOverload<QString, bool, int, QString>::of(&ShellScreen::signalDisplayNotification),
            Qt::QueuedConnection);
    connect(galleryWorker, &GalleryWorker::signalHideNotification, this, &ShellScreen::signalHideNotification,
            Qt::QueuedConnection);
    connect(galleryWorker, &GalleryWorker::updateItemView, this, &GalleryScreen::updateItemView,
            Qt::QueuedConnection);
    connect(galleryWorker, &GalleryWorker::slotGoToPageFolderView, this, &GalleryScreen::slotGoToPageFolderView,
            Qt::QueuedConnection);
    connect(galleryWorker, &GalleryWorker::signalGoToAnnotateTabImage, this,
            &ShellScreen::signalGoToAnnotateTabImage, Qt::QueuedConnection);

    workerThread.start(QThread::InheritPriority);
}

void GalleryScreen::activate(bool /*alreadyCurrent*/)
{
    emit syncImagesets();
    QCoreApplication::processEvents();

    wxGalleryFolder* open = imageModel->currentFolder();
    if (!open) {
        pageStack->setCurrentIndex(0);
        noFilterResults->hide();
        noSearchResults->hide();
        currentFolder = nullptr;
        imageModel->setCurrentFolder(nullptr);
        return;
    }

    // Back on the open imageset: the same page with the same filters, and
    // nothing selected.
    const QString searchText = imageModel->searchText();
    const bool byState = imageModel->isSearchByState();
    const int setIndex = setCombo->currentIndex();
    const int statusIndex = statusCombo->currentIndex();
    const bool filtered = imageModel->isAnyFilterActive();
    const int page = imageModel->currentPage();

    slotGoToPageItemsView(open);

    imageModel->setSearchText(searchText);
    imageModel->setSearchByState(byState);
    imageModel->setAssignTypeFilter(setIndex);
    imageModel->setStatusFilter(statusCombo->itemText(statusIndex).trimmed());
    {
        const QSignalBlocker a(itemSearchBox);
        const QSignalBlocker b(setCombo);
        const QSignalBlocker c(statusCombo);
        itemSearchBox->setText(searchText);
        setCombo->setCurrentIndex(setIndex);
        statusCombo->setCurrentIndex(statusIndex);
    }
    syncSearchModeControls();
    bool pageChanged = false;
    if (page >= 2)
        pageChanged = imageModel->goToPage(page);
    imageTable->clearSelection();
    if (filtered || pageChanged)
        updateItemView();
}

void GalleryScreen::keyPressEvent(QKeyEvent* event)
{
    ctrlHeld = false;
    if (event->key() == Qt::Key_F && (event->modifiers() & Qt::ControlModifier)) {
        if (pageStack->currentIndex() == 0)
            folderSearchBox->setFocus(Qt::OtherFocusReason);
        else
            focusItemSearch();
    } else if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
        for (wxGalleryFolder* tile : folderTiles)
            tile->setChecked(true);
    } else if (event->key() == Qt::Key_Control) {
        ctrlHeld = true;
    }
    QWidget::keyPressEvent(event);
}

void GalleryScreen::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        ctrlHeld = false;
    QWidget::keyReleaseEvent(event);
}

void GalleryScreen::slotRequestLockScreen(bool state)
{
    emit signalRequestLockScreen(state);
}

int GalleryScreen::question(const QString& title, const QString& message, const QString& confirm,
                            const QString& cancel, const QPixmap* icon)
{
    return m_runners.question(title, message, confirm, cancel, icon);
}

int GalleryScreen::runMenu(wxMenu* menu, QPoint position)
{
    return m_runners.menu(menu, position);
}

} // namespace oxel_train_gui
