#pragma once
#include "training/TrainingComponentSelection.h"
#include "training/TrainingImagesetSelection.h"
#include "training/TrainingStateDist.h"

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

// The page classes the training wizard is built from.
using TrainingImagesetStep = oxel_gui::TrainingImagesetSelection;
using TrainingAnnotationSetStep = TrainingComponentSelection;
using TrainingStateDistributionStep = TrainingStateDist;

} // namespace oxel_train_gui
