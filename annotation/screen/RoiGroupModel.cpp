/*
 * Keeps an imageset's components and their states in memory as a two-level tree and saves edits to
 * storage. setImageset has to come first, since without an imageset reads return nothing and edits
 * are refused. The component rows come from PanelTreeModel, while the states lie in m_states under
 * their component's key. Edits follow one order: write to storage, change the memory, announce to
 * the views; a failed write leaves the rows as they were.
 */
#include "annotation/screen/RoiGroupModel.h"

#include "annotation/screen/RoiListModel.h"
#include "core/ColorPalette.h"
#include "storage/RoiGroupRows.h"
#include "storage/StateRows.h"
#include "storage/RowAccess.h"
#include "widgets/PlainToolTip.h"

#include <algorithm>
#include <exception>
#include <iostream>

namespace oxel_gui {

namespace {

using rowaccess::owned;

std::string nextPaletteColorName()
{
    // QColor::name() gives text of the form #rrggbb, which is what a new component or state stores
    // as its colour.
    return sharedColorPalette().nextColor().name().toStdString();
}

} // namespace

RoiGroupModel::RoiGroupModel(QObject* parent) : PanelTreeModel(parent) {}

RoiGroupModel::~RoiGroupModel() = default;

int RoiGroupModel::childCount(const RoiGroupRecord& component) const
{
    const StateList* states = m_states.of(component.key);
    return states ? static_cast<int>(states->size()) : 0;
}

bool RoiGroupModel::isChildListed(const RoiGroupRecord& component, int row) const
{
    // A state with an empty key is not listed, as its key is what later finds it in storage.
    const StateRecord* state = m_states.at(component.key, row);
    return state && !state->key.empty();
}

void RoiGroupModel::loadChildren(const RoiGroupRecord& component)
{
    // Replaces the earlier list and destroys its records, so StateRecord pointers taken before are
    // dead. The entry is created even for a component without states, which isStateNameFree relies
    // on.
    m_states[component.key] = owned(selectStatesOfRoiGroup(component.id));
}

QVariant RoiGroupModel::data(const QModelIndex& index, int role) const
{
    if (!m_imageset || !index.isValid())
        return QVariant();
    const int column = index.column();
    // The item id tells the two levels apart: component rows are answered here, state rows below.
    if (panelids::isComponentId(index.internalId())) {
        const RoiGroupRecord* component = componentAt(index.row());
        if (!component)
            return QVariant();
        switch (role) {
        case Qt::ToolTipRole:
            return column == 0 ? QVariant(oxel_gui::plainToolTip(QString::fromStdString(component->name))) : QVariant();
        case KeyRole:
            return QString::fromStdString(component->key);
        case ColorRole:
            return column == 1 ? QVariant(QString::fromStdString(component->parent_color))
                               : QVariant();
        case ComponentIdRole:
            return component->id;
        case NameRole:
            return QString::fromStdString(component->name);
        default:
            return QVariant();
        }
    }
    const StateRecord* state = childAt(m_states, index);
    if (!state)
        return QVariant();
    switch (role) {
    case Qt::ToolTipRole:
        return column == 0 ? QVariant(oxel_gui::plainToolTip(QString::fromStdString(state->name))) : QVariant();
    case KeyRole:
        return QString::fromStdString(state->key);
    case ColorRole:
        return column == 1 ? QVariant(QString::fromStdString(state->state_color)) : QVariant();
    case StateIdRole:
        return state->id;
    case NameRole:
        return QString::fromStdString(state->name);
    default:
        return QVariant();
    }
}

bool RoiGroupModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_imageset || !index.isValid())
        return false;
    // Colour may be set only through column 1, matching data(); a name may be set through any
    // column.
    if (role == ColorRole && index.column() != 1)
        return false;
    if (role != ColorRole && role != NameRole)
        return false;

    if (panelids::isComponentId(index.internalId())) {
        RoiGroupRecord* component = componentAt(index.row());
        if (!component)
            return false;
        // The edit goes into a copy, so a refused update leaves the shown record untouched.
        RoiGroupRecord changed = *component;
        if (role == ColorRole) {
            changed.parent_color = value.toString().toStdString();
        } else {
            const std::string base = value.toString().toStdString();
            std::string name = base;
            // The number is added to the base name and not to the previous try: with "Scratch" and
            // "Scratch2" taken, "Scratch" becomes "Scratch3".
            for (int n = 2; !isComponentNameFree(name); ++n)
                name = base + std::to_string(n);
            changed.name = name;
        }
        // Stored first: the panel never shows what local.db did not take.
        if (updateRoiGroup(&changed) <= 0)
            return false;
        *component = changed;
        emit dataChanged(index, index, {role});
        return true;
    }

    StateRecord* state = childAt(m_states, index);
    if (!state)
        return false;
    // The state's item id carries the row of its component, whose key selects the siblings to
    // compare names with.
    const std::string componentKey = componentAt(panelids::parentRowOf(index.internalId()))->key;
    StateRecord changed = *state;
    if (role == ColorRole) {
        changed.state_color = value.toString().toStdString();
    } else {
        const std::string base = value.toString().toStdString();
        std::string name = base;
        // States count from 1, unlike components: a taken "Scratch" becomes "Scratch1". The same
        // name may occur in another component.
        for (int n = 1; !isStateNameFree(name, componentKey); ++n)
            name = base + std::to_string(n);
        changed.name = name;
    }
    if (updateState(&changed) <= 0)
        return false;
    *state = changed;
    emit dataChanged(index, index, {role});
    return true;
}

