/*
 * Copies wrongly predicted images of a training imageset into a new imageset and turns the outcome
 * into a notice for the user. The image keys are resolved to row ids first, then the imageset is
 * created, the images copied, the copied rows adjusted and the missing states added. Failures
 * before the creation leave nothing behind, and a failed copy or adjustment removes the new
 * imageset again.
 */
#include "training/prediction/MispredictionImageset.h"

#include "core/LoginState.h"
#include "datasets/formats/ActiveSession.h"
#include "datasets/formats/DatasetFormat.h"
#include "gallery/GalleryStore.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RowAccess.h"
#include "storage/StateRows.h"

#include <QDebug>

#include <algorithm>
#include <exception>

using rowaccess::owned;

namespace oxel_train_gui {

namespace {

// Copied images go to the training set; copied ROIs are unlocked and owned
// by the signed-in user unless nobody owned the source.
std::vector<BoundStatement> copiedRowFixes(int imagesetId)
{
    // The values are bound in the order of the question marks, so the user key comes before the
    // imageset id. ifnull makes a NULL owner count like an empty one, and both stay as they are.
    return {
        {"UPDATE images SET assign_type = 1 WHERE imageset_id = ?", {imagesetId}},
        {"UPDATE rois SET is_locked = 0, user_key = CASE WHEN ifnull(user_key, '') = '' THEN user_key ELSE ? END "
         "WHERE image_id IN (SELECT id FROM images WHERE imageset_id = ?)",
         {rowUserKey(), imagesetId}},
    };
}

// Every state of a source component is offered in its copy, also those
// that label none of the copied ROIs.
void copyUnusedStates(int sourceImagesetId, int targetImagesetId)
{
    const auto sources = owned(selectRoiGroupsOfImageset(sourceImagesetId));
    for (const auto& target : owned(selectRoiGroupsOfImageset(targetImagesetId)))
        for (const auto& source : sources) {
            // The copied groups have ids of their own, so the name is what links a copy to its
            // source.
            if (source->name != target->name)
                continue;
            // States that came along with the ROIs already exist in the copy; checking by name
            // first avoids adding them twice.
            for (const auto& state : owned(selectStatesOfRoiGroup(source->id)))
                if (!owned(stateByNameAndGroup(state->name, target->id)))
                    owned(insertState(target->id, state->name, state->state_color));
        }
}

} // namespace

int saveMispredictionsAsImageset(const std::vector<std::string>& imageKeys, const std::string& trainingImagesetKey)
{
    if (imageKeys.empty())
        return MispredictionsTableEmpty;
    const ActiveSession session = activeSession();
    if (session.key.empty())
        return MispredictionsNotSaved;

    // Stays null when the key matches no imageset. No ids are collected then, and the result is
    // MispredictionsOutdated.
    std::unique_ptr<ImagesetRecord> training;
    QVector<int> imageIds;
    try {
        training = owned(selectImagesetByKey(trainingImagesetKey));
        if (training)
            for (const std::string& key : imageKeys) {
                auto image = owned(imageByKey(key));
                // Drops keys without an image, images that now belong to another imageset, and
                // repeated ones, so an image listed twice is copied once.
                if (image && image->imageset_id == training->id && !imageIds.contains(image->id))
                    imageIds << image->id;
            }
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
        return MispredictionsNotSaved;
    }
    // Checked before the imageset is made, so a stale evaluation leaves no
    // empty imageset behind.
    if (imageIds.isEmpty())
        return MispredictionsOutdated;

    // training cannot be null here, since ids are collected only after it was found. A training
    // set "cells" asks for a unique name based on "cells_eval".
    const std::string name = ImportExport::uniqueImagesetName(training->name + "_eval");
    auto target = owned(insertImageset(name, session.key));
    if (!target || target->id <= 0)
        return MispredictionsNotSaved;
    const CopyReport copied = moveImagesToImageset(imageIds, target->id, {}, false);
    // The row changes run only after a successful copy. If either step fails, the new imageset is
    // deleted so that no partial copy remains.
    if (!copied.ok || !runInOneTransaction(copiedRowFixes(target->id))) {
        deleteImagesetById(target->id);
        return MispredictionsCopyFailed;
    }
    // The images are already in place, so a failure here is logged and the result still counts as
    // saved.
    try {
        copyUnusedStates(training->id, target->id);
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
    }
    return MispredictionsSaved;
}

// Results without a case, MispredictionsNotSaved among them, give an empty notice.
MispredictionNotice mispredictionNotice(int result)
{
    switch (result) {
    case MispredictionsSaved: return {QStringLiteral("A new imageset is saved"), 1000};
    case MispredictionsTableEmpty: return {QStringLiteral("Evaluation imageset is empty"), 1000};
    case MispredictionsOutdated:
        return {QStringLiteral("Evaluation dataset is out dated. Rerun the training to activate imageset saving"), 1000};
    case MispredictionsCopyFailed: return {QStringLiteral("The images could not be copied"), 3000};
    default: return {};
    }
}

} // namespace oxel_train_gui
