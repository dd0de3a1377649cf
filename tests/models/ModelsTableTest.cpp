/*
 * Checks the models table from two sides: the texts, roles and row accessors of the model on its
 * own, then keys, clicks and menus on a shown view with thirty rows. The model tests need no view
 * and read row 0 through a small helper. The view tests replace the menu runner, so that no popup
 * blocks them: the fixture notes which menu was asked for and returns a preset answer, and signal
 * spies show what the view made of it.
 */
#include "models/ModelsModel.h"
#include "models/ModelsTableView.h"
#include "widgets/RowKeys.h"
#include "widgets/wxMenu.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using oxel_gui::ModelsModel;
using oxel_gui::ModelsTableView;

namespace {

Http::DtoModelWithParams model(const std::string& name, const std::string& type = "detection")
{
    Http::DtoModelWithParams m;
    m.key = "k-" + name;
    m.name = name;
    m.model_type = type;
    m.model_arch = "OxelNetDet-Max";
    m.date = "2024-03-05T10:15:30";
    return m;
}

// Reads row 0 as text. An invalid value also turns into an empty string here, so tests that must
// tell the two apart ask isValid on the data itself.
QString cell(const ModelsModel& m, int column, int role = Qt::DisplayRole)
{
    return m.data(m.index(0, column), role).toString();
}

TEST(ModelsTableModel, CellTexts)
{
    ModelsModel m(nullptr);
    // One character over the limit of 60, so the cell is cut to 60 plus "..." while the tooltip
    // keeps all 61. The imageset name below does the same at 31 against 30.
    const std::string name61(61, 'n');
    Http::DtoModelWithParams a = model(name61, "anomaly_detection");
    a.state_names = {"ok", "scratch", "dent"};
    a.imageset_name = std::string(31, 'i');
    m.addModel(a);
    EXPECT_EQ(m.columnCount(), 11);
    EXPECT_EQ(cell(m, 2), QString(60, 'n') + "...");
    EXPECT_EQ(cell(m, 2, Qt::ToolTipRole), QString(61, 'n'));
    EXPECT_EQ(cell(m, 3), "anomaly");
    EXPECT_EQ(cell(m, 4), "OxelNetDet-Max");
    EXPECT_EQ(cell(m, 5), "         3");
    EXPECT_EQ(cell(m, 5, Qt::ToolTipRole), "Class Names:\n-----------------\nok\nscratch\ndent");
    EXPECT_EQ(cell(m, 6), QString(30, 'i') + "...");
    EXPECT_EQ(cell(m, 6, Qt::ToolTipRole), QString(31, 'i'));
    EXPECT_EQ(cell(m, 7), "Mar 5,2024 10:15:30");
    // These columns carry no text, and the value must be invalid, not just empty.
    for (int column : {0, 1, 8, 9, 10})
        EXPECT_FALSE(m.data(m.index(0, column), Qt::DisplayRole).isValid()) << column;
    // The key is the same in each column, so a click anywhere in the row leads to the model.
    for (int column = 0; column < 11; ++column) {
        EXPECT_EQ(cell(m, column, Qt::UserRole), QString::fromStdString("k-" + name61));
        EXPECT_EQ(m.data(m.index(0, column), Qt::TextAlignmentRole).toInt(), 129);
    }
    EXPECT_TRUE(m.data(m.index(0, 1), Qt::DecorationRole).isValid());
    EXPECT_FALSE(m.data(m.index(0, 2), Qt::DecorationRole).isValid());
    EXPECT_FALSE(m.data(m.index(0, 3), Qt::ToolTipRole).isValid());
}

TEST(ModelsTableModel, ShortNamesWholeEmptyImagesetNotAvailable)
{
    ModelsModel m(nullptr);
    // Exactly 60 characters, the longest name still shown whole.
    Http::DtoModelWithParams b = model(std::string(60, 'n'));
    // Text that can't be read as a date must leave the cell empty instead of showing the raw
    // string.
    b.date = "yesterday";
    m.addModel(b);
    EXPECT_EQ(cell(m, 2), QString(60, 'n'));
    EXPECT_EQ(cell(m, 3), "detection");
    EXPECT_EQ(cell(m, 6), "N/A");
    EXPECT_TRUE(cell(m, 6, Qt::ToolTipRole).isEmpty());
    EXPECT_TRUE(cell(m, 7).isEmpty());
    EXPECT_EQ(cell(m, 5), "         0");
}

TEST(ModelsTableModel, HeadersAndRowAccessors)
{
    ModelsModel m(nullptr);
    // Column 1 has a single space for its header, not an empty string; the comparison tells them
    // apart.
    const QStringList headers = {"", " ", "NAME", "TYPE", "ARCHITECTURE", "CLASSES", "SOURCE IMAGESET", "DATE", "", "", ""};
    for (int s = 0; s < 11; ++s)
        EXPECT_EQ(m.headerData(s, Qt::Horizontal, Qt::DisplayRole).toString(), headers[s]);
    EXPECT_FALSE(m.headerData(2, Qt::Vertical, Qt::DisplayRole).isValid());
    Http::DtoModelWithParams a = model("a");
    a.task_key = "t";
    a.train_imageset_key = "i";
    m.setModels({a, model("b")});
    EXPECT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.nameAt(1), "b");
    EXPECT_EQ(m.taskKeyAt(0), "t");
    EXPECT_EQ(m.trainImagesetKeyAt(0), "i");
    EXPECT_EQ(m.modelTypeAt(0), "detection");
    // The rows just outside a table of two: before the first and after the last. The accessors
    // must return empty values there instead of reading past the rows.
    for (int row : {-1, 2}) {
        EXPECT_TRUE(m.modelAt(row).key.empty());
        EXPECT_TRUE(m.nameAt(row).empty());
        EXPECT_TRUE(m.taskKeyAt(row).empty());
    }
    m.clear();
    EXPECT_EQ(m.rowCount(), 0);
}

class ModelsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = std::make_unique<ModelsTableView>(nullptr);
        // The view is the model's parent and so deletes it; the fixture keeps no pointer of its
        // own.
        auto* m = new ModelsModel(view.get());
        std::vector<Http::DtoModelWithParams> rows;
        for (int i = 0; i < 30; ++i)
            rows.push_back(model("m" + std::to_string(i)));
        m->setModels(rows);
        view->setModel(m);
        view->resize(1600, 400);
        view->show();
        view->setupHeader();
        // Stands in for running the popup: records the menu and returns menuAnswer, by default -1,
        // which is a menu closed without a choice.
        view->menuRunner = [this](oxel_gui::wxMenu* menu, const QPoint&) {
            menusShown << menu;
            return menuAnswer;
        };
    }
    // In viewport coordinates, so clicks must be sent to the viewport and not to the view. The row
    // has to be scrolled into sight, or the point lies outside.
    QPoint rowPoint(int row) const
    {
        return view->visualRect(view->model()->index(row, 2)).center();
    }
    std::unique_ptr<ModelsTableView> view;
    QList<oxel_gui::wxMenu*> menusShown;
    int menuAnswer = -1;
};

// Up and Down walk the rows and scroll the current one into sight; Return
// on it opens it as a double click does, once the screen made it keyboard
// workable.
TEST_F(ModelsViewTest, ArrowsWalkTheRowsAndReturnOpensTheCurrentOne)
{
    oxel_gui::openRowsByKeys(view.get());
    QSignalSpy opened(view.get(), &QAbstractItemView::doubleClicked);
    view->setCurrentIndex(view->model()->index(0, 2));
    QScrollBar* bar = view->verticalScrollBar();
    // Twelve steps down from row 0 and one up end on row 11. In a view 400 high that row can only
    // be seen after scrolling.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(view.get(), Qt::Key_Down);
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(view->currentIndex().row(), 11);
    EXPECT_GT(bar->value(), 0) << "the current row went out of sight";
    EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(view->currentIndex())));
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toModelIndex().row(), 11);
    EXPECT_FALSE(view->tabKeyNavigation()) << "Tab would walk the cells and never leave";
    EXPECT_TRUE(view->focusPolicy() & Qt::TabFocus);
}

TEST_F(ModelsViewTest, MenusFollowTheSelection)
{
    QSignalSpy single(view.get(), &ModelsTableView::signalApplyMenuSelected);
    QSignalSpy multi(view.get(), &ModelsTableView::signalDeleteMultipleModels);

    // Right click on an unselected row: that row alone, the single-row menu.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowPoint(1));
    // Row 1 was selected before; the right click must move the selection to row 4, or the signal
    // would report the wrong row.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, rowPoint(4));
    ASSERT_EQ(menusShown.size(), 1);
    EXPECT_EQ(menusShown[0], view->singleRowMenu());
    ASSERT_EQ(single.count(), 1);
    EXPECT_EQ(single[0][0].toInt(), 4);
    EXPECT_EQ(single[0][1].toInt(), -1) << "a dismissed menu still reports";

    // Right click on one of several selected rows keeps them all.
    view->selectionModel()->clearSelection();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowPoint(2));
    // Control adds row 5 to row 2, and the right click that follows lands inside this selection.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(5));
    // The index of "Delete", the first entry of the menu for several rows.
    menuAnswer = 0;
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, rowPoint(5));
    ASSERT_EQ(menusShown.size(), 2);
    EXPECT_EQ(menusShown[1], view->multiRowMenu());
    ASSERT_EQ(multi.count(), 1);
    QList<int> rows = multi[0][0].value<QList<int>>();
    // The order of selected rows isn't promised, so they are sorted before comparing.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, QList<int>({2, 5}));

    EXPECT_EQ(view->singleRowMenu()->actions().size(), 3);
    EXPECT_EQ(view->singleRowMenu()->actions()[0]->text(), "Export Model");
    EXPECT_EQ(view->singleRowMenu()->actions()[1]->text(), "View Source Data");
    EXPECT_EQ(view->singleRowMenu()->actions()[2]->text(), "Delete");
    EXPECT_EQ(view->multiRowMenu()->actions()[0]->text(), "Delete");
}

TEST_F(ModelsViewTest, ClickOutsideTheRowsClearsTheSelection)
{
    view->model()->removeRows(0, 0);
    auto* m = static_cast<ModelsModel*>(view->model());
    // With a single row left, a point at height 300 lies below it, on the empty part of the
    // viewport.
    m->setModels({model("only")});
    view->selectRow(0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(50, 300));
    EXPECT_FALSE(view->selectionModel()->hasSelection());
    // The current index must go as well, since it can outlast a cleared selection and keys would
    // still act on it.
    EXPECT_FALSE(view->selectionModel()->currentIndex().isValid());
}

} // namespace
