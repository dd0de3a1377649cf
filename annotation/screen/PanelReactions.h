#pragma once
#include <QModelIndex>
#include <QObject>
#include <QString>

#include <string>

namespace oxel_train_gui {

struct AnnotationParts;

// What the STATES and ROI LIST panels' delegates start on the canvas and the
// undo stack: a ROI's new state colour, the eyes of ROIs and components,
// state colours, new and deleted states, and renames.
class PanelReactions : public QObject
{
    Q_OBJECT
public:
    PanelReactions(const AnnotationParts& parts, QObject* parent);

    void onRoiColorChanged(QString roi_key, QString color, int oldGroup, int oldState);
    void onRoiVisibilityChanged(QString roi_key);
    void onRoiGroupVisibilityChanged(QString group_key, bool isVisible);
    // A component colour changes no shape and is not undoable.
    void onRoiGroupColorChanged(QString group_key, QString new_color, QString old_color, int group_id);
    void onRoiStateColorChanged(QString state_key, QString new_color, QString old_color, int state_id);
    // Pushes the state's deletion and hands its ROIs to the worker under
    // the screen lock; the job's completion unlocks.
    void onRoiStateAboutToBeDeleted(QModelIndex parent, std::string state_key, int row);
    // Creates the state as the component's last row; its key, "" on failure.
    std::string onNewRoiStateAdded(QModelIndex parent, QString stateName, bool createUndoCommand);

    // Closes the eye of every listed component that the user hid before.
    void reapplyHiddenComponents();
    // Show Annotations follows whether any shape is visible.
    void syncShowAnnotationsSwitch();

private:
    const AnnotationParts& m_parts;
};

} // namespace oxel_train_gui
