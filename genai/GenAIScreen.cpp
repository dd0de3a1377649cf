#include "genai/GenAIScreen.h"

#include "core/Fonts.h"
#include "core/LoginState.h"
#include "genai/DefectFolder.h"
#include "genai/GenAIDialogs.h"
#include "server/HttpClient.h"
#include "server/Mbroker.h"
#include "server/SftpClient.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxMenu.h"
#include "widgets/wxProgress.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxToolTip.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace oxel_train_gui {

namespace {

const QString kIconButtonStyle = QStringLiteral(
    "QPushButton{color: #101317; border:2px solid #56585B;} QPushButton:hover{background-color: rgba(67, 189, 67, 255);}");

enum MenuEntry { MenuDelete = 0, MenuViewSource = 1, MenuExport = 2 };

} // namespace

GenAIScreen::GenAIScreen(QWidget* parent) : ShellScreen(parent)
{
    buildLayout();

    m_client = new Http::HttpConnectionManager();
    m_client->setParent(this);
    m_client->SetMainServerUrl();
    connect(m_client, &Http::HttpConnectionManager::SignalGetDefectGenAICompleted, this,
            &GenAIScreen::slotGetDefectGenAI);
    connect(m_client, &Http::HttpConnectionManager::SignalDeleteDefectGenAICompleted, this,
            &GenAIScreen::onDeleteReply);
    connect(m_client, &Http::HttpConnectionManager::SignalErrorOccured, this, &GenAIScreen::onHttpError);
    connect(m_client, &Http::HttpConnectionManager::SignalGetImagesetsCompleted, this,
            &GenAIScreen::slotGetImagesetsCompleted);
    connect(m_client, &Http::HttpConnectionManager::SignalGetPendingTasksCompleted, this,
            &GenAIScreen::slotGetPendingTasksCompleted);
    connect(m_client, &Http::HttpConnectionManager::SignalAbortTaskCompleted, this,
            &GenAIScreen::slotAbortTaskCompleted);
    connect(m_client, &Http::HttpConnectionManager::SignalImportDefectCompleted, this, [this] {
        m_pendingImagesetKey.clear();
        loadDefects();
    });
    connect(m_client, &Http::HttpConnectionManager::SignalExportDefectCompleted, this, &GenAIScreen::onExportReply);

    m_taskClient = new Http::HttpConnectionManager();
    m_taskClient->setParent(this);
    connect(m_taskClient, &Http::HttpConnectionManager::SignalAddTaskCompleted, this,
            [this](bool accepted) { onAddTaskReply(accepted, QString()); });
    connect(m_taskClient, &Http::HttpConnectionManager::SignalErrorOccured, this, [this](const std::string& message) {
        qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(message);
        onAddTaskReply(false, QString::fromStdString(message));
    });

    buildWizards();
    reconnectSftp();

    m_cardMenu = new oxel_gui::wxMenu(this);
    m_cardMenu->setFixedWidth(230);
    m_cardMenu->addIconAction(QStringLiteral("Delete"),
                              QIcon(QStringLiteral(":/Icons/Assets/Icons/Gallery/EditMenu/ic_delete.svg")), true);
    m_cardMenu->addIconAction(QStringLiteral("View Source Data"),
                              QIcon(QStringLiteral(":/Icons/Assets/Icons/Gallery/EditMenu/ic_open.svg")), true);
    m_cardMenu->addIconAction(QStringLiteral("Export Defect"),
                              QIcon(QStringLiteral(":/Icons/Assets/Icons/Session/export.svg")), true);

    m_finalDialog = new oxel_gui::GenerateFinalDialog(this);
    m_finalDialog->hide();
    connect(m_finalDialog, &oxel_gui::GenerateFinalDialog::signalGoToGalleryScreen, this,
            &GenAIScreen::checkGeneratedDataset);

    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(5000);
    connect(m_pollTimer, &QTimer::timeout, this, &GenAIScreen::slotSetQueueData);
    m_abortTimer = new QTimer(this);
    m_abortTimer->setSingleShot(true);
    m_abortTimer->setInterval(60000);
    connect(m_abortTimer, &QTimer::timeout, this, &GenAIScreen::onAbortUnconfirmed);

    connect(m_addButton, &QPushButton::released, this, &GenAIScreen::openDefectWizard);
    connect(m_abortButton, &QPushButton::released, this, &GenAIScreen::slotBtnStopButtonClicked);
    connect(m_importButton, &QPushButton::clicked, this, &GenAIScreen::slotUploadDefectClicked);
}

