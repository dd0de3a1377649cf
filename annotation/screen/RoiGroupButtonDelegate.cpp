/*
 * Puts a button into a tree row and turns its click into a signal, leaving the actual change to
 * whoever is connected. createEditor tells the rows apart by their parent: a row that has one gets
 * a delete button, a top-level row an add button with a tooltip. Both click handlers refuse with a
 * notification when the active imageset is a GenAI one.
 */
#include "annotation/screen/RoiGroupButtonDelegate.h"

#include "annotation/screen/RoiGroupModel.h"
#include "core/SharedConstants.h"
#include "storage/ImagesetRows.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxToolTip.h"

#include <exception>
#include <iostream>
#include <memory>

namespace oxel_gui {

const QString kGenAiStatesRefusal = QStringLiteral("You cannot edit states of a GenAI dataset");

bool annotationImagesetIsGenAi()
{
    try {
        // Read anew on each call, so a change of the active id takes effect at the next click. A
        // missing record and a failed read both give false.
        std::unique_ptr<ImagesetRecord> imageset(selectImagesetById(activeAnnotationImagesetId));
        return imageset && (imageset->usage_type == 1 || imageset->usage_type == 2);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return false;
    }
}

RoiGroupButtonDelegate::RoiGroupButtonDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* RoiGroupButtonDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                              const QModelIndex& index) const
{
    // createEditor is const, while the click handlers emit signals and are not.
    auto* self = const_cast<RoiGroupButtonDelegate*>(this);
    // The button can outlive many changes of the model. A persistent index follows its row through
    // insertions and removals and turns invalid when the row goes, which the handlers test first.
    const QPersistentModelIndex target(index);
    wxIconButton* button = nullptr;
    if (index.parent().isValid()) {
        button = new wxIconButton(parent, QStringLiteral(":/Main/Assets/Icons/Main/close.svg"), 1,
                                  QSize(24, 24));
        connect(button, &QPushButton::clicked, self,
                [self, target] { self->deleteStateClicked(target); });
    } else {
        const QIcon* plus = IconRegistry::instance()->plusIcon();
        button = new wxIconButton(parent, plus ? *plus : QIcon(), 1, QSize(24, 24));
        auto* tip = new wxToolTip(QStringLiteral("Add state"), parent, true);
        tip->setDark();
        tip->hide();
        button->setToolTipWidget(tip);
        // The tip lives beside the button in the view; it goes with it.
        connect(button, &QObject::destroyed, tip, &QObject::deleteLater);
        connect(button, &QPushButton::clicked, self,
                [self, target] { self->addStateClicked(target); });
    }
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setFixedSize(28, 28);
    return button;
}

void RoiGroupButtonDelegate::updateEditorGeometry(QWidget* editor,
                                                  const QStyleOptionViewItem& option,
                                                  const QModelIndex&) const
{
    QRect rect = option.rect;
    // setTop moves only the upper edge: a cell with top 40 and height 30 becomes top 42 and height
    // 28, the button's fixed height.
    rect.setTop(rect.top() + 2);
    editor->setGeometry(rect);
}

void RoiGroupButtonDelegate::addStateClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    if (annotationImagesetIsGenAi()) {
        emit signalDisplayNotification(kGenAiStatesRefusal, false, 2000, QString());
        return;
    }
    // By Qt convention children hang under column 0, so the signal carries that sibling and not
    // the button's own cell.
    emit newRoiStateAdded(index.sibling(index.row(), 0), QStringLiteral("State"), true);
}

void RoiGroupButtonDelegate::deleteStateClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    if (annotationImagesetIsGenAi()) {
        emit signalDisplayNotification(kGenAiStatesRefusal, false, 2000, QString());
        return;
    }
    const QModelIndex component = index.parent();
    // Counted before any question is asked, because the last state of a component may not be
    // deleted through this button.
    const int states = index.model()->rowCount(component);
    IconRegistry* icons = IconRegistry::instance();
    auto* box = oxel_train_gui::wxDialogQuestionBox::instance();
    if (states > 1) {
        // Read before the box runs: the row's index may not outlive its loop.
        const std::string key =
            index.sibling(index.row(), 0).data(RoiGroupModel::KeyRole).toString().toStdString();
        const int row = index.row();
        const QPersistentModelIndex parentRow(component);
        const int answer = box->run(QStringLiteral("Delete ROI"),
                                    QStringLiteral("All the ROIs assigned to this state will be deleted"),
                                    QStringLiteral("Delete"), QStringLiteral("Cancel"),
                                    icons->signDeletePixmap());
        // An invalid parentRow means that the component went away while the box was open.
        if (answer == 1 && !key.empty() && parentRow.isValid())
            emit roiStateAboutToBeDeleted(parentRow, key, row);
        return;
    }
    // Only a message: its answer is ignored and no signal follows.
    box->run(QStringLiteral("Delete State"),
             QStringLiteral("You cannot delete the last state in a component"), QStringLiteral("OK"),
             QString(), icons->warningCirclePixmap());
}

} // namespace oxel_gui
