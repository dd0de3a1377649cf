#pragma once
#include <QObject>
#include <QString>

namespace oxel_train_gui {

// What the parts of the annotation screen tell the main window: busy and
// result notices, progress, and the screen lock. The screen passes every
// signal on as its own signal of the same name.
class AnnotationNotices : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void notify(const QString& text, bool showProgress, int duration)
    {
        emit signalDisplayNotification(text, showProgress, duration, QString());
    }
    void progress(const QString& status, float percentage)
    {
        emit signalDisplayNotificationWithPercentage(status, QString(), percentage, 2);
    }
    void hide() { emit signalHideNotification(); }
    void lock(bool state) { emit signalRequestLockScreen(state); }

signals:
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);
    void signalHideNotification();
    void signalRequestLockScreen(bool state);
};

} // namespace oxel_train_gui
