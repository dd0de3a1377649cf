#pragma once
#include <QPointer>
#include <QStyledItemDelegate>

#include "widgets/wxLineEdit.h"

#include <string>

namespace oxel_gui {



// Column 0 of the STATES tree: the name of a component or state, and the
// in-place line edit that renames it (a left press on the name opens it).
class RoiGroupTextEditor : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit RoiGroupTextEditor(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The line edit last opened (null once released).
    wxLineEdit* lineEdit() const { return m_lineEdit; }
    // The name the line edit carries is written (as on editingFinished).
    void commitName(wxLineEdit* edit, const QPersistentModelIndex& index);

signals:
    void roiGroupNameChanged(std::string groupKey, std::string newName, std::string oldName);
    void roiStateNameChanged(std::string groupKey, std::string newName, std::string oldName);
    void signalDisplayNotification(QString text1, bool showProgress, int duration,
                                   QString text2 = QString());

private:
    void openLineEdit(const QStyleOptionViewItem& option, const QModelIndex& index);

    QObject* m_view;
    QString m_liveText;
    int m_editingRow = -1;
    int m_editingParentRow = -1;
    QPointer<wxLineEdit> m_lineEdit;
};

} // namespace oxel_gui
