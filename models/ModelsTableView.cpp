/*
 * Shows a table whose eleven columns are sized by hand and whose mouse handling adjusts Qt's row
 * selection. The constructor sets up the view, two button delegates and two menus; a timer then
 * calls setupHeader, which needs a model with all its columns and sets m_headerSet. Until that is
 * set, fitColumns, which also runs on each resize, does nothing. The mouse handlers let QTableView
 * act and tidy the current index around it, and a right click or the more button leads to
 * showContextMenu. The number of selected rows decides which menu runs, and the choice leaves as a
 * signal.
 */
#include "models/ModelsTableView.h"

#include "widgets/wxButtonDelegates.h"
#include "widgets/wxMenu.h"

#include <QCursor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace oxel_gui {

namespace {

const char* const kScrollBarStyle =
    "QScrollBar:vertical { width: 10px; background: #1a1d21; margin: 0px; } QScrollBar::handle:vertical { "
    "background: #4a4d52; min-height: 30px; border-radius: 5px; } QScrollBar::handle:vertical:hover { background: "
    "#6a6d72; } QScrollBar:horizontal { height: 10px; background: #1a1d21; margin: 0px; } "
    "QScrollBar::handle:horizontal { background: #4a4d52; min-width: 30px; border-radius: 5px; } "
    "QScrollBar::handle:horizontal:hover { background: #6a6d72; } ";

// Code below also uses plain numbers for this layout (8 for Details, 10 for the more button, 11
// for the count), so adding or moving a column means changing them together with both width
// tables.
constexpr int kColumns = 11;
constexpr int kNameColumn = 2;
// Full and narrowest widths of each column; NAME (2) takes the rest.
constexpr int kFullWidths[kColumns] = {28, 100, 0, 200, 200, 120, 260, 240, 80, 28, 28};
// The full widths add up to 1284 and these to 872, with NAME counted as 0 in both.
constexpr int kNarrowWidths[kColumns] = {28, 48, 0, 110, 130, 60, 165, 195, 80, 28, 28};
constexpr int kNameMinimum = 220;
constexpr int kScrollBarWidth = 10;
// Room beside a column's heading (the section's padding and a gap), so the
// next heading stands apart.
constexpr int kHeadingGap = 14;

} // namespace

ModelsTableView::ModelsTableView(QWidget* parent) : QTableView(parent)
{
    setIconSize(QSize(32, 32));
    setAttribute(Qt::WA_MouseTracking);
    viewport()->setAttribute(Qt::WA_MouseTracking);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(15);
    verticalHeader()->setDefaultSectionSize(72);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setFocusPolicy(Qt::StrongFocus);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setStyleSheet(QString::fromLatin1(kScrollBarStyle));

    auto* details = new wxButtonTextDelegate(this, 8);
    details->buttonText = QStringLiteral("Details");
    setItemDelegateForColumn(8, details);
    connect(details, &wxButtonTextDelegate::buttonPressedIndex, this, &ModelsTableView::signalShowModelDetail);
    auto* more = new wxButtonDelegate(this, 10);
    setItemDelegateForColumn(10, more);
    // The slot gets no row from the button: it acts on whatever is selected when it runs.
    connect(more, &wxButtonDelegate::signalClicked, this, &ModelsTableView::showContextMenu);

    m_singleMenu = new wxMenu(this);
    m_singleMenu->setFixedWidth(230);
    m_singleMenu->addIconAction(QStringLiteral("Export Model"), QIcon(QStringLiteral(":/Icons/Assets/Icons/Session/export.svg")), true);
    m_singleMenu->addIconAction(QStringLiteral("View Source Data"),
                                QIcon(QStringLiteral(":/Icons/Assets/Icons/Gallery/EditMenu/ic_open.svg")), true);
    m_singleMenu->addIconAction(QStringLiteral("Delete"),
                                QIcon(QStringLiteral(":/Icons/Assets/Icons/Gallery/EditMenu/ic_delete.svg")), true);
    m_multiMenu = new wxMenu(this);
    m_multiMenu->setFixedWidth(230);
    m_multiMenu->addIconAction(QStringLiteral("Delete"),
                               QIcon(QStringLiteral(":/Icons/Assets/Icons/Gallery/EditMenu/ic_delete.svg")), true);

    // The delay gives the caller time to set a model, as the header has no sections to configure
    // without one. With this as the context, the shot is dropped if the view is destroyed first.
    QTimer::singleShot(50, this, &ModelsTableView::setupHeader);
}

void ModelsTableView::setupHeader()
{
    QHeaderView* header = horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Applies to all sections, so with too few columns they simply share the width, and
    // setupHeader can be called again once the model is complete.
    header->setSectionResizeMode(QHeaderView::Stretch);
    const int count = model() ? model()->columnCount() : 0;
    if (count < 11)
        return;
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    for (int section = 3; section <= 10; ++section)
        header->setSectionResizeMode(section, QHeaderView::Fixed);
    m_headerSet = true;
    fitColumns();
    header->viewport()->update();
}

