/*
 * Shows the server's accounts in a table and turns dialog input into HTTP requests that change
 * them. Showing the screen empties the model and asks for the users; the reply is sorted, put into
 * the model and drawn by the view. A create, update or delete never touches the rows directly: its
 * success signal asks for the whole list again, so the table shows what the server holds. Failures
 * end in onError, which also handles a refusal. The lock and notification signals bracket each
 * request, raised when it is sent and released when the list or an error arrives.
 */
#include "shell/UserManagementScreen.h"

#include "core/Fonts.h"
#include "core/LoginState.h"
#include "server/HttpClient.h"
#include "shell/ListScreenFrame.h"
#include "shell/NewUserDlg.h"
#include "widgets/IconRegistry.h"
#include "widgets/RowKeys.h"
#include "widgets/wxButtonDelegates.h"
#include "widgets/wxButtons.h"
#include "widgets/wxFirstActionWidget.h"

#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace oxel_gui {

namespace {
constexpr int kColumns = 9;
constexpr int kEditColumn = 7;
} // namespace

UserManagementModel::UserManagementModel(QObject* parent)
    : QAbstractTableModel(parent), m_icon(QStringLiteral(":/Icons/Assets/Icons/Shared/User_Icon.svg"))
{
}

// A valid parent means a cell is being asked for children; a flat table has none, so the answer is
// 0. columnCount follows the same rule.
int UserManagementModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_users.size());
}

int UserManagementModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant UserManagementModel::data(const QModelIndex& index, int role) const
{
    // Answered before the index check because the alignment is the same for every cell, whatever
    // the row.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_users.size()))
        return QVariant();
    const Http::DtoUser& u = m_users[size_t(index.row())];
    // The key is given for every column, so a row's account can be found from any of its cells,
    // although no column displays it.
    if (role == Qt::UserRole)
        return QString::fromStdString(u.key);
    if (role == Qt::DecorationRole)
        return index.column() == 1 ? QVariant(m_icon) : QVariant();
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 2: return u.id;
    case 3: return QString::fromStdString(u.username);
    case 4: return QString::fromStdString(u.role);
    case 5: return oxel_train_gui::listDateText(u.created_date);
    case 6:
    case 7: return QString();
    default: return QVariant();
    }
}

QVariant UserManagementModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Other roles get an empty variant, which leaves the header to its own settings, such as the
    // default alignment chosen in setUpHeader.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 1: return tr(" ");
    case 2: return tr("ID");
    case 3: return tr("USERNAME");
    case 4: return tr("ROLE");
    case 5: return tr("CREATED (UTC)");
    case 0:
    case 6:
    case 7:
    case 8: return tr("");
    default: return QVariant();
    }
}

// Appends in call order without sorting, so the caller decides the row order. Each call is a full
// model reset, which makes attached views drop their selection and current cell.
void UserManagementModel::addUser(const Http::DtoUser& user)
{
    beginResetModel();
    m_users.push_back(user);
    endResetModel();
}

void UserManagementModel::clear()
{
    beginResetModel();
    m_users.clear();
    endResetModel();
}

// Scans from the front and stops at the first match; an unknown key gives a null string, not an
// error. userNameOfUser works the same way.
QString UserManagementModel::roleOfUser(const QString& key) const
{
    for (const Http::DtoUser& u : m_users)
        if (QString::fromStdString(u.key) == key)
            return QString::fromStdString(u.role);
    return QString();
}

QString UserManagementModel::userNameOfUser(const QString& key) const
{
    for (const Http::DtoUser& u : m_users)
        if (QString::fromStdString(u.key) == key) {
            qDebug() << "user_key " << key << QString::fromStdString(u.username);
            return QString::fromStdString(u.username);
        }
    return QString();
}

UserManagementTableView::UserManagementTableView(QWidget* parent) : QTableView(parent)
{
    oxel_train_gui::setUpListTable(this);

    m_delegate = new wxButtonTextDelegate(parent, kEditColumn);
    m_delegate->buttonText = QStringLiteral("Edit");
    setItemDelegateForColumn(kEditColumn, m_delegate);
    connect(m_delegate, &wxButtonTextDelegate::buttonPressed, this, &UserManagementTableView::editButtonPressed);

    // The header has no sections until a model is attached, which the screen does after this
    // constructor returns, and setting the mode of a single section needs that section to exist.
    // The delay lets setModel run first; passing this as context drops the call if the view is
    // destroyed before then.
    QTimer::singleShot(50, this, [this] { setUpHeader(); });
}

void UserManagementTableView::setUpHeader()
{
    static const int widths[] = {28, 100, 50, 200, 200, 200, 200};
    QHeaderView* header = horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(QHeaderView::Stretch);
    // The username and role columns share the spare width; the other columns are fixed, so the
    // user cannot drag them.
    for (int c = 0; c < kColumns; ++c)
        header->setSectionResizeMode(c, (c == 3 || c == 4) ? QHeaderView::Stretch : QHeaderView::Fixed);
    // Columns 3 and 4 stretch, so their 200 here does not last: the header computes their widths
    // from the space left. For column 2, which is fixed, the 50 holds.
    for (int c = 0; c < 7; ++c)
        header->resizeSection(c, widths[c]);
    header->resizeSection(8, 160);
}

