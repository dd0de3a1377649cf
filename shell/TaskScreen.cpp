/*
 * Shows the pending server tasks in a table and lets the user abort them. Showing or refreshing
 * the screen empties the model, asks for the lock and requests the list; the answer releases the
 * lock and fills the model, or shows the placeholder if there is nothing. A press on Abort goes
 * from the delegate through the table to abortTask(), which checks the role and the owner before
 * sending the key. Once the server accepts, the popup opens, and closing it requests the list
 * again.
 */
#include "shell/TaskScreen.h"

#include "core/Fonts.h"
#include "core/LoginState.h"
#include "server/HttpClient.h"
#include "shell/ListScreenFrame.h"
#include "shell/ShellState.h"
#include "widgets/DialogKeys.h"
#include "widgets/IconRegistry.h"
#include "widgets/RowKeys.h"
#include "widgets/wxButtons.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxImage.h"
#include "widgets/wxImageButton.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace oxel_gui {

namespace {
// These positions are repeated as plain numbers in data() and headerData() and as the order of
// kWidths, so moving a column means changing all of them.
constexpr int kColumns = 10;
constexpr int kAbortColumn = 9;
constexpr int kStartTimeColumn = 8;
// Pixel widths by column. The 0 belongs to the start time, which is stretched over whatever the
// other columns leave.
const int kWidths[kColumns] = {28, 100, 200, 150, 200, 200, 200, 200, 0, 160};
// What the stretched start time keeps at least: "Dec 31,2024 23:59:59" on
// one line.
constexpr int kStartTimeMinimum = 180;
// The columns that give up width on a narrow table.
constexpr int kFirstDataColumn = 2;
constexpr int kLastDataColumn = 7;
} // namespace

TaskModel::TaskModel(QObject* parent)
    : QAbstractTableModel(parent), m_icon(QStringLiteral(":/Icons/Assets/Icons/Shared/emptySession.svg"))
{
}

int TaskModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children; Qt expects 0 there.
    return parent.isValid() ? 0 : int(m_tasks.size());
}

int TaskModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

// The leading spaces place the text within the left-aligned column. A "genai" task shows one less
// than the server reports: 51 becomes "50 %" and 1 becomes "--". Other tasks show 51 as "51 %",
// and "--" for 0 or less.
QString TaskModel::progressText(const Http::DtoPendingTask& task)
{
    int v = task.percentage;
    if (task.model_type == "genai")
        v -= 1;
    if (v <= 0)
        return QString(13, ' ') + QStringLiteral("--");
    return QString(12, ' ') + QString::number(v) + QStringLiteral(" %");
}

QString TaskModel::startTimeText(const std::string& isoDate)
{
    return oxel_train_gui::listDateText(isoDate);
}

QVariant TaskModel::data(const QModelIndex& index, int role) const
{
    // The cast to int matters: the view reads the alignment as a number, and the flags type does
    // not turn into a QVariant by itself in every Qt version. It is answered before the index
    // check because it is the same for all cells.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_tasks.size()))
        return QVariant();
    const Http::DtoPendingTask& t = m_tasks[size_t(index.row())];
    // The key is given for every column, so a caller holding any cell of the row can identify its
    // task.
    if (role == Qt::UserRole)
        return QString::fromStdString(t.key);
    if (role == Qt::DecorationRole)
        return index.column() == 1 ? QVariant(m_icon) : QVariant();
    if (role != Qt::DisplayRole)
        return QVariant();
    // Columns 0, 1 and 9 have no text: the second shows only the icon, and the last belongs to the
    // Abort delegate.
    switch (index.column()) {
    case 2: return t.id;
    case 3: return QString::fromStdString(t.type);
    case 4: return QString::fromStdString(t.status);
    case 5: return QString::fromStdString(t.model_type);
    case 6: return QString::fromStdString(t.model_arch);
    case 7: return progressText(t);
    case 8: return startTimeText(t.start_date);
    default: return QVariant();
    }
}

