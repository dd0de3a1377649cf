#pragma once
#include <QList>
#include <QPalette>
#include <QPoint>
#include <QWidget>

class QVBoxLayout;

namespace oxel_gui {

// A row of a wxWidgetList; list rows derive from it.
class wxWidgetListItem : public QWidget
{
    Q_OBJECT
public:
    explicit wxWidgetListItem(QWidget* parent = nullptr);

    // Tints the row rgba(5, 118, 185, 34) while selected.
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

private:
    QPalette m_selectionPalette;
    bool m_selected = false;
};

// Single-selection list of row widgets, stacked top-down above a trailing
// stretch. It takes the focus by Tab or click; Up, Down, Home, End, Page Up
// and Page Down then select rows as a click does.
class wxWidgetList : public QWidget
{
    Q_OBJECT
public:
    explicit wxWidgetList(QWidget* parent = nullptr);

    void addItem(wxWidgetListItem* row);
    // Hands the row back to the caller (it is not deleted). The selection
    // stays on the same row; it is cleared when that row is the one removed.
    void removeItem(wxWidgetListItem* row);
    void clearSelection();
    // Deselects and deletes every row.
    void clear();
    void selectItem(wxWidgetListItem* row);
    wxWidgetListItem* selectedItem() const;
    bool hasSelection() const { return m_selectedIndex != -1; }
    int selectedIndex() const { return m_selectedIndex; }
    QList<wxWidgetListItem*> items() const { return m_rows; }

    void setSelectionEnabled(bool enabled) { m_selectionEnabled = enabled; }
    bool isSelectionEnabled() const { return m_selectionEnabled; }
    void setSeparatorsVisible(bool visible);
    bool separatorsVisible() const { return m_separatorsVisible; }

    // The separator bars that painting draws, in list coordinates.
    QList<QRect> separatorRects() const;

signals:
    void selected();
    void signalItemRightClicked(wxWidgetListItem* row, QPoint position);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void selectRow(wxWidgetListItem* row);
    // Rows a key can reach (shown ones).
    QList<wxWidgetListItem*> shownRows() const;
    void placeFocusFrame();
    bool isRowSelected(int index) const;

    QList<wxWidgetListItem*> m_rows;
    bool m_selectionEnabled = true;
    bool m_separatorsVisible = true;
    int m_selectedIndex = -1;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_focusFrame = nullptr;
};

} // namespace oxel_gui
