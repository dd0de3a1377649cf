#pragma once
#include <QDialog>
#include <QItemSelection>
#include <QString>

class QLabel;
class QTableView;

namespace oxel_gui {
class wxButton;
class wxButtonGreen;
class wxCheckBox;
class wxFolderTableModel;
class wxImageButton;
} // namespace oxel_gui

namespace oxel_train_gui {

// "Move Images": the imageset that receives the checked images and whether
// the sources go. It only answers the choice; the gallery moves the images.
// At most one row is checked, and only a checkable one; Move is enabled
// exactly while a row is checked.
class dialogMoveImages : public QDialog
{
    Q_OBJECT
public:
    explicit dialogMoveImages(QWidget* parent);

    void addImageset(QString name, int imageCount, int imagesetId);
    void resetTable();
    void disableRow(int row);
    void setSelectedImageCount(int n);

    QTableView* table() const { return m_table; }
    oxel_gui::wxFolderTableModel* tableModel() const { return m_model; }
    QLabel* countLabel() const { return m_countLabel; }
    oxel_gui::wxCheckBox* deleteSourcesBox() const { return m_deleteSources; }
    oxel_gui::wxButtonGreen* moveButton() const { return m_move; }
    oxel_gui::wxButton* cancelButton() const { return m_cancel; }

signals:
    // The row of the chosen imageset (its place in the gallery's tile list,
    // not an id) and the delete-sources choice.
    void signalMoveIsDone(int idFinalFolder, bool isDeleteInput);

private slots:
    void slotItemsUpdatedListTo(QItemSelection selected, QItemSelection deselected);
    void slotClickedMergeButton();

private:
    void updateChecks();

    QLabel* m_countLabel = nullptr;
    QTableView* m_table = nullptr;
    oxel_gui::wxFolderTableModel* m_model = nullptr;
    oxel_gui::wxCheckBox* m_deleteSources = nullptr;
    oxel_gui::wxButton* m_cancel = nullptr;
    oxel_gui::wxButtonGreen* m_move = nullptr;
    oxel_gui::wxImageButton* m_close = nullptr;
};

} // namespace oxel_train_gui