QVariant TaskModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0: return tr("");
    case 1: return tr(" ");
    case 2: return tr("TASK ID");
    case 3: return tr("TASK TYPE");
    case 4: return tr("STATUS");
    case 5: return tr("MODEL TYPE");
    case 6: return tr("MODEL ARCH");
    case 7: return tr("PERCENTAGE");
    case 8: return tr("START TIME (UTC)");
    case 9: return tr("");
    default: return QVariant();
    }
}

void TaskModel::addTask(const Http::DtoPendingTask& task)
{
    // A reset makes the attached views forget selection and current row. That costs nothing here,
    // as tasks are added only while a freshly cleared list is being filled.
    beginResetModel();
    m_tasks.push_back(task);
    endResetModel();
}

void TaskModel::clear()
{
    beginResetModel();
    m_tasks.clear();
    endResetModel();
}

QString TaskModel::taskKey(int row) const
{
    // An invalid index has row -1, so it ends here with an empty key instead of reading outside
    // the vector.
    if (row < 0 || row >= int(m_tasks.size()))
        return QString();
    return QString::fromStdString(m_tasks[size_t(row)].key);
}

QString TaskModel::taskUserKey(int row) const
{
    if (row < 0 || row >= int(m_tasks.size()))
        return QString();
    return QString::fromStdString(m_tasks[size_t(row)].user_key);
}

TaskAbortDelegate::TaskAbortDelegate(QObject* parent, int column) : wxButtonTextDelegate(parent, column)
{
    buttonText = QStringLiteral("Abort");
    setLook(abortLook());
    // Signal to signal: the base class's presses come out under this class's own names, and
    // TaskTableView listens to the one that carries the index.
    connect(this, &wxButtonTextDelegate::buttonPressed, this, &TaskAbortDelegate::abortButtonPressed);
    connect(this, &wxButtonTextDelegate::buttonPressedIndex, this, &TaskAbortDelegate::abortButtonPressedIndex);
}

wxButtonTextDelegate::Look TaskAbortDelegate::abortLook()
{
    Look look;
    look.fill = QColor("#EB5757");
    look.hotFill = QColor("#FF5757");
    look.rightMargin = 30;
    look.textBaseline = QPoint(13, 5);
    return look;
}

TaskTableView::TaskTableView(QWidget* parent) : QTableView(parent)
{
    oxel_train_gui::setUpListTable(this);

    // The view does not take ownership of an item delegate. This one belongs to the widget that is
    // also the table's parent.
    m_delegate = new TaskAbortDelegate(parent, kAbortColumn);
    setItemDelegateForColumn(kAbortColumn, m_delegate);
    connect(m_delegate, &TaskAbortDelegate::abortButtonPressedIndex, this, &TaskTableView::abortButtonPressedIndex);

    // The header has no sections until a model is set, which the screen does after this
    // constructor, and setUpHeader() addresses sections by number. With this as context, the timer
    // is dropped if the table is destroyed first.
    QTimer::singleShot(50, this, [this] { setUpHeader(); });
}

void TaskTableView::setUpHeader()
{
    QHeaderView* header = horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The style's minimum would widen the 28 px first column.
    header->setMinimumSectionSize(std::min(header->minimumSectionSize(), kWidths[0]));
    header->setSectionResizeMode(QHeaderView::Stretch);
    for (int c = 0; c < kColumns; ++c) {
        if (c == kStartTimeColumn) {
            header->setSectionResizeMode(c, QHeaderView::Stretch);
            continue;
        }
        // Fixed stops the user from dragging the column but not resizeSection(), which
        // fitColumns() relies on.
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        header->resizeSection(c, kWidths[c]);
    }
    // Set only now, since fitColumns() returns early without it; the call that follows makes up
    // for the resizes ignored so far.
    m_headerReady = true;
    fitColumns();
}

