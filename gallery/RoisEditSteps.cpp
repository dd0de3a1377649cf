/*
 * Three pages for choosing ROI groups, single ROIs of given groups, and one ROI state of an
 * imageset. Each page fills its list from the store on a load call, passes on the list's signal
 * about checked items, and sends that state again whenever it is shown. The second page also keeps
 * its rows and their ticks outside the list, because its filter empties and rebuilds the list.
 * Store errors are printed and cost only the entries concerned, so a load always runs to its end.
 */
#include "gallery/RoisEditSteps.h"

#include "gallery/EventPump.h"
#include "gallery/SelectionPageParts.h"
#include "gallery/wxRoiGroupLists.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RowAccess.h"
#include "storage/StateRows.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxComboBox.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>
#include <memory>

namespace oxel_gui {

namespace {

// All three pages get the same fixed size, which addFilterEntry() also relies on through width().
QVBoxLayout* editPageLayout(QWidget* page)
{
    QVBoxLayout* layout = selectionPageLayout(page);
    page->setFixedSize(597, 450);
    return layout;
}

// Steps one and three: the imageset's name above the list.
QLabel* addImagesetRows(QWidget* page, QVBoxLayout* layout, const QString& caption, QWidget* list)
{
    QLabel* name = selectionPageNameLabel(page);
    layout->addStretch();
    layout->addSpacing(10);
    layout->addWidget(selectionPageCaption(QStringLiteral("From Imageset"), page));
    layout->addSpacing(5);
    layout->addWidget(name);
    layout->addSpacing(30);
    layout->addStretch();
    layout->addWidget(selectionPageCaption(caption, page));
    layout->addSpacing(5);
    layout->addWidget(selectionPageScroll(list, page, 300));
    layout->addSpacing(9);
    layout->addStretch();
    return name;
}

// The imageset's ROI groups in id order, hidden ones too (the caller owns
// them); its name on the label, none for an unknown key.
std::vector<RoiGroupRecord*> groupsOfImageset(const std::string& imagesetKey, QLabel* name)
{
    try {
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetByKey(imagesetKey));
        if (!imageset) {
            name->clear();
            return {};
        }
        name->setText(QString::fromStdString(imageset->name));
        return selectRoiGroupsOfImageset(imageset->id);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        // The name may already be on the label when the group query throws; clearing it keeps a
        // name from standing above an empty list.
        name->clear();
        return {};
    }
}

} // namespace

// ---------------------------------------------------------------------------

RoisEditStepOne::RoisEditStepOne(QWidget* parent) : QWidget(parent)
{
    QVBoxLayout* layout = editPageLayout(this);
    m_list = new wxRoiGroupExtractList();
    m_name = addImagesetRows(this, layout, QStringLiteral("Annotation Sets"), m_list);
    connect(m_list, &wxRoiGroupExtractList::anyCheckboxSelected, this, &RoisEditStepOne::anyRoiGroupSelected);
}

// The records come as raw pointers that this loop must delete. A group whose ROIs cannot be
// counted is still listed, with 0 as its count.
void RoisEditStepOne::loadImageset(const std::string& imagesetKey)
{
    m_list->clearItems();
    for (RoiGroupRecord* g : groupsOfImageset(imagesetKey, m_name)) {
        int rois = 0;
        try {
            rois = countRoisOfRoiGroup(g->id);
        } catch (const std::exception& e) {
            std::cout << e.what() << std::endl;
        }
        m_list->addItem(QString::fromStdString(g->name), g->id, rois, false);
        delete g;
    }
}

std::vector<int> RoisEditStepOne::checkedGroupIds() const
{
    return m_list->checkedIds();
}

void RoisEditStepOne::showEvent(QShowEvent* event)
{
    // Nothing on this page unticks the groups when it is hidden, so the second signal reports the
    // ticks that are really there after the reset signal.
    emit resetExtractionGroupCheckboxState(false);
    emit anyRoiGroupSelected(m_list->isAnyItemChecked());
    QWidget::showEvent(event);
}

void RoisEditStepOne::hideEvent(QHideEvent* event)
{
    emit stepOneHidden();
    QWidget::hideEvent(event);
}

// ---------------------------------------------------------------------------