void UserManagementTableView::mouseReleaseEvent(QMouseEvent* event)
{
    // A right click beside or below the rows hits no cell, so indexAt gives an invalid index and
    // the selection is cleared. The event still goes to the base class, which needs the release to
    // finish its own mouse handling.
    if (event->button() == Qt::RightButton && !indexAt(event->pos()).isValid())
        clearSelection();
    QTableView::mouseReleaseEvent(event);
}

} // namespace oxel_gui

namespace oxel_train_gui {

using namespace oxel_gui;

UserManagementScreen::UserManagementScreen(QWidget* parent) : ShellScreen(parent)
{
    IconRegistry::instance();

    // Made before the frame because buildListScreenFrame takes the button as an argument; the
    // layout it returns then receives the table.
    m_create = new wxButtonGreen(QStringLiteral("Create New User"), this);
    QVBoxLayout* inner = buildListScreenFrame(this, QStringLiteral("User Management"), m_create);

    m_table = new UserManagementTableView(this);
    m_model = new UserManagementModel(m_table);
    m_table->setModel(m_model);
    // The arrows walk the accounts; Return edits the current one, as its
    // Edit button does.
    pressRowButtonByKeys(m_table, m_table->editDelegate());
    inner->addWidget(m_table);

    m_placeholder = new wxFirstActionWidget(QStringLiteral(" You don't have permission to add/edit users"), QString(),
                                            QString(), QPixmap(QStringLiteral(":/Main/Assets/Icons/Main/account.svg")),
                                            false, m_table);
    // Only the server's refusal shows it (see onError).
    m_placeholder->setVisible(false);

    placeListScreen(this);

    // Created without a parent, so Qt's object tree does not delete it; the destructor does.
    m_http = new Http::HttpConnectionManager();
    connect(m_create, &wxButtonGreen::released, this, &UserManagementScreen::createUser);
    connect(m_table, &UserManagementTableView::editButtonPressed, this, &UserManagementScreen::editUser);
    connect(m_http, &Http::HttpConnectionManager::SignalGetUsersCompleted, this,
            &UserManagementScreen::slotUsersCompleted);
    // The three change signals share one handler, since after a create, delete or update the same
    // thing is due: a new listing.
    connect(m_http, &Http::HttpConnectionManager::SignalCreateUserCompleted, this, &UserManagementScreen::refreshList);
    connect(m_http, &Http::HttpConnectionManager::SignalDeleteUserByKeyCompleted, this,
            &UserManagementScreen::refreshList);
    connect(m_http, &Http::HttpConnectionManager::SignalUpdateUserCompleted, this, &UserManagementScreen::refreshList);
    connect(m_http, &Http::HttpConnectionManager::SignalErrorOccured, this, &UserManagementScreen::onError);

    m_dialog = new NewUserDlg(this);
    connect(m_dialog, &NewUserDlg::signalAddUser, this, &UserManagementScreen::slotAddUser);
    connect(m_dialog, &NewUserDlg::signalEditUser, this, &UserManagementScreen::slotEditUser);
    connect(m_dialog, &NewUserDlg::signalDeleteUser, this, &UserManagementScreen::slotDeleteUser);
    // Forwards the dialog's signal as the screen's own. QOverload names the wanted signature
    // because the signal's name alone is ambiguous, and the queued connection delivers it from the
    // event loop rather than inside the dialog's emit.
    connect(m_dialog, QOverload<QString, bool, int, QString>::of(&NewUserDlg::signalDisplayNotification), this,
            QOverload<QString, bool, int, QString>::of(&UserManagementScreen::signalDisplayNotification),
            Qt::QueuedConnection);
}

UserManagementScreen::~UserManagementScreen()
{
    delete m_http;
}

void UserManagementScreen::slotOnLogOut()
{
    m_model->clear();
    m_placeholder->setVisible(false);
    // The next user's rights are the server's to tell.
    m_create->setEnabled(true);
}

// Loads the list anew at each show. Emptying the model first keeps old rows from being seen during
// the wait, and it also means that a refusal finds zero rows, which is what onError needs to show
// the placeholder.
void UserManagementScreen::showEvent(QShowEvent* event)
{
    m_model->clear();
    m_placeholder->setVisible(false);
    emit signalDisplayNotification(QStringLiteral("Getting Users..."), true, -1, QString());
    emit signalRequestLockScreen(true);
    m_http->SetMainServerUrl();
    m_http->SendRequest(Http::RequestType::GetUsers, QByteArray(), QByteArray::fromStdString(LoginState.token));
    ShellScreen::showEvent(event);
}

void UserManagementScreen::hideEvent(QHideEvent* event)
{
    ShellScreen::hideEvent(event);
}

// Sets no server address and raises no notification: it runs after a change request whose slot has
// already done both. slotUsersCompleted or onError then ends the cycle.
void UserManagementScreen::refreshList()
{
    m_http->SendRequest(Http::RequestType::GetUsers, QByteArray(), QByteArray::fromStdString(LoginState.token));
}

void UserManagementScreen::slotUsersCompleted(std::vector<Http::DtoUser> users)
{
    // The list came by value, so it can be sorted in place. Ids 7, 2 and 5 become rows 2, 5 and 7;
    // the model keeps that order.
    std::sort(users.begin(), users.end(), [](const Http::DtoUser& a, const Http::DtoUser& b) { return a.id < b.id; });
    // Undoes the disabling done in onError, in case an earlier request was refused.
    m_create->setEnabled(true);
    // addUser only appends, so without this a refresh would list the accounts twice.
    m_model->clear();
    for (const Http::DtoUser& user : users)
        m_model->addUser(user);
    // The server listed its users: whatever the count, it did not refuse.
    m_placeholder->setVisible(false);
    emit signalRequestLockScreen(false);
    emit signalHideNotification();
    update();
}

void UserManagementScreen::createUser()
{
    emit signalRequestLockScreen(true);
    m_dialog->prepare(false, QString(), QString(), QString(), QString());
    m_dialog->clearInputs();
    // Blocks until the dialog closes but runs a nested event loop, so signals from the dialog
    // reach slotAddUser while this call is still waiting.
    m_dialog->exec();
    emit signalRequestLockScreen(false);
}

void UserManagementScreen::editUser(const QString& key)
{
    emit signalRequestLockScreen(true);
    const QString role = m_model->roleOfUser(key);
    const QString name = m_model->userNameOfUser(key);
    // The password goes in empty; if it comes back empty, slotEditUser leaves it out of the
    // request.
    m_dialog->prepare(true, key, name, QString(), role);
    m_dialog->exec();
    emit signalRequestLockScreen(false);
}

void UserManagementScreen::slotAddUser(QString name, QString password, QString role)
{
    emit signalDisplayNotification(QStringLiteral("Adding User..."), true, -1, QString());
    emit signalRequestLockScreen(true);
    QJsonObject body;
    body.insert(QStringLiteral("username"), name);
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("role"), role);
    m_http->SetMainServerUrl();
    m_http->SendRequest(Http::RequestType::CreateUser, QJsonDocument(body).toJson(QJsonDocument::Indented),
                        QByteArray::fromStdString(LoginState.token));
}

