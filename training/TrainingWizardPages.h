#pragma once
#include <QString>
#include <QWidget>

class QLabel;

namespace oxel_train_gui {

// Stands in for a training wizard page that is not part of this build yet
// (imageset, annotation set, state distribution). It has the signals of those
// pages, so the wizard connects to it exactly as it will to them; it never
// enables Next, so no training can start without the real page.
class PendingWizardPage : public QWidget
{
    Q_OBJECT
public:
    PendingWizardPage(QWidget* parent, const QString& title);

signals:
    void setNextButtonEnabled(bool enabled);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);
    void signalRequestLockScreen(bool state);
    void signalHideNotification();
    void signalDisableWizard(bool disable);
};

// The page classes the training wizard is built from where the page lives
// outside this folder or is still to come; swap an alias for the real class.
using TrainingImagesetStep = PendingWizardPage;
using TrainingAnnotationSetStep = PendingWizardPage;
using TrainingStateDistributionStep = PendingWizardPage;

} // namespace oxel_train_gui
