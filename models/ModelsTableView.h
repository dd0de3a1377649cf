#pragma once
#include <QList>
#include <QModelIndex>
#include <QPoint>
#include <QTableView>

#include <functional>

namespace oxel_gui {

class wxMenu;

// The models table: whole-row extended selection, a "Details" button column,
// a more button column and the context menus for one row (export, view
// source data, delete) and for several rows (delete).
class ModelsTableView : public QTableView
{
    Q_OBJECT
public:
    explicit ModelsTableView(QWidget* parent);

    wxMenu* singleRowMenu() const { return m_singleMenu; }
    wxMenu* multiRowMenu() const { return m_multiMenu; }
    // Runs a menu at a global position and answers the chosen index (-1 for
    // none); wxMenu::execAt unless a test puts its own answer in place.
    std::function<int(wxMenu*, const QPoint&)> menuRunner;

    void setupHeader();
    // The columns after NAME at their full widths where the table has the
    // room, narrower on a small screen, so that NAME keeps a readable width
    // and the buttons stay in view.
    void fitColumns();

signals:
    void signalShowModelDetail(QModelIndex index);
    void signalApplyMenuSelected(int, int);
    void signalDeleteMultipleModels(QList<int> rows);

public slots:
    void showContextMenu();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int runMenu(wxMenu* menu);
    void clearSelectionAndCurrent();

    wxMenu* m_singleMenu = nullptr;
    wxMenu* m_multiMenu = nullptr;
    bool m_pressedRowWasSelected = false;
    bool m_headerSet = false;
};

} // namespace oxel_gui