bool RoiGroupModel::insertRows(int row, int, const QModelIndex& parent)
{
    if (!m_imageset || !parent.isValid() || !panelids::isComponentId(parent.internalId()))
        return false;
    RoiGroupRecord* component = componentAt(parent.row());
    if (!component)
        return false;
    StateList& states = m_states[component->key];
    const int size = static_cast<int>(states.size());
    // Checked before anything is stored, so a full component gets no database row that the tree
    // could not show.
    if (size >= panelids::maxChildRows()) {
        std::cout << "States: no room for another state in component " << component->name
                  << std::endl;
        return false;
    }

    const std::string color = nextPaletteColorName();
    std::string name = m_newStateName;
    // The plain name is used if it is free; otherwise row only sets where the numbering starts.
    // With row 2 and "State" taken, the first try is "State3", then "State4".
    for (int n = row + 1; !isStateNameFree(name, component->key); ++n)
        name = m_newStateName + std::to_string(n);

    // Created first, announced only when it exists: a failed insert leaves
    // the rows as they were.
    std::unique_ptr<StateRecord> state;
    try {
        state = owned(insertState(component->id, name, color));
    } catch (const std::exception& e) {
        printFailure(e.what());
    }
    // After an exception state is still null and ends here too. A record without a key could be
    // neither listed nor deleted later.
    if (!state || state->id <= 0 || state->key.empty())
        return false;

    // Always appended: the new state is the component's last row.
    beginInsertRows(parent, size, size);
    states.push_back(std::move(state));
    endInsertRows();
    return true;
}

bool RoiGroupModel::removeRows(int row, int, const QModelIndex& parent)
{
    if (!m_imageset || !parent.isValid() || !panelids::isComponentId(parent.internalId()))
        return false;
    RoiGroupRecord* component = componentAt(parent.row());
    if (!component)
        return false;
    StateList& states = m_states[component->key];
    if (row < 0 || row >= static_cast<int>(states.size()))
        return false;

    const std::string key = states[static_cast<size_t>(row)]->key;
    try {
        // A false result from deleteStateRow does not decide alone: the key is read again, and
        // only a state that is still stored stops the removal.
        const auto stored = owned(selectStateByKey(key));
        // Links and row go as one unit; a state already gone only leaves the list.
        if (stored && !deleteStateRow(stored.get()) && owned(selectStateByKey(key))) {
            std::cout << "States: could not delete state " << key << std::endl;
            return false;
        }
    } catch (const std::exception& e) {
        printFailure(e.what());
        return false;
    }

    // Qt requires this call before the data changes, since views may still ask for the old rows
    // during it. The erase then destroys the record.
    beginRemoveRows(parent, row, row);
    states.erase(states.begin() + row);
    endRemoveRows();
    // Qt moves the later siblings' persistent indexes through index(), so
    // their ids follow their new positions without more announcements.
    return true;
}

Qt::ItemFlags RoiGroupModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without ItemIsEditable the view's edit triggers open no editor; persistent editors do not
    // depend on that flag.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void RoiGroupModel::setImageset(const ImagesetRecord* imageset)
{
    if (!imageset)
        return;
    // The reset invalidates all indexes held by views. The record is copied, so the caller's need
    // not outlive the call, and it is in place before loadComponents runs.
    beginResetModel();
    m_imageset = *imageset;
    loadComponents();
    endResetModel();
}

void RoiGroupModel::setImageset(const ImagesetRecord& imageset)
{
    setImageset(&imageset);
}

RoiGroupRecord* RoiGroupModel::addComponent(const std::string& name)
{
    if (!m_imageset)
        return nullptr;
    const int count = static_cast<int>(m_components.size());
    // As with states, the limit is tested before storage is touched.
    if (count >= panelids::kMaxTopRows)
        return nullptr;

    std::string unique = name;
    for (int n = 2; !isComponentNameFree(unique); ++n)
        unique = name + std::to_string(n);
    const std::string color = nextPaletteColorName();

    auto component = owned(addRoiGroup(m_imageset->id, unique, color, false, false));
    if (!component)
        return nullptr;

    beginInsertRows(QModelIndex(), count, count);
    // Moving the unique_ptr does not move the record, so this pointer stays good for as long as
    // m_components keeps the component.
    RoiGroupRecord* added = component.get();
    // The empty list is entered before the row is announced, so the first insertRows and the name
    // check find an entry for this key.
    m_states[added->key] = StateList();
    m_components.push_back(std::move(component));
    endInsertRows();
    return added;
}

void RoiGroupModel::setNewStateName(const std::string& name)
{
    m_newStateName = name;
}

bool RoiGroupModel::isComponentNameFree(const std::string& name) const
{
    // The comparison is exact, so "scratch" and "Scratch" count as different names. Only
    // components loaded in the model are compared.
    return std::none_of(m_components.begin(), m_components.end(),
                        [&](const auto& c) { return c->name == name; });
}

bool RoiGroupModel::isStateNameFree(const std::string& name, const std::string& componentKey) const
{
    const StateList* states = m_states.of(componentKey);
    // With no list for the key no name counts as free, and a numbering loop would never find one
    // to stop at. Callers must therefore have the entry in place, as insertRows does through
    // m_states[component->key].
    if (!states)
        return false;
    return std::none_of(states->begin(), states->end(),
                        [&](const auto& s) { return s->name == name; });
}
} // namespace oxel_gui