RoisEditStepTwo::RoisEditStepTwo(QWidget* parent) : QWidget(parent)
{
    m_layout = editPageLayout(this);
    m_list = new wxRoiGroupExtractList();
    m_selectAll = new wxCheckBox(this, QString());
    m_selectAll->setIconSize(QSize(38, 38));
    m_filter = new wxComboBox(this, QSize(16, 16), QSize(24, 24));
    m_filter->setProperty("type", QStringLiteral("gallery_toolbar"));
    m_filter->setFixedSize(250, 38);
    m_filter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_filter->setCurrentIndex(-1);

    auto* tools = new QWidget(this);
    tools->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    auto* row = new QHBoxLayout(tools);
    row->setContentsMargins(10, 0, 28, 0);
    row->addWidget(m_selectAll);
    auto* label = new QLabel(QStringLiteral("Select all ROIs"), tools);
    label->setStyleSheet(QStringLiteral("color:rgb(255, 255, 255);"));
    label->setFont(selectionPageFont(9));
    row->addWidget(label);
    row->addStretch();
    row->addWidget(m_filter);

    m_layout->addStretch();
    m_layout->addWidget(selectionPageCaption(QStringLiteral("ROI List"), this));
    m_layout->addWidget(tools);
    m_layout->addSpacing(5);
    m_layout->addWidget(selectionPageScroll(m_list, this, 350));
    m_layout->addSpacing(9);
    m_layout->addStretch();

    connect(m_list, &wxRoiGroupExtractList::anyCheckboxSelected, this, &RoisEditStepTwo::anyRoiGroupSelected);
    // Sets the box from code when a filter or a new show changes what it should say. setChecked()
    // does not emit clicked, so this never runs selectAllRois().
    connect(this, &RoisEditStepTwo::resetGroupCheckboxState, m_selectAll,
            [this](bool select) { m_selectAll->setChecked(select); });
    // An entry's text may be elided; the filter uses the whole text it keeps.
    connect(m_filter, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        filterStates(index < 0 ? QString() : m_filter->itemData(index).toString());
    });
    connect(m_list, &wxRoiGroupExtractList::roiSelected, this, &RoisEditStepTwo::onRoiSelected);
    // clicked and not toggled: only a click by the user may change the ticks of the rows.
    connect(m_selectAll, &QAbstractButton::clicked, this, [this] { selectAllRois(m_selectAll->isChecked()); });
}

// Stores the whole text as the item's data beside the shortened one, as filterStates() compares
// against whole state texts.
void RoisEditStepTwo::addFilterEntry(const QString& text)
{
    const QString shown = QFontMetrics(m_filter->font()).elidedText(text, Qt::ElideRight, width());
    m_filter->addItem(shown, text);
}

void RoisEditStepTwo::loadRoiGroups(std::vector<int> groupIds, bool onlyShowAll)
{
    // Clearing and refilling the combo box changes its current index, which calls filterStates().
    // The flag makes those calls return at once while m_rows and m_selection are being built.
    m_loaded = false;
    m_list->clearItems();
    m_filter->clear();
    m_selection.clear();
    m_rows.clear();
    m_groupIds = groupIds;
    addFilterEntry(showAllStates());
    // The page stays disabled while pump() is called between the rows, until everything is loaded.
    setEnabled(false);
    EventPump pump;
    pump();
    for (int groupId : m_groupIds) {
        try {
            std::unique_ptr<RoiGroupRecord> group(selectRoiGroupById(groupId));
            if (!group)
                continue;
            const QString groupName = QString::fromStdString(group->name);
            int rois = 0;
            // Each ROI with the state of its last link, when that state exists.
            rowaccess::forEachRow(
                "SELECT r.id, r.name, s.name, s.id IS NOT NULL FROM rois r LEFT JOIN states s ON s.id = "
                "(SELECT l.state_id FROM roi_states l WHERE l.roi_id = r.id ORDER BY l.rowid DESC LIMIT 1) "
                "WHERE r.roi_group_id = ? ORDER BY r.id",
                {groupId}, [&](SQLite::Statement& st) {
                    Row row;
                    row.id = rowaccess::columnInt(st, 0);
                    row.name = groupName + QStringLiteral(": ") + QString::fromStdString(rowaccess::columnText(st, 1));
                    row.stateText = groupName;
                    // The fourth column tells a ROI without a state from one whose state has an
                    // empty name. Without a state the text is the group name alone.
                    if (rowaccess::columnInt(st, 3))
                        row.stateText += QStringLiteral(": ") + QString::fromStdString(rowaccess::columnText(st, 2));
                    m_rows.push_back(row);
                    ++rois;
                });
            // The list is filled after the query, so pump() is not called from inside the row
            // callback. The last rois entries of m_rows belong to this group: with 3 rows from
            // earlier groups and 2 new ones, the loop covers indexes 3 and 4.
            for (auto it = m_rows.end() - rois; it != m_rows.end(); ++it) {
                m_selection[it->id] = false;
                m_list->addItem(it->name, it->id, it->stateText, false);
                pump();
            }
            // A group without ROIs gets no filter entries, since they would match none of its
            // rows. With onlyShowAll the combo box keeps its single first entry.
            if (!onlyShowAll && rois > 0) {
                addFilterEntry(groupName);
                for (StateRecord* state : selectStatesOfRoiGroup(groupId)) {
                    addFilterEntry(groupName + QStringLiteral(": ") + QString::fromStdString(state->name));
                    delete state;
                    pump();
                }
            }
        } catch (const std::exception& e) {
            std::cout << e.what() << std::endl;
        }
        pump();
    }
    m_loaded = true;
    setEnabled(true);
}

