#pragma once
#include <QObject>
#include <QString>

namespace oxel_train_gui {

class ShellScreen;

// What the parts of a side-bar screen tell the main window: notices, the
// lock, the status bar and the go-to moves. The screen passes each signal on
// as its own signal of the same name (relayTo), so the main window's wiring
// sees the screen alone. A screen's own notices add the signals only it has.
class ScreenNotices : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void lock(bool state) { emit signalRequestLockScreen(state); }
    void hide() { emit signalHideNotification(); }

    // Connects every signal here to screen's signal of the same name.
    void relayTo(ShellScreen* screen);

signals:
    void signalRequestLockScreen(bool state);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);
    void signalHideNotification();
    void signalUpdateStatusbarPercentage(float perc, QString suffix);
    void signalSetStatusbarLoadingMode(bool on, QString suffix);
    void signalGoToGalleryScreen();
    void signalGoToAnnotateTabImage(int image_id, bool showGenAI_Info);
    void signalSetSessionName(QString name);
};

} // namespace oxel_train_gui
