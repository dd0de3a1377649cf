#pragma once
#include <QHeaderView>
#include <QPoint>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

namespace oxel_gui {

class wxButtonDelegate;
class wxMenu;

// Modal steps of the table, replaced in tests: a pop-up menu (the chosen
// entry, -1 for none) and the ID range dialog (accepted, with its range).
struct GalleryTableRunners
{
    std::function<int(wxMenu* menu, QPoint globalPosition)> menu;
    std::function<bool(QWidget* parent, int* startId, int* endId)> rangeDialog;
};

// The header of the image table. Its first section paints a three-state
// check box from the model's header state; a click on it clears every check,
// or, when nothing is checked, offers the selection menu.
class CheckBoxHeader : public QHeaderView
{
    Q_OBJECT
public:
    CheckBoxHeader(Qt::Orientation orientation, QWidget* parent);

    bool isBoxChecked() const { return isChecked; }
    bool isMenuSelectionActive() const { return menuSelectionActive; }
    wxMenu* selectionMenu() const { return m_menu; }
    void setMenuRunner(std::function<int(wxMenu*, QPoint)> runner) { m_menuRunner = std::move(runner); }

signals:
    void checkBoxClicked(bool state);
    void checkBoxPartiallyClicked(bool state);
    void checkBoxRangeClicked();
    void setIsCheckedValue(bool checked);

public slots:
    void slotCheckAll();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QVector<int>& roles = QVector<int>()) override;

private:
    void clickBox();

    bool isChecked = false;
    bool menuSelectionActive = false;
    wxMenu* m_menu = nullptr;
    std::function<int(wxMenu*, QPoint)> m_menuRunner;
};

// Paints the row's check box in column 0 and toggles the row's check on a
// left press.
class CheckBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CheckBoxDelegate(QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

// The image table of the gallery's items page: whole rows, a click toggles
// a row, no drag selection, the image menu on a right click or from the
// button column.
class wxGalleryTableView : public QTableView
{
    Q_OBJECT
public:
    enum MenuEntry { MenuAnnotate = 0, MenuAssignUnassigned = 1, MenuAssignTrain = 2, MenuAssignTest = 3,
                     MenuExportAnnotations = 4, MenuDelete = 5, MenuDuplicate = 6, MenuMove = 7 };

    explicit wxGalleryTableView(QWidget* parent);

    CheckBoxHeader* checkHeader() const { return m_header; }
    wxMenu* contextMenu() const { return m_menu; }
    GalleryTableRunners& runners() { return m_runners; }

signals:
    void signalApplyMenuSelected(int index);
    void imageCheckAllChanged(bool checkAll);
    void imageCheckAllOnCurrentPage(bool checkAll);
    void imageCheckRangeID(int startID, int endID);
    void onHoverLeaveEvent();
    void signalRequestLockScreen(bool state);

public slots:
    void showContextMenu();
    void setupColumns();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void requestRange();
    void resetEmptyArea();

    bool leftButtonDown = false;
    CheckBoxHeader* m_header = nullptr;
    wxButtonDelegate* m_buttonDelegate = nullptr;
    CheckBoxDelegate* m_checkDelegate = nullptr;
    wxMenu* m_menu = nullptr;
    GalleryTableRunners m_runners;
};

} // namespace oxel_gui
