/*
 * Shows the gallery's images as a table with check boxes in the header and the rows, plus two
 * pop-up menus. The model's header value for section 0 (0 none, 1 all, 2 some) drives the header
 * box: painting copies it into isChecked, and the next press reads that copy to choose between
 * clearing and opening the selection menu. The view passes the header's signals on as its own,
 * with a dialog in between for an ID range. Menus and dialog run through replaceable functions,
 * and the view only reports the chosen entry.
 */
#include "gallery/wxGalleryTableView.h"

#include "core/SharedConstants.h"
#include "datasets/formats/ActiveSession.h"
#include "gallery/DialogImageIdRangeSelection.h"
#include "storage/ImagesetRows.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtonDelegates.h"
#include "widgets/wxMenu.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <iostream>

namespace oxel_gui {

namespace {

int defaultMenuRunner(wxMenu* menu, QPoint position)
{
    return menu->execAt(position);
}

bool defaultRangeDialog(QWidget* parent, int* startId, int* endId)
{
    DialogImageIdRangeSelection dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *startId = dialog.startId();
    *endId = dialog.endId();
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Header

CheckBoxHeader::CheckBoxHeader(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent), m_menuRunner(defaultMenuRunner)
{
    m_menu = new wxMenu(this);
    m_menu->setFixedWidth(250);
    // The order is a contract with clickBox(), which switches on the index: 0 is the heading, 1
    // this page, 2 all images, 3 an ID range.
    m_menu->addTextAction(QStringLiteral("IMAGE SELECTION"));
    m_menu->addTextAction(QStringLiteral("Select only this page"));
    m_menu->addTextAction(QStringLiteral("Select all images"));
    m_menu->addTextAction(QStringLiteral("Select ID range"));
    // paintSection() is const and cannot write isChecked itself, so it sends the state through
    // this signal.
    connect(this, &CheckBoxHeader::setIsCheckedValue, this, [this](bool checked) {
        if (isChecked != checked)
            isChecked = checked;
    });
}

void CheckBoxHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (logicalIndex != 0) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // Without a model the box counts as unchecked. Values 1 and 2 both set checked, so a press on
    // a half-filled box clears the checks instead of opening the menu.
    const int state = model() ? model()->headerData(0, Qt::Horizontal, Qt::EditRole).toInt() : 0;
    IconRegistry* icons = IconRegistry::instance();
    const QIcon* icon = icons->checkboxUnselectedTrimmedIcon();
    bool checked = false;
    if (state == 1) {
        icon = icons->checkboxSelectedTrimmedIcon();
        checked = true;
    } else if (state == 2) {
        icon = icons->checkboxHalfselectedTrimmedIcon();
        checked = true;
    }
    emit const_cast<CheckBoxHeader*>(this)->setIsCheckedValue(checked);
    painter->save();
    painter->drawPixmap(QRect(rect.x() + 20, rect.y() + 20, 21, 21), icon->pixmap(21, 21));
    painter->restore();
}

// Tests the flags in order: an active page or range choice is cleared first, then a checked box,
// and only with neither does the menu open. After "Select only this page", for example, the next
// press emits checkBoxClicked(false) and drops menuSelectionActive.
void CheckBoxHeader::clickBox()
{
    if (menuSelectionActive) {
        isChecked = false;
        emit checkBoxClicked(false);
        menuSelectionActive = false;
        return;
    }
    if (isChecked) {
        isChecked = false;
        emit checkBoxClicked(false);
        return;
    }
    m_menu->actionAt(0)->setEnabled(false);
    m_menu->adjustSize();
    switch (m_menuRunner(m_menu, QCursor::pos())) {
    case 2:
        isChecked = true;
        emit checkBoxClicked(true);
        break;
    case 1:
        isChecked = false;
        // The flag is set after the signal, because a slot may change the model at once and
        // dataChanged() drops the flag when it finds state 2. Set earlier, it could be lost before
        // this press is finished.
        emit checkBoxPartiallyClicked(true);
        menuSelectionActive = true;
        break;
    case 3:
        isChecked = false;
        emit checkBoxRangeClicked();
        menuSelectionActive = true;
        break;
    default:
        break;
    }
    viewport()->update();
}

void CheckBoxHeader::slotCheckAll()
{
    clickBox();
}

void CheckBoxHeader::mousePressEvent(QMouseEvent* event)
{
    // Presses never reach the default handling: no moving, sorting or resizing.
    if (logicalIndexAt(event->pos()) == 0 && kHeaderCheckBoxArea.contains(event->pos(), true))
        clickBox();
}

void CheckBoxHeader::mouseMoveEvent(QMouseEvent* event)
{
    if (logicalIndexAt(event->pos()) == 0 && kHeaderCheckBoxArea.contains(event->pos()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

// A change whose first role is not Qt::EditRole, or that lists no roles, gets only the base
// handling. State 2 ends menuSelectionActive; the repaint then sets isChecked, which makes the
// next press clear the checks.
void CheckBoxHeader::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles)
{
    QHeaderView::dataChanged(topLeft, bottomRight, roles);
    if (roles.isEmpty() || roles.first() != Qt::EditRole)
        return;
    viewport()->update();
    const int state = model() ? model()->headerData(0, Qt::Horizontal, Qt::EditRole).toInt() : 0;
    if (state == 2 && menuSelectionActive)
        menuSelectionActive = false;
}

// ---------------------------------------------------------------------------
// Row check box

CheckBoxDelegate::CheckBoxDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void CheckBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (index.column() != 0)
        return;
    IconRegistry* icons = IconRegistry::instance();
    const bool checked =
        index.data(Qt::EditRole).toBool() || index.data(Qt::UserRole).toBool();
    const QIcon* icon = checked ? icons->checkboxSelectedTrimmedIcon() : icons->checkboxUnselectedTrimmedIcon();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // x + 20 lines the box up with the header's. Vertically the icon is centred: a 72-pixel row at
    // y 0 has its centre at 35, so the icon covers 25 to 45.
    painter->drawPixmap(QPoint(option.rect.x() + 20, option.rect.center().y() - 10), icon->pixmap(21, 21));
    painter->restore();
}

bool CheckBoxDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (index.isValid() && index.column() == 0 && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        model->setData(index, !index.data(Qt::EditRole).toBool(), Qt::EditRole);
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---------------------------------------------------------------------------
// View

wxGalleryTableView::wxGalleryTableView(QWidget* parent) : QTableView(parent)
{
    m_runners.menu = defaultMenuRunner;
    m_runners.rangeDialog = defaultRangeDialog;

    setIconSize(QSize(32, 32));
    setObjectName(QStringLiteral("wxGalleryTableView"));
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    installEventFilter(this);
    viewport()->installEventFilter(this);

    m_header = new CheckBoxHeader(Qt::Horizontal, this);
    // Looks up m_runners.menu at call time, so replacing it later through runners() also changes
    // the header's menu.
    m_header->setMenuRunner([this](wxMenu* menu, QPoint position) { return m_runners.menu(menu, position); });
    // Room for the box at (20, 20) and its hit area.
    m_header->setMinimumHeight(61);
    setHorizontalHeader(m_header);
    connect(m_header, &CheckBoxHeader::checkBoxClicked, this, &wxGalleryTableView::imageCheckAllChanged);
    connect(m_header, &CheckBoxHeader::checkBoxPartiallyClicked, this,
            &wxGalleryTableView::imageCheckAllOnCurrentPage);
    connect(m_header, &CheckBoxHeader::checkBoxRangeClicked, this, &wxGalleryTableView::requestRange);

    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(15);

    // A view does not take ownership of its delegates, so they get a parent here: the view's
    // parent if there is one, else the view.
    QObject* delegateParent = parent ? static_cast<QObject*>(parent) : static_cast<QObject*>(this);
    m_buttonDelegate = new wxButtonDelegate(delegateParent, 9);
    connect(m_buttonDelegate, &wxButtonDelegate::signalClicked, this, &wxGalleryTableView::showContextMenu);
    setItemDelegateForColumn(9, m_buttonDelegate);
    m_checkDelegate = new CheckBoxDelegate(delegateParent);
    setItemDelegateForColumn(0, m_checkDelegate);

    verticalHeader()->setDefaultSectionSize(72);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::MultiSelection);
    setFocusPolicy(Qt::NoFocus);
    setAlternatingRowColors(true);
    setShowGrid(false);

    IconRegistry* icons = IconRegistry::instance();
    m_menu = new wxMenu(this);
    m_menu->setFixedWidth(320);
    // The order must match MenuEntry: showContextMenu() finds entries by those numbers and sends
    // the chosen index to listeners.
    m_menu->addIconAction(QStringLiteral("Annotate"), *icons->annotateIcon(), true);
    m_menu->addIconAction(QStringLiteral("Assign Unassigned Set"), *icons->unassignedIcon(), true);
    m_menu->addIconAction(QStringLiteral("Assign Train Set"), *icons->trainIcon(), true);
    m_menu->addIconAction(QStringLiteral("Assign Test Set"), *icons->testIcon(), true);
    m_menu->addIconAction(QStringLiteral("Export Annotations"),
                          QIcon(QStringLiteral(":/Icons/Assets/Icons/Gallery/EditMenu/ic_export_annotations.svg")),
                          true);
    m_menu->addIconAction(QStringLiteral("Delete"), QIcon(QStringLiteral(":/Icons/Assets/Icons/Gallery/EditMenu/ic_delete.svg")),
                          true);
    m_menu->addIconAction(QStringLiteral("Duplicate"), QIcon(*icons->duplicatePixmap()), true);
    m_menu->addIconAction(QStringLiteral("Move to Another Imageset"), *icons->importFolderIcon(), true);
}

// The unlock signal also follows a cancelled dialog, and an accepted range is sent while the lock
// still holds.
void wxGalleryTableView::requestRange()
{
    emit signalRequestLockScreen(true);
    int start = 0;
    int end = 0;
    if (m_runners.rangeDialog(this, &start, &end))
        emit imageCheckRangeID(start, end);
    emit signalRequestLockScreen(false);
}

// Watches both the view and its viewport, so one exit of the mouse can emit onHoverLeaveEvent
// twice.
bool wxGalleryTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Leave) {
        emit onHoverLeaveEvent();
        unsetCursor();
    }
    return QTableView::eventFilter(watched, event);
}

void wxGalleryTableView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        leftButtonDown = true;
    QTableView::mousePressEvent(event);
}

