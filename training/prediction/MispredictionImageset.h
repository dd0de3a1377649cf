#pragma once
#include <QString>

#include <string>
#include <vector>

namespace oxel_train_gui {

// Answers of saveMispredictionsAsImageset.
enum MispredictionSaveResult : int {
    MispredictionsSaved = 1,
    // The evaluation table lists no image.
    MispredictionsTableEmpty = -1,
    // None of the listed images belongs to the training imageset any more.
    MispredictionsOutdated = -2,
    // No active session, or the imageset could not be made.
    MispredictionsNotSaved = -3,
    // The images could not be copied; the new imageset is removed again.
    MispredictionsCopyFailed = -4,
};

// Copies the listed images of the training imageset (by their own keys, as
// the evaluation table rows hold them) with all their annotations into a new
// imageset "<training name>_eval" (numbered when taken) of the active
// session. Nothing is created when none of them can be copied.
int saveMispredictionsAsImageset(const std::vector<std::string>& imageKeys, const std::string& trainingImagesetKey);

struct MispredictionNotice
{
    QString text;  // empty: only hide the notification
    int duration = 0;
};
MispredictionNotice mispredictionNotice(int result);

} // namespace oxel_train_gui
