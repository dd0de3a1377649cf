#pragma once
#include <QAbstractTableModel>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QTableView>

#include <memory>
#include <string>
#include <vector>

#include "storage/Records.h"

namespace oxel_gui {

class wxButtonDelegate;
class wxMenu;

// The local sessions in seven columns: check room, picture, name, imageset
// count, type, permissions and the room of the More button.
class SessionModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit SessionModel(QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Creates a local session of that name, then reloads.
    void createSession(const std::string& name);
    // Reads the sessions again, ordered by orderColumn.
    void refresh();

    // The sessions column the rows are ordered by: "id" or "name".
    QString orderColumn = QStringLiteral("id");

private:
    QPixmap emptySessionPixmap;
    std::vector<std::unique_ptr<SessionRecord>> sessions;
};

// The session table with its context menu "Load", separator, "Delete",
// "Rename", "Export".
class SessionsTableView : public QTableView
{
    Q_OBJECT
public:
    explicit SessionsTableView(QWidget* parent);

    // The menu's entries by index (the separator counts).
    enum MenuEntry { Load = 0, Delete = 2, Rename = 3, Export = 4 };

    void refreshView();
    void openContextMenu();
    wxMenu* menu() const { return contextMenu; }

signals:
    // The row of the selected session and the chosen entry, -1 when the
    // menu was dismissed.
    void signalApplyMenuSelected(int row, int action);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Return opens the current row as a double click does; the menu key
    // (or Shift+F10) opens the row's menu beside its "more" cell.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setUpHeader();
    void openContextMenuAt(const QPoint& globalPos);

    wxMenu* contextMenu = nullptr;
    wxButtonDelegate* moreDelegate = nullptr;
};

// Deletes sessions on the session screen's worker thread.
class SessionWorker : public QObject
{
    Q_OBJECT
public:
    SessionWorker() = default;

public slots:
    void onStartSessionDelete(int sessionId);

signals:
    // Whether the session row and its content went.
    void signalSessionDeleteCompleted(bool deleted, QString cause);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2 = QString());
};

} // namespace oxel_gui