void wxGalleryTableView::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging with the left button never extends the selection.
    if (leftButtonDown) {
        event->ignore();
        return;
    }
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid()) {
        if (index.column() == 0)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
    }
    QTableView::mouseMoveEvent(event);
}

// Clears the row selection and asks the model for header value 0, which paintSection() draws as
// unchecked. The rows' own checks are not written here.
void wxGalleryTableView::resetEmptyArea()
{
    emit onHoverLeaveEvent();
    clearSelection();
    if (model())
        model()->setHeaderData(0, Qt::Horizontal, 0, Qt::EditRole);
}

// A right click on a row adds it to the selection and keeps the rows already chosen. A release of
// either button where there is no item resets the table.
void wxGalleryTableView::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (event->button() == Qt::RightButton) {
        if (index.isValid()) {
            selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            showContextMenu();
        } else {
            resetEmptyArea();
        }
    } else if (event->button() == Qt::LeftButton) {
        leftButtonDown = false;
        if (!index.isValid())
            resetEmptyArea();
    }
    QTableView::mouseReleaseEvent(event);
}

// Does nothing without a selected row. Otherwise the menu runs modally, and its result is emitted
// even when the user dismissed it, so listeners must accept -1.
void wxGalleryTableView::showContextMenu()
{
    if (!selectionModel())
        return;
    const int selected = selectionModel()->selectedRows().size();
    if (selected == 0)
        return;
    m_menu->actionAt(MenuAnnotate)->setEnabled(selected == 1);
    const std::string sessionKey = activeSessionKey();
    if (!sessionKey.empty()) {
        int imagesets = 0;
        // A failed query leaves the count at 0, which disables Move, and the menu still opens. The
        // records come as raw pointers that are deleted here once counted.
        try {
            std::vector<ImagesetRecord*> rows = selectImagesetsOfSessionByKey(sessionKey, "id");
            imagesets = int(rows.size());
            for (ImagesetRecord* r : rows)
                delete r;
        } catch (const std::exception& e) {
            std::cout << e.what() << std::endl;
        }
        m_menu->actionAt(MenuMove)->setEnabled(imagesets >= 2);
    }
    m_menu->adjustSize();
    emit signalApplyMenuSelected(m_runners.menu(m_menu, QCursor::pos()));
}

// Call it once the model is set: with fewer than ten columns only the general stretch applies.
// Sections 0, 1, 2 and 9 take 308 pixels together (60 + 80 + 140 + 28) and 3 to 8 share the rest,
// so a 1208-pixel header gives those six 150 each.
void wxGalleryTableView::setupColumns()
{
    QHeaderView* header = horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // This sets the mode of every section, so the per-section modes have to come after it.
    header->setSectionResizeMode(QHeaderView::Stretch);
    if (model() && model()->columnCount() >= 10) {
        for (int section : {0, 1, 2, 9})
            header->setSectionResizeMode(section, QHeaderView::Fixed);
        for (int section = 3; section <= 8; ++section)
            header->setSectionResizeMode(section, QHeaderView::Stretch);
        header->resizeSection(0, 60);
        header->resizeSection(1, 80);
        header->resizeSection(2, 140);
        header->resizeSection(9, 28);
    }
    header->viewport()->update();
}

} // namespace oxel_gui
