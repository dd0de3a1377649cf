/*
 * Declares the account list as a Qt model, a table view with an edit button column, and the screen
 * that joins them to the server connection and the user dialog. The view reports an edit by
 * account key, the screen looks up that account in the model and opens the dialog, and the
 * dialog's signals come back to private slots that send the requests. The rows change when a fresh
 * listing arrives, on a new show or at logout.
 */
#pragma once
#include "server/Dto.h"
#include "shell/ScreenInterface.h"

#include <QAbstractTableModel>
#include <QPixmap>
#include <QTableView>

#include <vector>

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {

class wxButtonGreen;
class wxButtonTextDelegate;
class wxFirstActionWidget;

// The server's user accounts, in the order given to it.
class UserManagementModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit UserManagementModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void addUser(const Http::DtoUser& user);
    void clear();
    // Gives a null string for a key not in the list.
    QString roleOfUser(const QString& key) const;
    QString userNameOfUser(const QString& key) const;

private:
    std::vector<Http::DtoUser> m_users;
    QPixmap m_icon;
};

// Knows nothing of accounts beyond the key it passes on; the data comes from whatever model is
// set.
class UserManagementTableView : public QTableView
{
    Q_OBJECT
public:
    explicit UserManagementTableView(QWidget* parent = nullptr);
    // Lets the screen tie key presses to the same delegate that draws the buttons, so keyboard and
    // mouse share one edit path.
    wxButtonTextDelegate* editDelegate() const { return m_delegate; }

signals:
    // Carries the account's key, not its row, because rows are renumbered when the list is
    // reloaded.
    void editButtonPressed(QString user_key);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Needs a model with its columns in place, so the constructor starts it through a timer.
    void setUpHeader();
    wxButtonTextDelegate* m_delegate = nullptr;
};

} // namespace oxel_gui

namespace oxel_train_gui {

class NewUserDlg;

// Lists, creates, edits and deletes the main server's user accounts; the
// server decides who may.
class UserManagementScreen : public ShellScreen
{
    Q_OBJECT
public:
    explicit UserManagementScreen(QWidget* parent = nullptr);
    ~UserManagementScreen() override;

    oxel_gui::UserManagementTableView* table() const { return m_table; }
    oxel_gui::UserManagementModel* model() const { return m_model; }
    oxel_gui::wxFirstActionWidget* placeholder() const { return m_placeholder; }
    oxel_gui::wxButtonGreen* createButton() const { return m_create; }
    NewUserDlg* userDialog() const { return m_dialog; }

public slots:
    // Empties the list and enables the create button again, so nothing of one session carries over
    // to the next.
    void slotOnLogOut() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void slotUsersCompleted(std::vector<Http::DtoUser> users);
    void slotAddUser(QString name, QString password, QString role);
    void slotEditUser(QString userkey, QString name, QString password, QString role);
    void slotDeleteUser(QString userkey);

private:
    void createUser();
    void editUser(const QString& key);
    void refreshList();
    void onError(const std::string& message);

    // Owned by the screen and deleted in its destructor.
    Http::HttpConnectionManager* m_http = nullptr;
    oxel_gui::UserManagementTableView* m_table = nullptr;
    oxel_gui::UserManagementModel* m_model = nullptr;
    oxel_gui::wxFirstActionWidget* m_placeholder = nullptr;
    oxel_gui::wxButtonGreen* m_create = nullptr;
    // One dialog serves both creating and editing; it must be prepared for the case before each
    // opening.
    NewUserDlg* m_dialog = nullptr;
};

} // namespace oxel_train_gui
