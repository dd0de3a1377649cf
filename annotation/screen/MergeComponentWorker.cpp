#include "annotation/screen/MergeComponentWorker.h"

#include "storage/ChangeFailures.h"
#include "storage/Database.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "storage/StateRows.h"

#include <QMetaType>

#include <iostream>
#include <memory>
#include <stdexcept>

namespace oxel_train_gui {

namespace {

using rowaccess::owned;
using rowaccess::runChecked;

// A request the worker will not carry out; nothing has been changed yet
// when it is thrown, and the scope rolls back what has.
struct Refused : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

QList<int> distinct(const QList<int>& ids)
{
    QList<int> out;
    for (int id : ids)
        if (!out.contains(id))
            out.push_back(id);
    return out;
}

// Points the ROI's link at the state. OR REPLACE: a ROI that already holds
// a link to that state keeps one link instead of failing the whole merge on
// the unique (roi_id, state_id) pair.
void relinkRoi(int roiId, int stateId)
{
    runChecked("UPDATE OR REPLACE roi_states SET state_id = ? WHERE roi_id = ?", {stateId, roiId});
}

void moveRoiToComponent(int roiId, int componentId)
{
    runChecked("UPDATE rois SET roi_group_id = ? WHERE id = ?", {componentId, roiId});
}

// Runs body as one transaction holding the store's lock; "" after a commit,
// else the reason (everything rolled back).
template <class Body>
QString runMerge(Body&& body)
{
    try {
        rowaccess::AtomicScope scope;
        body();
        scope.release();
        return QString();
    } catch (const Refused& e) {
        return QString::fromUtf8(e.what());
    } catch (const SQLite::Exception& e) {
        std::cout << e.what() << std::endl;
        // A full disk is told as such, not in SQLite's words alone.
        const QString cause = changeFailureText(e);
        return cause.isEmpty() ? QString::fromUtf8(e.what()) : cause;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

MergeComponentWorker::MergeComponentWorker(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<QList<int>>("QList<int>");
}

QString MergeComponentWorker::mergeComponents(const QList<int>& sourceComponentIds, int imagesetId,
                                              int targetComponentId)
{
    const QList<int> sources = distinct(sourceComponentIds);
    return runMerge([&] {
        if (sources.isEmpty())
            throw Refused("No annotation set to merge");
        if (sources.contains(targetComponentId))
            throw Refused("The merge output cannot be one of its sources");
        auto target = owned(selectRoiGroupById(targetComponentId));
        if (!target || target->imageset_id != imagesetId)
            throw Refused("The merge output no longer exists");
        std::vector<std::unique_ptr<RoiGroupRecord>> sourceGroups;
        for (int id : sources) {
            auto group = owned(selectRoiGroupById(id));
            if (!group || group->imageset_id != imagesetId)
                throw Refused("An annotation set to merge no longer exists");
            sourceGroups.push_back(std::move(group));
        }

        for (const auto& source : sourceGroups) {
            for (const auto& state : owned(selectStatesOfRoiGroup(source->id))) {
                // Read anew: a state moved over a moment ago is a namesake now.
                std::unique_ptr<StateRecord> namesake;
                for (auto& candidate : owned(selectStatesOfRoiGroup(target->id))) {
                    if (candidate->name == state->name) {
                        namesake = std::move(candidate);
                        break;
                    }
                }
                for (const auto& link : owned(selectRoiStatesOfState(state->id))) {
                    if (namesake)
                        relinkRoi(link->roi_id, namesake->id);
                    moveRoiToComponent(link->roi_id, target->id);
                }
                if (namesake) {
                    if (state->id > 0)
                        runChecked("DELETE FROM roi_states WHERE state_id = ?", {state->id});
                } else {
                    runChecked("UPDATE states SET group_id = ? WHERE id = ?", {target->id, state->id});
                }
            }
        }
        // What is left in a source (ROIs without a state link, merged
        // states) goes with it.
        for (const auto& source : sourceGroups) {
            cascade::deleteRoisOfRoiGroup(source->id);
            cascade::deleteStatesOfRoiGroup(source->id);
            runChecked("DELETE FROM roi_groups WHERE id = ?", {source->id});
        }
    });
}

QString MergeComponentWorker::mergeStates(const QList<int>& sourceStateIds, int targetStateId)
{
    const QList<int> sources = distinct(sourceStateIds);
    return runMerge([&] {
        if (sources.isEmpty())
            throw Refused("No state to merge");
        if (sources.contains(targetStateId))
            throw Refused("The merge output cannot be one of its sources");
        auto target = owned(selectStateById(targetStateId));
        if (!target)
            throw Refused("The merge output no longer exists");
        std::vector<std::unique_ptr<StateRecord>> sourceStates;
        for (int id : sources) {
            auto state = owned(selectStateById(id));
            if (!state)
                throw Refused("A state to merge no longer exists");
            sourceStates.push_back(std::move(state));
        }

        for (const auto& state : sourceStates) {
            for (const auto& link : owned(selectRoiStatesOfState(state->id))) {
                relinkRoi(link->roi_id, target->id);
                moveRoiToComponent(link->roi_id, target->group_id);
            }
        }
        for (const auto& state : sourceStates) {
            cascade::deleteRoiStatesOfState(state->id);
            runChecked("DELETE FROM states WHERE id = ?", {state->id});
        }
    });
}

void MergeComponentWorker::onStartMerge(QList<int> idComponenetsToBeMerged, int imagesetId,
                                        int idFinalFolder)
{
    emit signalRequestLockScreen(true);
    emit signalDisplayNotification(QStringLiteral("Merging Components"), true, -1, QString());
    finish(mergeComponents(idComponenetsToBeMerged, imagesetId, idFinalFolder));
}

void MergeComponentWorker::onStartMergeStates(QList<int> idStatesToBeMerged, int idFinalState)
{
    emit signalRequestLockScreen(true);
    emit signalDisplayNotification(QStringLiteral("Merging States"), true, -1, QString());
    finish(mergeStates(idStatesToBeMerged, idFinalState));
}

void MergeComponentWorker::finish(const QString& failure)
{
    if (failure.isEmpty()) {
        // The screen answers with "Merge is successful", the unlock and a reload.
        emit signalMergeIsDone();
        return;
    }
    // The screen only unlocks on success, so a failed job releases the lock
    // here and replaces the progress notification.
    emit signalDisplayNotification(QStringLiteral("Merge failed"), false, 3000, failure);
    emit signalRequestLockScreen(false);
    emit signalMergeFailed(failure);
}

} // namespace oxel_train_gui
