/*
 * Shows the stored sessions as a table and turns mouse and key input on a row into menu actions.
 * The model owns a snapshot of the records and replaces it as a whole in refresh(). The view finds
 * the row through its selection, runs the context menu and emits the row with the chosen action,
 * leaving the work to the receiver. A row must therefore be selected before the menu opens. The
 * worker deletes a session on the thread it lives on and reports back by signal.
 */
#include "session_exchange/SessionTable.h"

#include <QCoreApplication>
#include <QCursor>
#include <QHeaderView>
#include <QIcon>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include "core/Log.h"
#include "storage/SessionRows.h"
#include "widgets/RowKeys.h"
#include "widgets/wxButtonDelegates.h"
#include "widgets/wxMenu.h"

namespace oxel_gui {

namespace {

constexpr int kColumnCount = 7;
constexpr int kMoreColumn = 6;

// Indexed by section, so the order has to match the column numbers used in data() and
// setUpHeader().
const char* const kHeaders[kColumnCount] = {"", " ", "SESSION NAME", "IMAGE SETS", "TYPE", "PERMISSIONS", ""};

} // namespace

// ---------------------------------------------------------------------------
// SessionModel

SessionModel::SessionModel(QObject* parent)
    : QAbstractTableModel(parent),
      emptySessionPixmap(QStringLiteral(":/Icons/Assets/Icons/Shared/emptySession.svg"))
{
}

int SessionModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so Qt expects 0 for any valid parent.
    return parent.isValid() ? 0 : int(sessions.size());
}

int SessionModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant SessionModel::data(const QModelIndex& index, int role) const
{
    // Answered before the index is checked, since the alignment is the same for all cells.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (!index.isValid() || index.row() < 0 || index.row() >= int(sessions.size()))
        return QVariant();
    const SessionRecord& session = *sessions[size_t(index.row())];
    if (role == Qt::DecorationRole && index.column() == 1)
        return emptySessionPixmap;
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 2:
        return QString::fromStdString(session.name);
    case 3:
        // Counted anew on every request, so it always matches the store.
        return countImagesetsOfSession(session.id);
    case 4:
        return QString::fromStdString(sessionTypeText(session.type));
    case 5:
        return QString::fromStdString(sessionRoleText(session.role_type));
    default:
        return QVariant();
    }
}

QVariant SessionModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount)
        return QVariant();
    return QString::fromLatin1(kHeaders[section]);
}

void SessionModel::createSession(const std::string& name)
{
    createLocalSession(name);
    refresh();
}

void SessionModel::refresh()
{
    // The reset has to enclose the change of the vector: views drop their indexes and selection
    // and ask for the rows again at the end. Each returned pointer is taken over by a unique_ptr,
    // and clear() frees the old records.
    beginResetModel();
    sessions.clear();
    for (SessionRecord* session : selectSessionsOrderedBy(orderColumn.toStdString()))
        sessions.emplace_back(session);
    endResetModel();
}

// ---------------------------------------------------------------------------
// SessionsTableView

SessionsTableView::SessionsTableView(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("sessionsTable"));
    setIconSize(QSize(32, 32));
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(15);

    // The button column opens the same menu as a right click. openContextMenu() takes no row, so
    // it relies on the selection.
    moreDelegate = new wxButtonDelegate(this, kMoreColumn);
    setItemDelegateForColumn(kMoreColumn, moreDelegate);
    connect(moreDelegate, &wxButtonDelegate::signalClicked, this, &SessionsTableView::openContextMenu);

    verticalHeader()->setDefaultSectionSize(72);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Reached by Tab, walked with the arrows, a row opened with Return.
    oxel_gui::openRowsByKeys(this);
    setAlternatingRowColors(true);
    setShowGrid(false);

    contextMenu = new wxMenu(this);
    contextMenu->setFixedWidth(280);
    // The number execAt() returns is passed on unchanged and compared in the screen with Load,
    // Delete, Rename and Export, so these entries and that enum have to agree.
    contextMenu->addIconAction(QStringLiteral("Load"), QIcon(QStringLiteral(":/Icons/Assets/Icons/Gallery/EditMenu/ic_open.svg")), true);
    contextMenu->addSeparator();
    contextMenu->addIconAction(QStringLiteral("Delete"), QIcon(QStringLiteral(":/Icons/Assets/Icons/Gallery/EditMenu/ic_delete.svg")), true);
    contextMenu->addIconAction(QStringLiteral("Rename"), QIcon(QStringLiteral(":/Icons/Assets/Icons/Gallery/EditMenu/ic_rename.svg")), true);
    contextMenu->addIconAction(QStringLiteral("Export"), QIcon(QStringLiteral(":/Icons/Assets/Icons/Session/export.svg")), true);

    // After the screen has handed the view its model.
    QTimer::singleShot(50, this, &SessionsTableView::setUpHeader);
}