// The full widths need a table of about 1600 px; on a narrower one the data
// columns give up width in proportion, so that the start time and the Abort
// buttons stay in view instead of behind a horizontal scroll bar.
void TaskTableView::fitColumns()
{
    if (!m_headerReady)
        return;
    // The widths add up to 1438, 1150 of them in the data columns; with 180 for the start time the
    // table needs 1618. A viewport of 1388 is 230 short, so the factor is 920 / 1150 = 0.8, and
    // 200 px columns shrink to 160 and the 150 px one to 120.
    int fixed = 0;
    int data = 0;
    for (int c = 0; c < kColumns; ++c) {
        fixed += kWidths[c];
        if (c >= kFirstDataColumn && c <= kLastDataColumn)
            data += kWidths[c];
    }
    // The start time adds 0 to the sum above, so its minimum has to be counted separately.
    const int missing = fixed + kStartTimeMinimum - viewport()->width();
    // The factor stops at 0 when the shortage exceeds all the data columns have, as a negative
    // width would make no sense; with enough room it is 1 and the full widths return.
    const double factor = missing > 0 ? std::max(0.0, double(data - missing) / double(data)) : 1.0;
    QHeaderView* header = horizontalHeader();
    for (int c = kFirstDataColumn; c <= kLastDataColumn; ++c) {
        // Rounded down, so the data columns together never take more than their share.
        const int width = int(kWidths[c] * factor);
        if (header->sectionSize(c) != width)
            header->resizeSection(c, width);
    }
}

bool TaskTableView::viewportEvent(QEvent* event)
{
    // The base class deals with the event first, and then the columns follow the new width.
    // Watching the viewport also covers a vertical scroll bar that appears or goes and so changes
    // the room for columns.
    const bool handled = QTableView::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        fitColumns();
    return handled;
}

void TaskTableView::mouseReleaseEvent(QMouseEvent* event)
{
    // A right click beside the rows drops the selection; on a row the index is valid and the
    // selection is left to the base class.
    if (event->button() == Qt::RightButton && !indexAt(event->pos()).isValid())
        clearSelection();
    QTableView::mouseReleaseEvent(event);
}