// Copies the ticks of the rows now in the list to m_selection. Rows hidden by the filter are not
// in the list and keep their stored tick; an id without an entry is not added.
void RoisEditStepTwo::keepRowTicks()
{
    for (const auto& tick : m_list->checkStates()) {
        const auto entry = m_selection.find(tick.first);
        if (entry != m_selection.end())
            entry->second = tick.second;
    }
}

void RoisEditStepTwo::filterStates(QString filter)
{
    if (!m_loaded)
        return;
    setEnabled(false);
    // Must come before clearItems(), because the ticks are read from the rows that call removes.
    keepRowTicks();
    m_list->clearItems();
    bool allTicked = true;
    bool anyTicked = false;
    EventPump pump;
    for (const Row& row : m_rows) {
        // The match is by substring: "Cells" keeps rows with "Cells" and "Cells: Round", while
        // "Cells: Round" leaves out a plain "Cells". An empty filter, as sent for index -1, is
        // contained in every text and shows all rows.
        if (filter != showAllStates() && !row.stateText.contains(filter, Qt::CaseSensitive))
            continue;
        const auto entry = m_selection.find(row.id);
        const bool ticked = entry != m_selection.end() && entry->second;
        allTicked = allTicked && ticked;
        anyTicked = anyTicked || ticked;
        m_list->addItem(row.name, row.id, row.stateText, ticked);
        pump();
    }
    // allTicked is still true when no row matched, so anyTicked is needed to leave the box
    // unticked above an empty list.
    emit resetGroupCheckboxState(anyTicked && allTicked);
    setEnabled(true);
}

void RoisEditStepTwo::onRoiSelected(int roi_id, bool checked)
{
    const auto entry = m_selection.find(roi_id);
    if (entry != m_selection.end())
        entry->second = checked;
}

// Reaches only the rows the filter shows, as the list holds no others; keepRowTicks() then stores
// their new ticks.
void RoisEditStepTwo::selectAllRois(bool select)
{
    m_list->setAllItemsChecked(select);
    keepRowTicks();
    emit anyRoiGroupSelected(select);
}

// Answers from m_selection and not from the list, so ticked ROIs that the filter hides count too:
// with 4 and 9 ticked and only 9 shown, the result is 4 and 9.
std::vector<int> RoisEditStepTwo::selectedRoiIds() const
{
    std::vector<int> ids;
    for (const auto& entry : m_selection)  // a std::map: ascending ids
        if (entry.second)
            ids.push_back(entry.first);
    return ids;
}

void RoisEditStepTwo::showEvent(QShowEvent* event)
{
    // Unticks the select-all box only; the ticks of the rows stay and are reported by the next
    // signal.
    emit resetGroupCheckboxState(false);
    emit anyRoiGroupSelected(m_list->isAnyItemChecked());
    QWidget::showEvent(event);
    emit signalHideNotification();
    // Handles pending events such as repaints before returning. Mouse and key input is left in the
    // queue for later, so no click is handled in the middle of showing the page.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void RoisEditStepTwo::hideEvent(QHideEvent* event)
{
    emit stepTwoHidden();
    QWidget::hideEvent(event);
}

// ---------------------------------------------------------------------------

RoisEditStepThree::RoisEditStepThree(QWidget* parent) : QWidget(parent)
{
    QVBoxLayout* layout = editPageLayout(this);
    m_list = new wxRoiStateSelectionList();
    m_name = addImagesetRows(this, layout, QStringLiteral("ROI States"), m_list);
    connect(m_list, &wxRoiStateSelectionList::anyCheckboxSelected, this, &RoisEditStepThree::anyRoiGroupSelected);
}

// Lists one entry per state, under its group's name since states of different groups may share a
// name. If the states of a group cannot be read, the loop goes on with the next group.
void RoisEditStepThree::loadImageset(const std::string& imagesetKey)
{
    m_list->clearItems();
    for (RoiGroupRecord* g : groupsOfImageset(imagesetKey, m_name)) {
        try {
            for (StateRecord* state : selectStatesOfRoiGroup(g->id)) {
                m_list->addItem(QString::fromStdString(g->name) + QStringLiteral(": ")
                                    + QString::fromStdString(state->name),
                                state->id);
                delete state;
            }
        } catch (const std::exception& e) {
            std::cout << e.what() << std::endl;
        }
        // Stands after the try block so that the group is freed even when its state query throws.
        delete g;
    }
}

int RoisEditStepThree::selectedStateId() const
{
    return m_list->selectedId();
}

void RoisEditStepThree::showEvent(QShowEvent* event)
{
    emit resetExtractionGroupCheckboxState(false);
    emit anyRoiGroupSelected(m_list->isAnyItemChecked());
    QWidget::showEvent(event);
}

} // namespace oxel_gui
