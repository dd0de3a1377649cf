/*
 * Draws component and state names in the tree and renames them in place through a line edit laid
 * over the cell. A left press opens the edit, and the edit's signals drive the rest. Gaining focus
 * records which state row is being edited, so paint leaves that name out; losing focus clears the
 * record and disposes of the edit. Finishing hands the text to commitName, which writes it through
 * the model and emits a rename signal once the model has accepted it.
 */
#include "annotation/screen/RoiGroupTextEditor.h"

#include "annotation/screen/RoiGroupButtonDelegate.h"
#include "annotation/screen/RoiGroupModel.h"
#include "core/Fonts.h"
#include "core/SharedConstants.h"
#include "widgets/wxLineEdit.h"
#include "widgets/PlainToolTip.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>

namespace oxel_gui {

namespace {

QFont nameFont()
{
    QFont font = loadInterFonts()->interFontFamily(50, 10);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

const char* const kSelectionPending = "selectionPending";

} // namespace

RoiGroupTextEditor::RoiGroupTextEditor(QObject* parent)
    : QStyledItemDelegate(parent), m_view(parent)
{
}

void RoiGroupTextEditor::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (!index.isValid())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Rows without a parent are never blanked. The stored name must also equal the text the edit
    // held when it gained focus, so a name that has changed since then is drawn again.
    QString text = index.data(RoiGroupModel::NameRole).toString();
    // The open line edit covers this cell: its name is not drawn beneath it.
    if (index.parent().isValid() && m_liveText == text && index.row() == m_editingRow &&
        index.parent().row() == m_editingParentRow)
        text.clear();
    painter->setFont(nameFont());
    painter->setPen(Qt::white);
    // The 25 px indent matches where openLineEdit puts the edit, so the text does not jump.
    // drawText takes a baseline, hence the + 5: a cell at y 40 with height 30 gets its baseline at
    // 60.
    const QRect& r = option.rect;
    const QString elided =
        painter->fontMetrics().elidedText(text, Qt::ElideRight, 150, Qt::TextShowMnemonic);
    painter->drawText(QPoint(r.x() + 25, r.y() + r.height() / 2 + 5), elided);
    painter->restore();
}

bool RoiGroupTextEditor::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!index.isValid())
        return false;
    if (event->type() == QEvent::MouseButtonPress && index.column() == 0) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && option.rect.contains(mouse->pos()))
            openLineEdit(option, index);
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void RoiGroupTextEditor::openLineEdit(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const QString name = index.data(RoiGroupModel::NameRole).toString();

    // The delegate's parent is taken as the view; if it is not a widget, the widget being painted
    // or clicked stands in.
    QWidget* view = qobject_cast<QWidget*>(m_view);
    if (!view)
        view = const_cast<QWidget*>(option.widget);
    // Cell rectangles are in viewport coordinates.
    QWidget* host = view;
    if (auto* itemView = qobject_cast<QAbstractItemView*>(view))
        host = itemView->viewport();

    // An edit that has lost focus may still be waiting for its deferred deletion; asking twice
    // does no harm, and the QPointer turns null once it is gone.
    if (m_lineEdit)
        m_lineEdit->deleteLater();
    auto* edit = new wxLineEdit(name, host);
    m_lineEdit = edit;
    edit->setStyleSheet(kComponentNameEditorStyle.arg(kComponentNameEditorBackground));
    edit->setFont(nameFont());
    edit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    edit->setMinimumSize(100, option.rect.height());
    edit->move(option.rect.x() + 25, option.rect.y());
    edit->setMaxLength(50);
    edit->setFocusPolicy(Qt::StrongFocus);
    edit->setToolTip(oxel_gui::plainToolTip(name));
    edit->setProperty(kSelectionPending, true);

    // Rows can move or vanish while the edit is open. A persistent index follows them or turns
    // invalid, and the handlers below test for that.
    const QPersistentModelIndex target(index);
    const bool stateRow = index.parent().isValid();
    auto repaintView = [view] {
        if (auto* itemView = qobject_cast<QAbstractItemView*>(view))
            itemView->viewport()->update();
        else if (view)
            view->update();
    };

    // Drops just the first selection after opening; with the property cleared, the user can select
    // text as usual.
    connect(edit, &QLineEdit::selectionChanged, this, [edit] {
        if (edit->property(kSelectionPending).toBool()) {
            edit->deselect();
            edit->setProperty(kSelectionPending, false);
        }
    });
    connect(edit, &wxLineEdit::focusGained, this, [this, edit, target, stateRow, repaintView] {
        if (!stateRow || !target.isValid())
            return;
        m_liveText = edit->text().trimmed();
        m_editingRow = target.row();
        m_editingParentRow = target.parent().row();
        repaintView();
    });
    connect(edit, &wxLineEdit::focusLost, this, [this, edit, stateRow, repaintView] {
        edit->hide();
        m_liveText.clear();
        // A row of -1 matches no cell, so the parent row can keep its old value.
        m_editingRow = -1;
        if (stateRow)
            repaintView();
        // Each click makes a new one; this one is done.
        edit->deleteLater();
    });
    // QLineEdit emits this on Return and again when focus leaves, so commitName has to cope with a
    // second call for the same edit.
    connect(edit, &QLineEdit::editingFinished, this,
            [this, edit, target] { commitName(edit, target); });

    edit->setCursorPosition(edit->text().length());
    edit->show();
    // Focus comes last: the focusGained handler has to be connected by then to record the edited
    // row.
    edit->setFocus(Qt::OtherFocusReason);
}

void RoiGroupTextEditor::commitName(wxLineEdit* edit, const QPersistentModelIndex& index)
{
    if (!edit || !index.isValid())
        return;
    const QString newName = edit->text().trimmed();
    const QString oldName = index.data(RoiGroupModel::NameRole).toString();

    // Names of such an image set stay as they are: the stored name goes back into the edit and a
    // notification says why.
    if (annotationImagesetIsGenAi()) {
        edit->setText(oldName);
        emit signalDisplayNotification(kGenAiStatesRefusal, false, 2000, QString());
        return;
    }
    if (newName.isEmpty()) {
        edit->setText(oldName);
        return;
    }
    if (newName == oldName)
        return;

    auto* model = const_cast<QAbstractItemModel*>(index.model());
    if (!model->setData(index, newName, RoiGroupModel::NameRole))
        return; // nothing stored: no rename to undo
    // The edit now shows the name as stored, so a second finish is a no-op.
    edit->setText(index.data(RoiGroupModel::NameRole).toString());

    const std::string key = index.data(RoiGroupModel::KeyRole).toString().toStdString();
    // A row with a parent is a state, one without is a component; either way the key sent is the
    // row's own.
    if (index.parent().isValid())
        emit roiStateNameChanged(key, newName.toStdString(), oldName.toStdString());
    else
        emit roiGroupNameChanged(key, newName.toStdString(), oldName.toStdString());
}

} // namespace oxel_gui
