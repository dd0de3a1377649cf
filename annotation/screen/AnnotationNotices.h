#pragma once
#include "shell/ScreenNotices.h"

#include <QObject>
#include <QString>

namespace oxel_train_gui {

// What the parts of the annotation screen tell the main window: busy and
// result notices, progress, and the screen lock. The screen passes every
// signal on as its own signal of the same name.
class AnnotationNotices : public ScreenNotices
{
    Q_OBJECT
public:
    using ScreenNotices::ScreenNotices;

    void notify(const QString& text, bool showProgress, int duration)
    {
        emit signalDisplayNotification(text, showProgress, duration, QString());
    }
    void progress(const QString& status, float percentage)
    {
        emit signalDisplayNotificationWithPercentage(status, QString(), percentage, 2);
    }
};

} // namespace oxel_train_gui