GenAIScreen::~GenAIScreen()
{
    if (m_broker) {
        m_broker->StopConsuming();
        m_broker->Close();
    }
}

void GenAIScreen::buildLayout()
{
    InterFontProvider* fonts = loadInterFonts();
    IconRegistry::instance();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(32, 16, 32, 16);
    column->setSpacing(0);
    outer->addLayout(column);

    auto* header = new QHBoxLayout();
    header->setSpacing(32);
    m_title = new oxel_gui::wxTextButton(this, QStringLiteral("GenAI Defect Library"), Qt::AlignLeft,
                                         QStringLiteral("rgb(255,255,255)"));
    QFont titleFont = fonts->interFontFamily(57, 18);
    titleFont.setStyleStrategy(QFont::PreferAntialias);
    m_title->setFont(titleFont);
    m_title->setFixedHeight(80);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_importButton = new oxel_gui::wxIconButton(this, QStringLiteral(":/Icons/Assets/Icons/Shared/Import.svg"), 1,
                                                QSize(20, 20));
    m_importButton->setFixedSize(44, 34);
    m_importButton->setStyleSheet(kIconButtonStyle);
    auto* tip = new oxel_gui::wxToolTip(QStringLiteral("Import Defect"), QStringLiteral("Import defects into OxelTrain"),
                                        this, true);
    tip->hide();
    m_importButton->setToolTipWidget(tip);

    m_abortButton = new oxel_gui::wxButtonRed(QStringLiteral("Abort"), this);
    m_abortButton->setFixedSize(180, 40);
    m_abortButton->hide();
    m_addButton = new oxel_gui::wxButtonGreen(QStringLiteral("Add New Defect"), this);
    m_addButton->setFixedSize(180, 40);

    header->addWidget(m_title);
    header->addStretch();
    header->addWidget(m_importButton);
    header->addWidget(m_abortButton);
    header->addWidget(m_addButton);
    column->addLayout(header);
    column->addSpacing(30);

    auto* search = new QHBoxLayout();
    search->setContentsMargins(0, 0, 0, 0);
    search->setSpacing(0);
    m_searchBox = new oxel_gui::wxSearchBox(this, QSize(20, 20));
    m_searchBox->setFont(fonts->interFontFamily(QFont::Normal, 12));
    m_searchBox->setMinimumSize(472, 48);
    m_searchBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    search->addWidget(m_searchBox);
    search->addStretch();
    column->addLayout(search);
    column->addSpacing(10);

    // One restartable timer: the layout runs once, 600 ms after the last keystroke.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(600);
    connect(m_searchBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_searchText = text;
        m_searchTimer->start();
    });
    connect(m_searchTimer, &QTimer::timeout, this, [this] {
        m_searchText = m_searchBox->text();
        layoutCards();
    });

    m_cardArea = new QScrollArea(this);
    m_cardArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_cardArea->setWidgetResizable(true);
    m_cardArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cardArea->setFrameShape(QFrame::NoFrame);
    m_cardContent = new QWidget(m_cardArea);
    m_cardContent->setObjectName(QStringLiteral("genai_cards"));
    // The cards stand on the screen's own dark background, not the palette's.
    m_cardArea->setStyleSheet(QStringLiteral("QScrollArea, QWidget#genai_cards { background: transparent; }"));
    m_cardArea->viewport()->setAutoFillBackground(false);
    m_cardContent->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_grid = new QGridLayout(m_cardContent);
    m_grid->setContentsMargins(0, 0, 20, 0);
    m_grid->setHorizontalSpacing(20);
    m_grid->setVerticalSpacing(12);
    m_spacer = new QSpacerItem(230, 170, QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_grid->addItem(m_spacer, 0, 1);
    m_cardArea->setWidget(m_cardContent);
    column->addWidget(m_cardArea);

    m_progressPanel = new QWidget(this);
    m_progressPanel->setStyleSheet(QStringLiteral("background-color: #1a1d21"));
    buildProgressPanel(m_progressPanel);
    m_progressPanel->hide();
    column->addWidget(m_progressPanel);

    m_failedPopup = new oxel_gui::GenAITaskFailedPopup(this);
    m_failedPopup->hide();

    m_emptyState = new oxel_gui::wxFirstActionWidget(
        QStringLiteral("There are no defects"), QString(), QString(),
        QPixmap(QStringLiteral(":/Icons/Assets/Icons/GenAI/genAI_defect.svg")), false, this);
    m_emptyState->hide();

    auto* find = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] { m_searchBox->setFocus(Qt::OtherFocusReason); });
}