void ModelsTableView::fitColumns()
{
    // Resize events can arrive before setupHeader has run or while no model is set, when these
    // sections do not exist.
    if (!m_headerSet || !model() || model()->columnCount() < kColumns)
        return;
    QHeaderView* header = horizontalHeader();
    // A column never gets narrower than its heading: "CLASSES" and "SOURCE
    // IMAGESET" must not run together.
    const QFontMetrics headingMetrics(header->font());
    int fullWidths[kColumns];
    int narrowWidths[kColumns];
    int full = 0;
    int narrow = 0;
    for (int section = 0; section < kColumns; ++section) {
        const QString text = model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        const int heading = section == kNameColumn || text.isEmpty() ? 0 : headingMetrics.horizontalAdvance(text) + kHeadingGap;
        narrowWidths[section] = std::max(kNarrowWidths[section], heading);
        // A wide heading raises both limits: a text of 130 pixels needs 144, so column 1 is 144 at
        // its narrowest and at its full width and no longer shrinks.
        fullWidths[section] = std::max(kFullWidths[section], narrowWidths[section]);
        full += fullWidths[section];
        narrow += narrowWidths[section];
    }
    // Room for the scroll bar is kept, so its coming does not push the
    // buttons out of view.
    const int room = contentsRect().width() - kScrollBarWidth - kNameMinimum;
    double share = 1.0;
    // share runs from 0 (narrowest) to 1 (full). If no heading raises a width, a contents width of
    // 1308 leaves a room of 1078, so share is (1078 - 872) / (1284 - 872) = 0.5 and column 1 gets
    // 48 + 26 = 74. A room below 872 gives a negative value, cut to 0, and NAME then gives up part
    // of its 220.
    if (room < full)
        share = std::max(0.0, double(room - narrow) / double(full - narrow));
    for (int section = 0; section < kColumns; ++section) {
        if (section == kNameColumn)
            continue;
        const int span = fullWidths[section] - narrowWidths[section];
        header->resizeSection(section, narrowWidths[section] + int(span * share + 0.5));
    }
}

void ModelsTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

int ModelsTableView::runMenu(wxMenu* menu)
{
    menu->adjustSize();
    if (menuRunner)
        return menuRunner(menu, QCursor::pos());
    return menu->execAt(QCursor::pos());
}

void ModelsTableView::showContextMenu()
{
    if (!selectionModel())
        return;
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return;
    if (rows.size() == 1) {
        const int row = rows.first().row();
        // Sent even when the menu was dismissed, with -1 as the choice, so receivers must expect
        // that value.
        emit signalApplyMenuSelected(row, runMenu(m_singleMenu));
        return;
    }
    // Index 0 is Delete, the only entry. The rows come in no promised order, so a receiver that
    // removes them one by one must not rely on one.
    if (runMenu(m_multiMenu) == 0) {
        QList<int> numbers;
        for (const QModelIndex& index : rows)
            numbers.append(index.row());
        emit signalDeleteMultipleModels(numbers);
    }
}

void ModelsTableView::clearSelectionAndCurrent()
{
    if (!selectionModel())
        return;
    selectionModel()->clearSelection();
    // Clearing the selection leaves the current index in place, and a keyboard move would still
    // start from the old row.
    selectionModel()->clearCurrentIndex();
}

void ModelsTableView::keyPressEvent(QKeyEvent* event)
{
    // Up and Down move the current row (the view scrolls it into sight), so
    // a keyboard user can reach every model and open it with Return.
    QTableView::keyPressEvent(event);
}

void ModelsTableView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) {
        QTableView::mousePressEvent(event);
        clearSelectionAndCurrent();
        return;
    }
    if (!(event->modifiers() & Qt::ControlModifier) || !selectionModel()) {
        QTableView::mousePressEvent(event);
        return;
    }
    // Read before the base call, because a Ctrl press toggles the row's selection.
    m_pressedRowWasSelected = selectionModel()->isRowSelected(index.row(), QModelIndex());
    QTableView::mousePressEvent(event);
    if (m_pressedRowWasSelected)
        selectionModel()->clearCurrentIndex();
}

void ModelsTableView::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (event->button() == Qt::RightButton) {
        if (index.isValid() && selectionModel()) {
            // Select without Clear adds this row to those already selected, so a right click among
            // several rows brings up the menu for several.
            selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            showContextMenu();
        } else if (selectionModel()) {
            selectionModel()->clearSelection();
        }
        // Reached only after the menu has closed and directly connected slots have run. They may
        // have changed the model, so index must not be used from here on.
        QTableView::mouseReleaseEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QTableView::mouseReleaseEvent(event);
        return;
    }
    if (!index.isValid()) {
        QTableView::mouseReleaseEvent(event);
        clearSelectionAndCurrent();
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool selectedNow = selectionModel() && selectionModel()->isRowSelected(index.row(), QModelIndex());
    QTableView::mouseReleaseEvent(event);
    // The same tidying as after a press, for a Ctrl release over an unselected row, which need not
    // be the row that was pressed.
    if (ctrl && !selectedNow && selectionModel())
        selectionModel()->clearCurrentIndex();
}

} // namespace oxel_gui
