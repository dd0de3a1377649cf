#pragma once
#include <QStyledItemDelegate>

#include <string>

namespace oxel_gui {

// Text of the refusal to edit the states of a synthetic-defect dataset.
extern const QString kGenAiStatesRefusal; // "You cannot edit states of a GenAI dataset"
// True when the annotation screen's imageset (activeAnnotationImagesetId) is
// a GenAI base or sample-defect set (usage types 1 and 2).
bool annotationImagesetIsGenAi();

// Column 2 of the STATES tree: the add-state button of a component row and
// the delete button of a state row, opened by the screen as persistent
// editors.
class RoiGroupButtonDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit RoiGroupButtonDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // What the buttons do; public so the screen and tests can run them.
    void addStateClicked(const QModelIndex& index);
    void deleteStateClicked(const QModelIndex& index);

signals:
    void roiStateAboutToBeDeleted(QModelIndex parent, std::string state_key, int row);
    void newRoiStateAdded(QModelIndex parent, QString name = QString(),
                          bool createUndoCommand = true);
    void signalDisplayNotification(QString text1, bool showProgress, int duration,
                                   QString text2 = QString());
};

} // namespace oxel_gui
