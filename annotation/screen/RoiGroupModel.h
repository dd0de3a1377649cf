#pragma once
#include "storage/Records.h"

#include "annotation/screen/PanelTreeModel.h"

#include <memory>
#include <string>
#include <vector>

namespace oxel_gui {

// The STATES panel: the components of the imageset (hide flag not set,
// ascending id) as top-level rows and their states under them. It creates,
// renames, recolours and deletes components and states in local.db. It
// answers no display text; the delegates draw every cell from the roles.
// Columns: 0 name, 1 colour, 2 buttons. Item ids as in the ROI LIST model.
class RoiGroupModel : public PanelTreeModel
{
    Q_OBJECT
public:
    enum Roles {
        KeyRole = Qt::UserRole,  // 256: key of the component or state
        ColorRole,               // 257: colour text, column 1 only
        ComponentIdRole,         // 258: component rows
        StateIdRole,             // 259: state rows
        NameRole                 // 260
    };

    explicit RoiGroupModel(QObject* parent = nullptr);
    ~RoiGroupModel() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Creates one state (named from setNewStateName) at the end of the
    // component `parent`; false when nothing was created.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    // Deletes the state in `row` under `parent` with its ROI links.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Loads the imageset's components and states (model reset); a null
    // record does nothing.
    void setImageset(const ImagesetRecord* imageset);
    void setImageset(const ImagesetRecord& imageset);

    // Creates a component with a unique name and the next palette colour,
    // appended as the last top-level row. The model keeps the record; null
    // without an imageset or when the insert failed.
    RoiGroupRecord* addComponent(const std::string& name);
    RoiGroupRecord* appendComponent(const std::string& name) { return addComponent(name); }
    // Drops the component row (after it left local.db).
    void removeComponentRow(const QModelIndex& index) { removeComponent(index); }

    void setNewStateName(const std::string& name);
    const std::string& newStateName() const { return m_newStateName; }
    bool isComponentNameFree(const std::string& name) const;
    bool isStateNameFree(const std::string& name, const std::string& componentKey) const;

protected:
    int childCount(const RoiGroupRecord& component) const override;
    bool isChildListed(const RoiGroupRecord& component, int row) const override;
    void loadChildren(const RoiGroupRecord& component) override;
    void forgetChildren(const std::string& componentKey) override { m_states.erase(componentKey); }
    void forgetAllChildren() override { m_states.clear(); }

private:
    using StateList = ChildRows<StateRecord>::List;

    ChildRows<StateRecord> m_states;
    std::string m_newStateName = "State";
};

} // namespace oxel_gui