TaskAbortPopup::TaskAbortPopup(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setFixedSize(432, 520);
    setStyleSheet(QStringLiteral("QDialog{background-color: #1A1D21;}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 30);

    auto* top = new QHBoxLayout;
    top->addStretch();
    auto* close = new wxImageButton(QSize(24, 24), QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
                                    QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"), QString(),
                                    QSize(24, 24));
    close->setObjectName(QStringLiteral("closeButton"));
    // Both this button and Done go through close(), because the request for a fresh list is
    // emitted in closeEvent().
    connect(close, &wxImageButton::clicked, this, &QDialog::close);
    m_close = close;
    top->addWidget(close);
    layout->addLayout(top);
    layout->addSpacing(26);

    auto* iconRow = new QHBoxLayout;
    iconRow->addStretch();
    iconRow->addWidget(new wxImage(this, *IconRegistry::instance()->warningCirclePixmap(), 80, 80));
    iconRow->addStretch();
    layout->addLayout(iconRow);
    layout->addSpacing(30);

    auto* title = new QLabel(QStringLiteral("Aborting Task"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 35px; font-family: Inter; font-weight: 600;"));
    layout->addWidget(title);
    layout->addSpacing(20);

    auto* message = new QLabel(this);
    message->setTextFormat(Qt::RichText);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setStyleSheet(QStringLiteral("color: #BDBDBD; font-size: 18px; font-family: Inter; font-weight: 400;"));
    message->setText(QStringLiteral("The task will be aborted. This may take a while. \n"
                                    "Refresh the list later if the task is still in the list."));
    layout->addWidget(message);

    layout->addStretch();
    layout->addSpacing(90);
    auto* done = new wxButton(this, QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("doneButton"));
    done->setFixedSize(156, 40);
    done->setProperty("type", QStringLiteral("green_button"));
    done->setVisible(true);
    // As the default button, Done is also pressed by Return.
    done->setDefault(true);
    connect(done, &wxButton::clicked, this, &QDialog::close);
    m_done = done;
    auto* doneRow = new QHBoxLayout;
    doneRow->addStretch();
    doneRow->addWidget(done);
    doneRow->addStretch();
    layout->addLayout(doneRow);
    layout->addStretch();
}

void TaskAbortPopup::closeEvent(QCloseEvent* event)
{
    // TaskScreen connects this to refreshList(), which therefore starts while the popup's exec()
    // has not yet returned.
    emit signalRefreshList();
    QDialog::closeEvent(event);
}

void TaskAbortPopup::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The screen reuses one popup for all aborts, so the focus is put on Done at each showing
    // rather than left where it was last time.
    m_done->setFocus(Qt::ActiveWindowFocusReason);
}

void TaskAbortPopup::keyPressEvent(QKeyEvent* event)
{
    // QDialog's Escape would hide it without a close, and so without the
    // fresh list.
    if (closeOnEscape(event, m_close))
        return;
    QDialog::keyPressEvent(event);
}

} // namespace oxel_gui

namespace oxel_train_gui {

using namespace oxel_gui;

TaskScreen::TaskScreen(QWidget* parent) : ShellScreen(parent)
{
    IconRegistry::instance();

    m_refresh = new wxButtonGreen(QStringLiteral("Refresh List"), this);
    QVBoxLayout* inner = buildListScreenFrame(this, QStringLiteral("Task List"), m_refresh);

    m_popup = new TaskAbortPopup(this);
    m_table = new TaskTableView(this);
    // Owned by the table, since setModel() does not take ownership.
    m_model = new TaskModel(m_table);
    m_table->setModel(m_model);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are walked by the arrows, the current one in sight as the
    // selection, and Return aborts it as its Abort button does.
    oxel_gui::pressRowButtonByKeys(m_table, m_table->abortDelegate());
    inner->addWidget(m_table);

    m_placeholder = new wxFirstActionWidget(QStringLiteral("There are no active tasks"), QString(), QString(),
                                            *IconRegistry::instance()->sessionPixmap(), false, m_table);
    m_placeholder->setVisible(true);

    placeListScreen(this);

    // Created without a parent, so the destructor has to delete it. One client serves both the
    // list and the abort requests, which is why their errors share a handler.
    m_http = new Http::HttpConnectionManager();
    connect(m_popup, &TaskAbortPopup::signalRefreshList, this, &TaskScreen::refreshList);
    connect(m_refresh, &wxButtonGreen::released, this, &TaskScreen::refreshList);
    connect(m_table, &TaskTableView::abortButtonPressedIndex, this, &TaskScreen::abortTask);
    connect(m_http, &Http::HttpConnectionManager::SignalGetPendingTasksCompleted, this,
            &TaskScreen::slotGetPendingTasksCompleted);
    connect(m_http, &Http::HttpConnectionManager::SignalAbortTaskCompleted, this, &TaskScreen::onAbortAccepted);
    connect(m_http, &Http::HttpConnectionManager::SignalErrorOccured, this, &TaskScreen::onError);
}

TaskScreen::~TaskScreen()
{
    delete m_http;
}

void TaskScreen::slotOnLogOut()
{
    // An abort accepted only after the log-out then finds no pending mark and opens no popup.
    m_abortPending = false;
    m_model->clear();
    m_placeholder->setVisible(true);
}

void TaskScreen::showEvent(QShowEvent* event)
{
    emit signalDisplayNotification(QStringLiteral("Getting tasks..."), true, -1, QString());
    emit signalRequestLockScreen(true);
    m_model->clear();
    // refreshList() and abortTask() send without choosing the server address; they rely on the
    // screen having been shown first.
    m_http->SetMainServerUrl();
    m_http->SendRequest(Http::RequestType::GetPendingTasksWithPercentage, QByteArray(), QByteArray::fromStdString(LoginState.token));
    ShellScreen::showEvent(event);
}

void TaskScreen::hideEvent(QHideEvent* event)
{
    ShellScreen::hideEvent(event);
}

void TaskScreen::refreshList()
{
    // The list must be emptied before each request, as the slot for the answer only appends.
    // Without this a refresh would show the tasks twice.
    m_model->clear();
    emit signalDisplayNotification(QStringLiteral("Getting tasks..."), true, -1, QString());
    emit signalRequestLockScreen(true);
    m_http->SendRequest(Http::RequestType::GetPendingTasksWithPercentage, QByteArray(), QByteArray::fromStdString(LoginState.token));
}

void TaskScreen::slotGetPendingTasksCompleted(std::vector<Http::DtoPendingTask> pending_tasks)
{
    emit signalRequestLockScreen(false);
    emit signalDisplayNotification(QStringLiteral("Getting tasks..."), true, 10, QString());
    for (const Http::DtoPendingTask& task : pending_tasks)
        m_model->addTask(task);
    if (m_model->rowCount() == 0) {
        // With no pending task left at the server, every screen's mark goes and hasActiveTasks
        // turns false.
        clearUserTasks();
        m_placeholder->setVisible(true);
    } else {
        m_placeholder->setVisible(false);
    }
    // Brings on a paintEvent(), where the placeholder is centred.
    update();
}

void TaskScreen::abortTask(const QModelIndex& index)
{
    const int row = index.row();
    qDebug() << "Task to abort:" << m_model->taskKey(row);
    // Only a hint for the user: the server decides and its refusal comes back
    // through the error handler.
    const bool admin = LoginState.role == "Administrator";
    // The user key comes from the task as the server listed it and is compared with the signed-in
    // user's; administrators pass whoever owns the task.
    const bool owner = m_model->taskUserKey(row) == QString::fromStdString(LoginState.user_key);
    if (!admin && !owner) {
        emit signalDisplayNotification(QStringLiteral("You don't have the permission to abort this task"), false,
                                       2000, QString());
        return;
    }
    m_http->SendRequest(Http::RequestType::AbortTask, m_model->taskKey(row).toUtf8(), QByteArray::fromStdString(LoginState.token));
    // Marks that an answer to an abort is awaited. The lock requested next is released by
    // onAbortAccepted() or onError(), whichever the server's reply leads to.
    m_abortPending = true;
    emit signalRequestLockScreen(true);
}

// The notice tells that the server took the abort, so it waits for its answer.
void TaskScreen::onAbortAccepted()
{
    qDebug() << "Task aborted succssfully";
    if (!m_abortPending)
        return;
    // Cleared before exec(), which runs an event loop of its own: other replies can arrive while
    // the popup is open, and a second acceptance must not open it again.
    m_abortPending = false;
    m_popup->exec();
    emit signalRequestLockScreen(false);
}

void TaskScreen::onError(const std::string& message)
{
    // Failures of the list request arrive here as well, so this handler clears the mark and
    // releases the lock without asking which request failed.
    m_abortPending = false;
    qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(message);
    emit signalDisplayNotification(QString::fromStdString(message), false, 2000, QString());
    emit signalRequestLockScreen(false);
}

void TaskScreen::paintEvent(QPaintEvent*)
{
    // Centring at each paint lets the placeholder follow changes of the table's size without a
    // resize handler. The table's own rect is used, not the screen's, since the placeholder was
    // created with the table as its parent.
    if (m_model->rowCount() == 0)
        m_placeholder->centerIn(m_table->rect());
    QPainter painter(this);
    painter.fillRect(rect(), QColor(34, 37, 42));
}

} // namespace oxel_train_gui
