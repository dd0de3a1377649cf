#pragma once
#include <QDialog>
#include <QItemSelection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

class QTableView;

namespace oxel_gui {
class wxButton;
class wxButtonGreen;
class wxCheckBox;
class wxFolderTableModel;
class wxGalleryFolder;
class wxImageButton;
} // namespace oxel_gui

namespace oxel_train_gui {

// Merges imagesets into an existing one on a thread of its own: components
// by name, states by component and state name; the sources are copied, or
// moved and deleted.
class MergeWorker : public QObject
{
    Q_OBJECT
public:
    explicit MergeWorker(QObject* parent = nullptr);

signals:
    // At the end of every merge; false when nothing was changed, with the
    // cause when it is known.
    void signalMergeIsDone(bool merged, QString failure);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    void signalRequestLockScreen(bool state);
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);

public slots:
    // The keys travel by value: the tiles belong to the GUI thread.
    void onStartMerge(QStringList sourceKeys, QString outputKey, bool isDeleteSourceFolder);
};

// "Merge Image Sets": one or more sources, one output that is not among
// them, and whether the sources are deleted afterwards.
class dialogMergeDataset : public QDialog
{
    Q_OBJECT
public:
    explicit dialogMergeDataset(QWidget* parent);
    ~dialogMergeDataset() override;

    // A row in both tables: checked in the sources when preselected, which
    // then cannot be the output.
    void addImageset(QString name, int imageCount, bool preselected, int imagesetId);
    void resetTables();
    // Row i of both tables is tile i; their keys are kept, not the tiles.
    void setFolders(const QList<oxel_gui::wxGalleryFolder*>& folders);
    void updateMergeButton();

    QTableView* sourceTable() const { return m_sourceTable; }
    QTableView* outputTable() const { return m_outputTable; }
    oxel_gui::wxFolderTableModel* sourceModel() const { return m_sourceModel; }
    oxel_gui::wxFolderTableModel* outputModel() const { return m_outputModel; }
    oxel_gui::wxCheckBox* deleteSourcesBox() const { return m_deleteSources; }
    oxel_gui::wxButtonGreen* mergeButton() const { return m_merge; }
    oxel_gui::wxButton* cancelButton() const { return m_cancel; }
    oxel_gui::wxImageButton* closeButton() const { return m_close; }
    MergeWorker* worker() const { return m_worker; }

signals:
    void signalMergeIsDone(bool merged, QString failure);
    void signalRequestLockScreen(bool state);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    void startMerge(QStringList sourceKeys, QString outputKey, bool isDeleteSourceFolder);
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);

private slots:
    void slotItemsUpdatedListFrom(QItemSelection selected, QItemSelection deselected);
    void slotItemsUpdatedListTo(QItemSelection selected, QItemSelection deselected);
    void slotClickedMergeButton();

private:
    bool anyChecked(const oxel_gui::wxFolderTableModel* model) const;

    QTableView* m_sourceTable = nullptr;
    QTableView* m_outputTable = nullptr;
    oxel_gui::wxFolderTableModel* m_sourceModel = nullptr;
    oxel_gui::wxFolderTableModel* m_outputModel = nullptr;
    oxel_gui::wxCheckBox* m_deleteSources = nullptr;
    oxel_gui::wxButton* m_cancel = nullptr;
    oxel_gui::wxButtonGreen* m_merge = nullptr;
    oxel_gui::wxImageButton* m_close = nullptr;
    QStringList m_keys;
    MergeWorker* m_worker = nullptr;
    QThread m_thread;
};

} // namespace oxel_train_gui
