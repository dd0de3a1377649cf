/*
 * Supplies the tables of audits and of chosen pipelines, and the view that lays out the audits and
 * offers a menu for each row. The models keep their records in display order, so a row number is
 * also the index into their storage, and each change is announced to the views through the begin
 * and end calls. The view finds a menu's row from the selection and sends it on with the chosen
 * entry, doing nothing to the audit itself. Column numbers tie the parts together: the model's
 * cells, the header titles, the widths and the button delegate must agree on them.
 */
#include "audit/AuditTables.h"

#include "audit/AuditConfig.h"
#include "audit/AuditModals.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtonDelegates.h"
#include "widgets/wxMenu.h"
#include "widgets/PlainToolTip.h"

#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

namespace {

// A plain int, because data() returns it in a QVariant.
constexpr int kAligned = int(Qt::AlignLeft | Qt::AlignVCenter); // 0x81

} // namespace

// The parent is also the object watched: a header gets the filter on its viewport, any other
// parent gets none.
HeaderEventFilter::HeaderEventFilter(QObject* parent) : QObject(parent)
{
    // A header paints its sections on its viewport, which covers it.
    if (auto* header = qobject_cast<QHeaderView*>(parent))
        header->viewport()->installEventFilter(this);
}

// Paints a dark strip behind the header, from the end of the first two sections to the right edge.
// With sections of 28 and 100 pixels it begins at 128.
bool HeaderEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Paint)
        return QObject::eventFilter(watched, event);
    auto* header = qobject_cast<QHeaderView*>(parent());
    auto* surface = qobject_cast<QWidget*>(watched);
    if (header && surface && (surface == header || surface == header->viewport())) {
        const int left = header->sectionSize(0) + header->sectionSize(1);
        QPainter painter(surface);
        painter.fillRect(QRect(left, 0, surface->width() - left, surface->height()), QColor(26, 29, 33, 255));
    }
    // Lets the paint event go on to the header, which then draws its sections over the strip.
    // Returning true would leave the titles unpainted.
    return false;
}

namespace oxel_gui {

AuditModel::AuditModel(QObject* parent)
    : QAbstractTableModel(parent), m_icon(QStringLiteral(":/Icons/Assets/Icons/Shared/AuditTable_Icon.svg"))
{
}

// New audits go to the end, so the new row's number is the count before the insertion, 0 for an
// empty table. The record must be added between the begin and end calls, or the views' row counts
// go wrong.
void AuditModel::addAudit(Http::DtoAuditConfigs audit)
{
    const int row = int(m_records.size());
    beginInsertRows(QModelIndex(), row, row);
    m_records.push_back(std::move(audit));
    endInsertRows();
}

void AuditModel::clear()
{
    beginResetModel();
    m_records.clear();
    endResetModel();
}

// A valid parent means a cell, and the cells of a table have no children; the same holds for the
// columns.
int AuditModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

// Ten columns, matching the width list of AuditTableView; the last, 9, holds the menu button.
int AuditModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 10;
}

// Empty or unreadable text gives an empty cell. The clock time is written as received, without a
// change of zone, and on 24 hours: 14:07:09 stays 14:07:09.
QString AuditModel::updatedText(const std::string& lastModified)
{
    if (lastModified.empty())
        return QString();
    const QDateTime when = QDateTime::fromString(QString::fromStdString(lastModified), Qt::ISODate);
    if (!when.isValid())
        return QString();
    // Month names are English on every system.
    return QLocale::c().toString(when, QStringLiteral("MMM d,yyyy h:mm:ss"));
}

