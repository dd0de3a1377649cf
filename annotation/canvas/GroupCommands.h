#pragma once
#include "annotation/canvas/CommandRows.h"
#include "annotation/canvas/HeldItem.h"
#include "storage/Records.h"

#include <QList>
#include <QPointer>
#include <QUndoCommand>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace oxel_gui {

class GraphicsScene;

// Undo commands of the STATES panel: components (roi_groups rows) and their
// states. The caller has made the change when it pushes; the first redo only
// records what undo needs. Rows that come back keep their key and get a new
// id, so everything is found again by key. Each step writes as one unit; one
// that cannot be written changes nothing, says so and leaves the undo
// history.

// A component the new-annotation-set wizard has created.
class AddGroupCommand : public QUndoCommand
{
public:
    explicit AddGroupCommand(std::string groupKey, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    void freeSaved();

    std::vector<std::unique_ptr<StateRecord>> m_states;
    std::vector<std::unique_ptr<SavedRoiRows>> m_rois;  // with geometry and state link
    std::string m_groupKey;
    std::unique_ptr<RoiGroupRecord> m_group;
    bool firstRedoPending = true;
};

// A component the user deletes; after the push the screen takes its shapes
// out of the scene and deletes its rows.
class DeleteGroupCommand : public QUndoCommand
{
public:
    DeleteGroupCommand(GraphicsScene* scene, std::string groupKey, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    void freeSaved();

    QPointer<GraphicsScene> m_scene;
    QList<HeldItem> m_items;  // the shapes of the scene when last done
    std::vector<std::unique_ptr<StateRecord>> m_states;
    std::vector<std::unique_ptr<SavedRoiRows>> m_rois;  // with geometry and state link
    std::string m_groupKey;
    std::unique_ptr<RoiGroupRecord> m_group;
    bool firstRedoPending = true;
};

// A state added under a component.
class AddStateCommand : public QUndoCommand
{
public:
    explicit AddStateCommand(std::string stateKey, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    std::string m_stateKey;
    std::unique_ptr<StateRecord> m_state;
    bool firstRedoPending = true;
};

// A state about to be deleted; after the push the screen's worker deletes
// the ROIs that carry it. The first redo saves those ROIs with their
// geometry, so undo brings them back with their links.
class DeleteStateCommand : public QUndoCommand
{
public:
    explicit DeleteStateCommand(std::string stateKey, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    void save();

    std::unique_ptr<StateRecord> m_state;
    std::vector<RoiStateRecord> m_links;
    std::vector<std::unique_ptr<SavedRoiRows>> m_rois;  // the ROIs behind the links
    std::string m_stateKey;
    bool firstRedoPending = true;
};

// A change of one text field of a row found by key: the first redo skips
// (the caller has written the new text), undo and later redos write the
// old or new text again.
class FieldTextCommand : public QUndoCommand
{
public:
    void undo() override;
    void redo() override;

protected:
    FieldTextCommand(std::string newText, std::string oldText, QUndoCommand* parent);
    // Writes the text; false when the row could not be written.
    virtual bool apply(const std::string& text) = 0;

private:
    void run(const std::string& text, bool undo);

    std::string m_oldText;
    std::string m_newText;
    bool firstRedoPending = true;
};

class GroupRenameCommand : public FieldTextCommand
{
public:
    GroupRenameCommand(std::string groupKey, std::string newName, std::string oldName,
                       QUndoCommand* parent = nullptr);

private:
    bool apply(const std::string& name) override;

    std::string m_groupKey;
};

class StateRenameCommand : public FieldTextCommand
{
public:
    StateRenameCommand(std::string stateKey, std::string newName, std::string oldName,
                       QUndoCommand* parent = nullptr);

private:
    bool apply(const std::string& name) override;

    std::string m_stateKey;
};

// Colours are texts as stored in state_color.
class StateColorCommand : public FieldTextCommand
{
public:
    StateColorCommand(std::string stateKey, std::string newColor, std::string oldColor,
                      QUndoCommand* parent = nullptr);

private:
    bool apply(const std::string& color) override;

    std::string m_stateKey;
};

} // namespace oxel_gui
