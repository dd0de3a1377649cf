#pragma once
#include "storage/Records.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>

namespace oxel_gui {
class IShape;
}

namespace oxel_train_gui {

struct AnnotationParts;

// What the user does with annotation sets from the STATES panel and the
// state picker: create a set with its states, give a shape a state of a new
// set, delete a set with all its ROIs (and the completions of the worker
// jobs that delete ROIs), and the whole-image ROI notices. GenAI imagesets
// refuse these changes.
class AnnotationSetActions : public QObject
{
    Q_OBJECT
public:
    AnnotationSetActions(const AnnotationParts& parts, QObject* parent);

    bool isGenAIImageset() const;

    void onAddAnnotationSetClicked();
    void onNewAnnotationSetFinished();
    void onAddStateForShape(oxel_gui::IShape* item);
    void onDeleteAnnotationSetClicked();
    void onUpdateRoiList();

    void onRemoveComponentRoisCompleted();
    void onRemoveComponentRoisFailed(QString message);
    void onRemoveStateRoisCompleted(std::string component_key, std::string state_key, int row);
    void onRemoveStateRoisFailed(QString message);

    void onWholeImageRoiSet(bool state);
    void slotWholeroiDeleted();

    // The set and first state the last new-set wizard created.
    const RoiGroupRecord* pendingComponent() const { return pendingNewComponent.get(); }
    const std::string& pendingStateKey() const { return pendingNewStateKey; }

private:
    void deleteAnnotationSet(const std::string& key);

    const AnnotationParts& m_parts;
    std::unique_ptr<RoiGroupRecord> pendingNewComponent;
    std::string pendingNewStateKey;
    std::string removingComponentKey;  // the component the worker is deleting
};

} // namespace oxel_train_gui