// Alignment and icon need no record, so they are answered before the row is checked. The other
// roles handled here read m_records and must come after that check.
QVariant AuditModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return kAligned;
    if (role == Qt::DecorationRole)
        return index.column() == 1 ? QVariant(m_icon) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::UserRole)
        return QVariant();
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_records.size()))
        return QVariant();
    const Http::DtoAuditConfigs& r = m_records[size_t(index.row())];
    const QString name = QString::fromStdString(r.name);
    // Gives the audit's name whichever column is asked, so a caller can identify the audit from
    // any cell of its row.
    if (role == Qt::UserRole)
        return name;
    // The name and the user name can be cut off with an ellipsis in their cells, so the tool tip
    // gives them in full.
    if (role == Qt::ToolTipRole) {
        if (index.column() == 2)
            return oxel_gui::plainToolTip(name);
        if (index.column() == 7)
            return oxel_gui::plainToolTip(QString::fromStdString(r.user_name));
        return QVariant();
    }
    switch (index.column()) {
    case 2:
        return name;
    // An acquisition type other than these two leaves the cell empty.
    case 3:
        if (r.acquisition_type == "file_monitor")
            return QStringLiteral("Folder Monitor");
        if (r.acquisition_type == "camera")
            return QStringLiteral("Camera");
        return QString();
    case 4:
        return QString::number(r.inspection_points.size());
    // Adds up the pipelines of all inspection points: two points with 2 and 3 give 5. A pipeline
    // used at both points counts twice.
    case 5: {
        size_t pipelines = 0;
        for (const AuditInspectionPoint& p : r.inspection_points)
            pipelines += p.pipelines.size();
        return QString::number(pipelines);
    }
    case 6: {
        const int rules = audit::auditRuleCount(r);
        return rules == 0 ? QStringLiteral("NULL") : QString::number(rules);
    }
    case 7:
        return QString::fromStdString(r.user_name);
    case 8:
        return updatedText(r.last_modified);
    default:
        return QVariant();
    }
}

// The first two columns have no title and column 9 an empty one; the view hides its vertical
// header, so only the horizontal one is answered.
QVariant AuditModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 2: return QStringLiteral("NAME");
    case 3: return QStringLiteral("ACQUISITION TYPE");
    case 4: return QStringLiteral("INSP. POINTS");
    case 5: return QStringLiteral("PIPELINES");
    case 6: return QStringLiteral("RULES");
    case 7: return QStringLiteral("USERNAME");
    case 8: return QStringLiteral("UPDATED (UTC)");
    case 9: return QString();
    default: return QVariant();
    }
}

// Sets up looks, the button column and the row menu. Selection is by single whole rows, which
// openRowMenu relies on to find its row.
AuditTableView::AuditTableView(QWidget* parent) : QTableView(parent)
{
    setIconSize(QSize(32, 32));
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setTextElideMode(Qt::ElideRight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(15);
    setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 10px; background: #1a1d21; margin: 0px; } QScrollBar::handle:vertical { "
        "background: #4a4d52; min-height: 30px; border-radius: 5px; } QScrollBar::handle:vertical:hover { "
        "background: #6a6d72; } "));

    m_delegate = new wxButtonDelegate(parent ? static_cast<QObject*>(parent) : this, 9);
    // The delegate covers column 9 alone; its click carries no row to openRowMenu, which looks at
    // the selection instead.
    setItemDelegateForColumn(9, m_delegate);
    connect(m_delegate, &wxButtonDelegate::signalClicked, this, &AuditTableView::openRowMenu);

    verticalHeader()->setDefaultSectionSize(72);
    verticalHeader()->setMinimumSectionSize(72);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::NoFocus);
    setAlternatingRowColors(true);
    setShowGrid(false);

    IconRegistry* icons = IconRegistry::instance();
    m_menu = new wxMenu(this);
    m_menu->addIconAction(QStringLiteral("Duplicate"), QIcon(*icons->duplicatePixmap()), true);
    m_menu->addIconAction(QStringLiteral("Export"), QIcon(QStringLiteral(":/Icons/Assets/Icons/Session/export.svg")),
                          true);
    m_menu->addIconAction(QStringLiteral("Delete"),
                          QIcon(QStringLiteral(":/Icons/Assets/Icons/Gallery/EditMenu/ic_delete.svg")), true);
    m_menu->setFixedWidth(160);

    // The view has no model yet while it is being constructed, so there are no columns to size.
    // The delay leaves time to set one; with this as context, the call is dropped if the view is
    // destroyed first.
    QTimer::singleShot(50, this, [this] { applyColumnLayout(); });
}

