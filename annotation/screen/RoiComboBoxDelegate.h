#pragma once
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>

#include "widgets/wxComboBox.h"

#include <memory>

struct RoiRecord;

namespace oxel_gui {



// Column 1 of the ROI LIST: a ROI's state as a coloured dot, its name and a
// drop-down arrow. A click on the arrow opens the list of every state of the
// imageset's components; choosing one moves the ROI to that state (and its
// component) in local.db at once.
class RoiComboBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit RoiComboBoxDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The ROI of a ROI row, read by the row's key; null when gone.
    static RoiRecord* roiOfIndex(const QModelIndex& index);
    // The hot zone of the arrow in a cell: 30 to 10 pixels from its right edge.
    static QRect arrowZone(const QRect& cell);
    // The state list last opened (null when none is open any more).
    wxComboBox* stateList() const { return m_stateList; }

public slots:
    void commitAndCloseEditor(int index);

signals:
    void roiColorChanged(QString roi_key, QString color, int oldGroup, int oldState);

private:
    void openStateList(const QStyleOptionViewItem& option, const QModelIndex& index);
    // Moves the ROI to the state of that list item.
    void applyChosenState(wxComboBox* box, const std::shared_ptr<RoiRecord>& roi,
                          const QHash<int, int>& componentOfItem, int item);

    QObject* m_view;
    QPointer<wxComboBox> m_stateList;
};

} // namespace oxel_gui