void SessionsTableView::setUpHeader()
{
    QHeaderView* header = horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(QHeaderView::Stretch);
    // The sections come from the model, so without one, or with too few columns, there is nothing
    // to fix in width.
    if (!model() || model()->columnCount() < kColumnCount)
        return;
    const struct
    {
        int column;
        int width;
    } fixed[] = {{0, 28}, {1, 60}, {3, 250}, {4, 175}, {5, 200}, {6, 28}};
    // Column 2, the session name, is not in the list and keeps Stretch. The fixed widths add up to
    // 741, so a header 1241 pixels wide leaves 500 for the name.
    for (const auto& f : fixed) {
        header->setSectionResizeMode(f.column, QHeaderView::Fixed);
        header->resizeSection(f.column, f.width);
    }
}

void SessionsTableView::refreshView()
{
    reset();
    update();
    show();
}

void SessionsTableView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid()) {
            // Selected before the menu opens, because openContextMenuAt() reads the row from the
            // selection.
            selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            openContextMenu();
        } else {
            clearSelection();
        }
    }
    QTableView::mouseReleaseEvent(event);
}

void SessionsTableView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    // The modifiers must be Shift alone, so Ctrl+Shift+F10 goes on to the base class.
    const bool menu = event->key() == Qt::Key_Menu
                      || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menu && current.isValid()) {
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        event->accept();
        // The menu opens at the row's button cell rather than at the mouse pointer, which may be
        // elsewhere. If the cell has no valid rectangle, the viewport's top left corner is used.
        const QRect cell = visualRect(model()->index(current.row(), kMoreColumn));
        openContextMenuAt(viewport()->mapToGlobal(cell.isValid() ? cell.center() : QPoint(0, 0)));
        return;
    }
    QTableView::keyPressEvent(event);
}

void SessionsTableView::openContextMenu()
{
    openContextMenuAt(QCursor::pos());
}

void SessionsTableView::openContextMenuAt(const QPoint& globalPos)
{
    if (!selectionModel() || !selectionModel()->hasSelection())
        return;
    const QModelIndexList rows = selectionModel()->selectedRows();
    // selectedRows() lists only rows selected across their full width. If it is empty, the first
    // selected cell gives the row.
    const int row = rows.isEmpty() ? selectionModel()->selectedIndexes().first().row() : rows.first().row();
    contextMenu->adjustSize();
    // The row was read before this call, so the signal names the row the menu was opened for, even
    // if the selection changes meanwhile.
    const int action = contextMenu->execAt(globalPos);
    emit signalApplyMenuSelected(row, action);
}

// ---------------------------------------------------------------------------
// SessionWorker

void SessionWorker::onStartSessionDelete(int sessionId)
{
    verboseLog("Deleting Session starts", 1);
    QString cause;
    // Runs on the worker's thread, so the GUI stays responsive however long it takes. The result
    // is emitted on failure too, because the screen unlocks only on this signal.
    const bool deleted = deleteSessionById(sessionId, &cause);
    emit signalSessionDeleteCompleted(deleted, cause);
    QCoreApplication::processEvents();
}

} // namespace oxel_gui
