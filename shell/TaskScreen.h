#pragma once
#include "server/Dto.h"
#include "shell/ShellState.h"
#include "shell/ScreenInterface.h"
#include "widgets/wxButtonDelegates.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QDialog>
#include <QPixmap>
#include <QTableView>

#include <atomic>
#include <vector>

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {

class wxButtonGreen;
class wxFirstActionWidget;

// The pending tasks of the server, in reply order.
class TaskModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TaskModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void addTask(const Http::DtoPendingTask& task);
    void clear();
    QString taskKey(int row) const;
    QString taskUserKey(int row) const;

    // Cell texts of the progress and start-time columns.
    static QString progressText(const Http::DtoPendingTask& task);
    static QString startTimeText(const std::string& isoDate);

private:
    std::vector<Http::DtoPendingTask> m_tasks;
    QPixmap m_icon;
};

// The red "Abort" button painted in one column, 30 px in from the cell's
// right edge: the widget library's text button in the task list's look.
class TaskAbortDelegate : public wxButtonTextDelegate
{
    Q_OBJECT
public:
    TaskAbortDelegate(QObject* parent, int column);

    static Look abortLook();
    static QRect buttonRect(const QRect& cell) { return wxButtonTextDelegate::buttonRect(cell, abortLook()); }

signals:
    void abortButtonPressed(QString roi_key);
    void abortButtonPressedIndex(QModelIndex index);
};

class TaskTableView : public QTableView
{
    Q_OBJECT
public:
    explicit TaskTableView(QWidget* parent = nullptr);
    TaskAbortDelegate* abortDelegate() const { return m_delegate; }

signals:
    void abortTaskPressed(QString task_key);
    void abortButtonPressedIndex(QModelIndex index);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void setUpHeader();
    void fitColumns();
    TaskAbortDelegate* m_delegate = nullptr;
    bool m_headerReady = false;
};

// "Aborting Task" notice; closing it in any way asks for a fresh list.
class TaskAbortPopup : public QDialog
{
    Q_OBJECT
public:
    explicit TaskAbortPopup(QWidget* parent);

signals:
    void stopImport();
    void signalRefreshList();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Opens on Done, which Return presses; Escape is the close cross, so
    // the list is asked for again however the notice ends.
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAbstractButton* m_close = nullptr;
    QAbstractButton* m_done = nullptr;
};

} // namespace oxel_gui

namespace oxel_train_gui {

// The server's pending tasks with their progress; the owner or an
// administrator may abort one.
class TaskScreen : public ShellScreen
{
    Q_OBJECT
public:
    explicit TaskScreen(QWidget* parent = nullptr);
    ~TaskScreen() override;

    oxel_gui::TaskTableView* table() const { return m_table; }
    oxel_gui::TaskModel* model() const { return m_model; }
    oxel_gui::wxFirstActionWidget* placeholder() const { return m_placeholder; }
    oxel_gui::wxButtonGreen* refreshButton() const { return m_refresh; }
    oxel_gui::TaskAbortPopup* abortPopup() const { return m_popup; }

public slots:
    void slotOnLogOut() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void slotGetPendingTasksCompleted(std::vector<Http::DtoPendingTask> pending_tasks);

private:
    void refreshList();
    void abortTask(const QModelIndex& index);
    void onError(const std::string& message);
    void onAbortAccepted();

    oxel_gui::TaskAbortPopup* m_popup = nullptr;
    // An abort was sent and its answer has not come yet.
    bool m_abortPending = false;
    Http::HttpConnectionManager* m_http = nullptr;
    oxel_gui::TaskTableView* m_table = nullptr;
    oxel_gui::TaskModel* m_model = nullptr;
    oxel_gui::wxFirstActionWidget* m_placeholder = nullptr;
    oxel_gui::wxButtonGreen* m_refresh = nullptr;
};

} // namespace oxel_train_gui