void GenAIScreen::buildProgressPanel(QWidget* panel)
{
    InterFontProvider* fonts = loadInterFonts();
    auto* column = new QVBoxLayout(panel);
    column->addStretch();
    auto* picture = new QPushButton(panel);
    picture->setFlat(true);
    picture->setFixedSize(80, 80);
    picture->setIcon(QIcon(QStringLiteral(":/Icons/Assets/Icons/trending_up_big_hover.png")));
    picture->setIconSize(QSize(80, 80));
    column->addWidget(picture, 0, Qt::AlignHCenter);
    m_statusLabel = new QLabel(QStringLiteral("Embedding in Progress"), panel);
    m_statusLabel->setFont(fonts->interFontFamily(57, 10));
    m_statusLabel->setStyleSheet(QStringLiteral("color:white; text-align: center;"));
    column->addWidget(m_statusLabel, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout();
    row->setSpacing(13);
    m_progressChart = new oxel_gui::wxProgressChart(46, panel);
    m_progressChart->startBusy();
    m_waitLabel = new QLabel(QStringLiteral("Please Wait..."), panel);
    m_waitLabel->setFont(fonts->interFontFamily(57, 10));
    m_waitLabel->setProperty("color", QStringLiteral("gray"));
    row->addWidget(m_progressChart);
    row->addWidget(m_waitLabel);
    column->addLayout(row);
    column->setAlignment(row, Qt::AlignHCenter);
    column->addSpacing(15);
    column->addStretch();
}

void GenAIScreen::notify(const QString& text, bool progress, int duration)
{
    emit signalDisplayNotification(text, progress, duration, QString());
}

void GenAIScreen::resizeToParent()
{
    if (QWidget* parent = parentWidget()) {
        move(76, 76);
        resize(parent->width() - 76, parent->height() - 148);
    }
    m_columns = std::max(1, columnsFor(width()));
    m_scrollThreshold = scrollThresholdFor(height());
    layoutCards();
}

void GenAIScreen::showEvent(QShowEvent* event)
{
    // The window system's own show events change nothing here.
    if (event->spontaneous())
        return;
    m_pendingImagesetKey.clear();
    loadDefects();
    ShellScreen::showEvent(event);
}

void GenAIScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(34, 37, 42));
}

void GenAIScreen::loadDefects()
{
    notify(QStringLiteral("Getting the defects..."), true, -1);
    emit signalRequestLockScreen(true);
    QCoreApplication::processEvents();
    m_client->SetMainServerUrl();
    m_client->SendRequest(Http::RequestType::GetDefectsGenAI, QByteArray(),
                          QByteArray::fromStdString(LoginState.token));
    QTimer::singleShot(100, this, [this] {
        m_client->SetMainServerUrl();
        m_client->SendRequest(Http::RequestType::GetImagesets, QByteArray(),
                              QByteArray::fromStdString(LoginState.token));
    });
}

void GenAIScreen::slotGetDefectGenAI(std::vector<Http::DtoDefectGenAI> defects)
{
    std::stable_sort(defects.begin(), defects.end(),
                     [](const Http::DtoDefectGenAI& a, const Http::DtoDefectGenAI& b) { return a.date > b.date; });
    m_defects = std::move(defects);
    for (oxel_gui::DefectFolder* card : m_cards) {
        m_grid->removeWidget(card);
        delete card;
    }
    m_cards.clear();
    // Every defect gets its card; the search only decides which are laid out.
    for (const Http::DtoDefectGenAI& defect : m_defects)
        addDefectCard(defect);
    layoutCards();
    emit signalHideNotification();
    emit signalRequestLockScreen(false);
    QCoreApplication::processEvents();
}

void GenAIScreen::addDefectCard(const Http::DtoDefectGenAI& defect)
{
    auto* card = new oxel_gui::DefectFolder(m_cardContent, defect);
    card->hide();
    connect(card, &oxel_gui::DefectFolder::signalShowEditMenu, this, &GenAIScreen::onDefectMenuRequested);
    connect(card, &oxel_gui::DefectFolder::signalStartDataGeneration, this, &GenAIScreen::openGenerateWizard);
    m_cards.append(card);
}

