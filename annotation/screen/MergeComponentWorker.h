#pragma once
#include <QList>
#include <QObject>
#include <QString>

namespace oxel_train_gui {

// Merges annotation sets (components) of an imageset into one of them, or
// states into one state, in local.db. Lives on the merge dialog's worker
// thread and is reached by queued signals only.
//
// Everything it receives is a row id of local.db, never a list position or
// a record owned by the dialog: the dialog's rows may change while a job
// waits in the queue. Each merge runs as one transaction under the store's
// lock; when any step fails, or the request is refused (target among the
// sources, an id that does not exist), nothing is changed, the worker
// releases the screen lock itself, shows "Merge failed" and emits
// signalMergeFailed instead of signalMergeIsDone.
class MergeComponentWorker : public QObject
{
    Q_OBJECT
public:
    explicit MergeComponentWorker(QObject* parent = nullptr);

    // The store work of the two slots, without signals; "" on success, else
    // why nothing was merged. Callable from any thread.
    static QString mergeComponents(const QList<int>& sourceComponentIds, int imagesetId,
                                   int targetComponentId);
    static QString mergeStates(const QList<int>& sourceStateIds, int targetStateId);

signals:
    void signalMergeIsDone();
    void signalMergeFailed(QString reason);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    void signalRequestLockScreen(bool state);
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage,
                                                 int type);

public slots:
    // Component ids (roi_groups.id) of the sources, the imageset they all
    // belong to, and the id of the target component.
    void onStartMerge(QList<int> idComponenetsToBeMerged, int imagesetId, int idFinalFolder);
    // State ids (states.id) of the sources and the id of the target state.
    void onStartMergeStates(QList<int> idStatesToBeMerged, int idFinalState);

private:
    void finish(const QString& failure);
};

} // namespace oxel_train_gui