void UserManagementScreen::slotEditUser(QString userkey, QString name, QString password, QString role)
{
    emit signalDisplayNotification(QStringLiteral("Updating User..."), true, -1, QString());
    emit signalRequestLockScreen(true);
    QJsonObject body;
    // The key tells the server which account is meant, so the username beside it may be a new one.
    body.insert(QStringLiteral("key"), userkey);
    body.insert(QStringLiteral("username"), name);
    body.insert(QStringLiteral("role"), role);
    // No password member keeps the current password on the server.
    if (!password.isEmpty())
        body.insert(QStringLiteral("password"), password);
    m_http->SetMainServerUrl();
    m_http->SendRequest(Http::RequestType::UpdateUser, QJsonDocument(body).toJson(QJsonDocument::Indented),
                        QByteArray::fromStdString(LoginState.token));
}

void UserManagementScreen::slotDeleteUser(QString userkey)
{
    emit signalDisplayNotification(QStringLiteral("Deleting User..."), true, -1, QString());
    emit signalRequestLockScreen(true);
    m_http->SetMainServerUrl();
    // The body is the bare key as UTF-8, not a JSON object as in the create and update requests.
    m_http->SendRequest(Http::RequestType::DeleteUserByKey, userkey.toUtf8(), QByteArray::fromStdString(LoginState.token));
}

void UserManagementScreen::onError(const std::string& message)
{
    qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(message);
    // Only this exact text counts as a refusal; any other message is just displayed. With 0 rows a
    // refusal shows the placeholder and disables the create button. With 5 rows, say after a
    // refused update, the rows stay visible and only the button is disabled.
    if (message == "no permission") {
        if (m_model->rowCount() == 0)
            m_placeholder->setVisible(true);
        m_create->setEnabled(false);
    }
    emit signalDisplayNotification(QString::fromStdString(message), false, 2000, QString());
    emit signalRequestLockScreen(false);
}

void UserManagementScreen::paintEvent(QPaintEvent*)
{
    // Placed again at each paint, so it follows the table's size; with rows present the
    // placeholder's position is left alone.
    if (m_model->rowCount() == 0)
        m_placeholder->centerIn(m_table->rect());
    QPainter painter(this);
    painter.fillRect(rect(), QColor(34, 37, 42));
}

} // namespace oxel_train_gui
