#pragma once
#include "storage/Records.h"

#include <QDialog>
#include <QItemSelection>
#include <QList>
#include <QMap>
#include <QString>
#include <QThread>

#include <vector>

class QLabel;
class QPushButton;
class QTableView;

namespace oxel_gui {
class ComponentsTableModel;
class wxButtonGreen;
class wxComboBox;
class wxImageButton;
} // namespace oxel_gui

namespace oxel_train_gui {

class MergeComponentWorker;

// The frameless dialog that merges annotation sets of an imageset into one
// of them (mode 0) or states of one annotation set into one of its states
// (any other mode). It only lists, checks and sends: the merge runs in a
// MergeComponentWorker on the dialog's own thread, which receives row ids of
// local.db and never rows of this dialog, so a later reset cannot pull
// anything from under a running merge.
class DialogMergeComponents : public QDialog
{
    Q_OBJECT
public:
    DialogMergeComponents(QWidget* parent, int mode);
    ~DialogMergeComponents() override;

    // Empties both tables (and in states mode the remembered sets and the
    // annotation-set box), clears the selections and disables Merge.
    void reset();
    // Annotation-set mode: one row per annotation set.
    void addAnnotationSet(QString name, int roiCount, bool preselected, int id);
    // States mode: remembers the states of an annotation set under its name
    // (a name already remembered keeps its first list) and offers the name.
    void addAnnotationSetStates(QString name, std::vector<StateRecord> states);
    void setImagesetId(int id) { imagesetId = id; }

    int mode() const { return dialogMode; }
    QTableView* sourceTable() const { return sourceView; }
    QTableView* outputTable() const { return outputView; }
    oxel_gui::ComponentsTableModel* sourceRows() const { return sourceModel; }
    oxel_gui::ComponentsTableModel* outputRows() const { return outputModel; }
    QPushButton* mergeButton() const;
    QPushButton* cancelButton() const { return cancel; }
    oxel_gui::wxImageButton* closeButton() const { return closeIcon; }
    oxel_gui::wxComboBox* annotationSetBox() const { return setBox; }
    QLabel* titleLabel() const { return title; }

signals:
    void signalMergeIsDone();
    void signalMergeFailed(QString reason);
    void signalRequestLockScreen(bool state);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    // Ids of the source annotation sets, the imageset, the id of the target.
    void startMerge(QList<int> idComponenetsToBeMerged, int imagesetId, int idFinalFolder);
    // Ids of the source states and of the target state.
    void startMergeStates(QList<int> idStatesToBeMerged, int idFinalState);
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);

private slots:
    void slotItemsUpdatedListFrom(QItemSelection selected, QItemSelection deselected);
    void slotItemsUpdatedListTo(QItemSelection selected, QItemSelection deselected);
    void slotClickedMergeButton();

private:
    QTableView* makeTable(oxel_gui::ComponentsTableModel* model, bool multiSelection);
    void clearTables();
    void showStatesOfAnnotationSet(const QString& name);
    void syncChecks(QTableView* view, oxel_gui::ComponentsTableModel* model);
    void updateMergeButton();
    void leave(bool viaClose);

    QTableView* sourceView = nullptr;
    QTableView* outputView = nullptr;
    oxel_gui::ComponentsTableModel* sourceModel = nullptr;
    oxel_gui::ComponentsTableModel* outputModel = nullptr;
    oxel_gui::wxComboBox* setBox = nullptr;
    oxel_gui::wxButtonGreen* merge = nullptr;
    QPushButton* cancel = nullptr;
    oxel_gui::wxImageButton* closeIcon = nullptr;
    QLabel* title = nullptr;
    MergeComponentWorker* worker = nullptr;
    QThread workerThread;
    QMap<QString, std::vector<StateRecord>> rememberedSets;
    int imagesetId = -1;
    int dialogMode = 0;
};

} // namespace oxel_train_gui
