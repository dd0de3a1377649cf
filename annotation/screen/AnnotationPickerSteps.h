#pragma once
#include "storage/Records.h"

#include <QWidget>

#include <functional>
#include <string>

// What the model and imageset picker steps last picked, and the latest
// prediction set of the training screen. Process-wide, GUI thread only.
extern std::string pickedModelKey;
extern std::string pickedModelName;
extern std::string pickedModelType;     // for example "anomaly_detection"
extern bool modelPickerForFineTuning;   // false: a pick is recorded above
extern ImagesetRecord pickedImageset;   // id 0 until an imageset was picked
extern std::string latestPredictionGroupKey;

namespace oxel_gui {

// The model and imageset picker pages belong to the models screen, which is
// built on top of the annotation screen; the program hands in factories that
// make them, and the screen builds its import wizards from what they answer.
// A page emits setNextButtonEnabled(bool); the model page may also emit
// signalDisplayNotification(QString, bool, int, QString),
// signalDisplayNotificationWithPercentage(QString, QString, float, int) and
// lockParentWidget(bool). Both must record their pick in the values above.
// Without a factory a plain list page stands in: local imagesets, and the
// models of the server lists read at login.
using PickerPageFactory = std::function<QWidget*(QWidget* parent)>;
struct AnnotationPickerPages
{
    PickerPageFactory modelStep;
    PickerPageFactory imagesetStep;
};
QWidget* makeModelPickerPage(const AnnotationPickerPages& pages, QWidget* parent);
QWidget* makeImagesetPickerPage(const AnnotationPickerPages& pages, QWidget* parent);

} // namespace oxel_gui