bool GenAIScreen::matchesSearch(const oxel_gui::DefectFolder* card) const
{
    return m_searchText.isEmpty() ||
           QString::fromStdString(card->record().defect_name).contains(m_searchText, Qt::CaseInsensitive);
}

QList<oxel_gui::DefectFolder*> GenAIScreen::shownCards() const
{
    QList<oxel_gui::DefectFolder*> shown;
    for (int i = 0; i < m_grid->count(); ++i)
        if (auto* card = qobject_cast<oxel_gui::DefectFolder*>(m_grid->itemAt(i)->widget()))
            shown.append(card);
    std::sort(shown.begin(), shown.end(), [this](oxel_gui::DefectFolder* a, oxel_gui::DefectFolder* b) {
        int ra, ca, rb, cb, s;
        m_grid->getItemPosition(m_grid->indexOf(a), &ra, &ca, &s, &s);
        m_grid->getItemPosition(m_grid->indexOf(b), &rb, &cb, &s, &s);
        return ra != rb ? ra < rb : ca < cb;
    });
    return shown;
}

void GenAIScreen::layoutCards()
{
    int row = 0;
    int col = 0;
    int placed = 0;
    m_grid->removeItem(m_spacer);
    for (int i = m_cards.size() - 1; i >= 0; --i) {
        oxel_gui::DefectFolder* card = m_cards.at(i);
        m_grid->removeWidget(card);
        card->hide();
        if (!matchesSearch(card))
            continue;
        m_grid->addWidget(card, row, col, Qt::AlignLeft | Qt::AlignTop);
        if (++col >= m_columns) {
            col = 0;
            ++row;
        }
        card->show();
        ++placed;
    }
    m_grid->addItem(m_spacer, row, col);
    m_cardContent->update();
    update();

    const int lastRow = col > 0 ? row : row - 1;
    QScrollBar* bar = m_cardArea->verticalScrollBar();
    if (lastRow < m_scrollThreshold) {
        bar->setValue(0);
        m_cardArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        bar->setEnabled(false);
    } else {
        m_cardArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        bar->setEnabled(true);
    }
    m_cardArea->setMaximumWidth(m_columns * 353);

    if (!m_taskOperation) {
        if (placed == 0) {
            m_emptyState->centerIn(rect());
            m_emptyState->show();
            m_emptyState->raise();
        } else {
            m_emptyState->hide();
        }
        m_cardArea->show();
    }
}

void GenAIScreen::onDefectMenuRequested(std::string defect_key, std::string source_imageset_key,
                                        std::string defect_name)
{
    m_cardMenu->adjustSize();
    const int choice = menuRunner ? menuRunner(m_cardMenu, QCursor::pos()) : m_cardMenu->execAt(QCursor::pos());
    if (choice == MenuDelete)
        deleteDefect(defect_key);
    else if (choice == MenuViewSource)
        viewSourceData(source_imageset_key);
    else if (choice == MenuExport)
        exportDefect(defect_key, defect_name);
}

void GenAIScreen::deleteDefect(const std::string& defectKey)
{
    notify(QStringLiteral("Deleting the defect..."), true, -1);
    emit signalRequestLockScreen(true);
    QCoreApplication::processEvents();
    m_client->SendRequest(Http::RequestType::DeleteDefectGenAI, QByteArray::fromStdString(defectKey),
                          QByteArray::fromStdString(LoginState.token));
}

void GenAIScreen::onDeleteReply()
{
    QTimer::singleShot(500, this, [this] {
        notify(QStringLiteral("Defect Deleted"), false, 2000);
        emit signalRequestLockScreen(false);
        loadDefects();
    });
}

void GenAIScreen::onHttpError(const std::string& message)
{
    qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(message);
    notify(QString::fromStdString(message), false, 2000);
    emit signalRequestLockScreen(false);
}

void GenAIScreen::slotOnLogOut()
{
    m_searchTimer->stop();
    m_pollTimer->stop();
    m_abortTimer->stop();
    if (m_broker) {
        m_broker->StopConsuming();
        m_broker->RemoveQueues();
    }
    m_operation = NoOperation;
    for (oxel_gui::DefectFolder* card : m_cards) {
        m_grid->removeWidget(card);
        delete card;
    }
    m_cards.clear();
    m_defects.clear();
}

} // namespace oxel_train_gui