// Does nothing to the sections while no model is set, so it has an effect only once the model is
// there.
void AuditTableView::applyColumnLayout()
{
    QHeaderView* header = horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A section cannot be made narrower than the header's minimum, so this is lowered before the
    // 28-pixel columns are set.
    header->setMinimumSectionSize(1);
    const int columns = model() ? model()->columnCount() : 0;
    for (int i = 0; i < columns; ++i)
        header->setSectionResizeMode(i, QHeaderView::Stretch);
    header->repaint();
    static const int widths[10] = {28, 100, 260, 170, 120, 100, 100, 200, 200, 28};
    // Column 2, the name, takes the width that is left. The other nine are fixed and add up to
    // 1046 pixels, so a viewport of 1400 leaves 354 for the name.
    for (int i = 0; i < columns && i < 10; ++i) {
        header->setSectionResizeMode(i, i == 2 ? QHeaderView::Stretch : QHeaderView::Fixed);
        header->resizeSection(i, widths[i]);
    }
    header->repaint();
}

// Serves both the button in column 9 and a right click. Without a selected row there is nothing to
// act on and no menu appears.
void AuditTableView::openRowMenu()
{
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty())
        return;
    m_menu->adjustSize();
    // The row is noted before the menu runs, so the signal names the row the menu was opened for
    // even if the selection changes meanwhile.
    const int row = rows.first().row();
    const int entry = audit::runMenu(m_menu, QCursor::pos());
    emit signalApplyMenuSelected(row, entry);
}

// A right click on a row selects it first, since openRowMenu takes its row from the selection; one
// on empty space clears the selection and shows no menu. The base class gets the event in either
// case, after the menu has closed.
void AuditTableView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid()) {
            selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            openRowMenu();
        } else {
            clearSelection();
        }
    }
    QTableView::mouseReleaseEvent(event);
}

AuditPipelineModel::AuditPipelineModel(QObject* parent)
    // The picture is large; as a pixmap it is drawn at its own size, so it
    // comes scaled to fit the 18-pixel DELETE column.
    : QAbstractTableModel(parent),
      m_trash(QPixmap(QStringLiteral(":/Icons/Assets/Icons/Session/Trash.png"))
                  .scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation))
{
}

// Rows are appended as given, and the same pipeline or data source may appear more than once.
void AuditPipelineModel::addPipelineRow(const QString& pipeline, const QString& dataSource, int view)
{
    const int row = m_rows.size();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(AuditPipelineRow{pipeline, dataSource, view});
    endInsertRows();
}

void AuditPipelineModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

// An index outside the rows is ignored. The removal is announced as a full reset, so views drop
// their selection and callers must not keep indexes from before it.
void AuditPipelineModel::removePipelineRow(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    beginResetModel();
    m_rows.removeAt(index);
    endResetModel();
}

// Each data source once, in the order of first appearance: rows with A, B, A give A, B. The search
// is linear, which suits a short list.
QStringList AuditPipelineModel::dataSourceNames() const
{
    QStringList names;
    for (const AuditPipelineRow& r : m_rows)
        if (!names.contains(r.dataSource))
            names.append(r.dataSource);
    return names;
}

int AuditPipelineModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int AuditPipelineModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

// One check at the top covers the row and column for all roles. Column 2 has no text, only the
// trash picture; the model does not react to clicks, and rows go through removePipelineRow.
QVariant AuditPipelineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size() || index.column() > 2)
        return QVariant();
    const AuditPipelineRow& r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? r.pipeline : index.column() == 1 ? r.dataSource : QString();
    case Qt::ToolTipRole:
        return index.column() == 0   ? QVariant(oxel_gui::plainToolTip(r.pipeline))
               : index.column() == 1 ? QVariant(oxel_gui::plainToolTip(r.dataSource))
                                     : QVariant();
    case Qt::DecorationRole:
        return index.column() == 2 ? QVariant(m_trash) : QVariant();
    case Qt::TextAlignmentRole:
        return kAligned;
    default:
        return QVariant();
    }
}

QVariant AuditPipelineModel::headerData(int section, Qt::Orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0: return QStringLiteral("PIPELINE");
    case 1: return QStringLiteral("DATA SOURCE");
    case 2: return QStringLiteral("DELETE");
    default: return QVariant();
    }
}

} // namespace oxel_gui
