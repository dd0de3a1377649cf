/*
 * Checks the table models of the component screens, the page that names a new component and its
 * states, and the delegate that opens a colour dialog from a tree cell. The models are called
 * directly and watched through signal spies. The page is shown for real and driven by key strokes
 * and clicks, so its validators, buttons and table work together as in use. The delegate gets
 * hand-built mouse presses on a small tree, while a queued callback closes the modal dialog.
 * Widgets are created throughout, so a QApplication has to exist before the tests run.
 */
#include "annotation/canvas/AddComponentStatesModel.h"
#include "annotation/canvas/AddNewComponent.h"
#include "annotation/canvas/ColorButtonDelegate.h"
#include "annotation/canvas/ComponentsTableModel.h"
#include "widgets/ColorPicker.h"
#include "widgets/wxTextBox.h"

#include <QApplication>
#include <QBrush>
#include <QIcon>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace oxel_gui;

namespace {

// A cell without a brush for this role yields a default QBrush, whose colour is black, so a
// missing role shows up as a wrong colour and not as an error.
QColor background(const QAbstractItemModel& m, int row, int column)
{
    return m.data(m.index(row, column), Qt::BackgroundRole).value<QBrush>().color();
}

QColor foreground(const QAbstractItemModel& m, int row, int column)
{
    return m.data(m.index(row, column), Qt::ForegroundRole).value<QBrush>().color();
}

// An invalid variant cannot convert to QIcon, so a row that answers nothing for the decoration
// role counts as having no icon.
bool hasIcon(const QAbstractItemModel& m, int row)
{
    return m.data(m.index(row, 0), Qt::DecorationRole).canConvert<QIcon>();
}

// Clicks the middle of a row's name cell.
void clickRow(QTableView* table, int row)
{
    // visualRect answers in viewport coordinates, which is why the click goes to the viewport and
    // not to the table itself.
    const QRect r = table->visualRect(table->model()->index(row, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

// Types text key by key, as a user would, so the validator sees each stroke.
void typeInto(QLineEdit* box, const QString& text)
{
    box->setFocus();
    QTest::keyClicks(box, text);
}

} // namespace

TEST(AddComponentStatesModelTest, RowsFlagsAndRoles)
{
    AddComponentStatesModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.clear();
    // Clearing an empty model must stay silent: a removal signal here would announce a range of
    // rows that never existed.
    EXPECT_EQ(removed.count(), 0);

    model.addState("ok");
    model.addState("nok");
    ASSERT_EQ(inserted.count(), 2);
    // The arguments of rowsInserted are parent, first and last. The second state is announced as
    // rows 1 to 1, so each state is appended with a signal of its own.
    EXPECT_EQ(inserted.at(1).at(1).toInt(), 1);
    EXPECT_EQ(inserted.at(1).at(2).toInt(), 1);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 2);
    // Nothing was checked explicitly, so this pins that new states start checked and come back in
    // the order they were added.
    EXPECT_EQ(model.checkedStates(), QStringList({"ok", "nok"}));

    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QString());
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "nok");
    // 132 is 0x84, Qt::AlignHCenter (4) plus Qt::AlignVCenter (128); 129 is Qt::AlignLeft (1) plus
    // the same vertical centring.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt(), 132);
    EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt(), 129);
    EXPECT_TRUE(hasIcon(model, 0));
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::DecorationRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::ToolTipRole).isValid());
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsSelectable);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

    model.setChecked(0, false);
    model.setChecked(7, true);  // beyond the last row: ignored
    EXPECT_EQ(model.checkedStates(), QStringList({"nok"}));
    model.setAllChecked(false);
    EXPECT_TRUE(model.checkedStates().isEmpty());
    model.setAllChecked(true);
    EXPECT_EQ(model.checkedStates().size(), 2);

    model.clear();
    // One signal covers the whole range, rows 0 to 1, instead of one signal for each removed row.
    // The count also includes the first clear, which added nothing.
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 1);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ComponentsTableModelTest, HeadersAndCells)
{
    ComponentsTableModel model;
    model.addComponent("Defects", 12, true, true, 7);
    model.addComponent("Scratches", 0, false, true, 9);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "SET");
    // Asked with the vertical orientation, section 1 still answers the column title, so callers
    // may not rely on the orientation to suppress it.
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), "NAME");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "# ROIs");
    EXPECT_FALSE(model.headerData(3, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "Defects");
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "12");
    EXPECT_FALSE(model.data(model.index(0, 3)).isValid());
    EXPECT_EQ(model.data(model.index(0, 2), Qt::TextAlignmentRole).toInt(), 129);
    // Only the count column is left aligned. Column 3 has no text, yet it still answers an
    // alignment.
    for (int column : {0, 1, 3})
        EXPECT_EQ(model.data(model.index(0, column), Qt::TextAlignmentRole).toInt(), 132);
    for (int column = 0; column < 4; ++column) {
        // The fill belongs to the row, not to the cell: all four columns of a row agree, including
        // the empty one. Row 0 was added with true as third argument and row 1 with false.
        EXPECT_EQ(background(model, 0, column), QColor(30, 49, 63));
        EXPECT_EQ(background(model, 1, column), QColor(34, 37, 41));
        EXPECT_EQ(foreground(model, 0, column), QColor(200, 200, 200));
    }
    EXPECT_EQ(model.id(1), 9);
}

TEST(ComponentsTableModelTest, NonCheckableRowStaysDimmed)
{
    ComponentsTableModel model;
    model.addComponent("Target", 3, false, false, 1);
    // A single check is ignored while the row is not checkable, but setAllChecked below does set
    // the flag. The row is then checked and still looks dimmed, without an icon.
    model.setChecked(0, true);
    EXPECT_FALSE(model.isChecked(0));

    model.setAllChecked(true);
    EXPECT_TRUE(model.isChecked(0));
    EXPECT_FALSE(hasIcon(model, 0));
    EXPECT_EQ(foreground(model, 0, 1), QColor(122, 122, 122));
    EXPECT_EQ(background(model, 0, 1), QColor(34, 37, 41));

    // The flag kept from setAllChecked shows as soon as the row becomes checkable; no further
    // setChecked call is needed.
    model.setCheckable(0, true);
    EXPECT_TRUE(hasIcon(model, 0));
    EXPECT_EQ(background(model, 0, 1), QColor(30, 49, 63));
}

TEST(ComponentsTableModelTest, OutOfRangeRowsAreTolerated)
{
    ComponentsTableModel model;
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    for (int i = 0; i < 3; ++i)
        model.addComponent(QString::number(i), i, true, true, i + 1);
    EXPECT_FALSE(model.isChecked(5));
    EXPECT_FALSE(model.isCheckable(5));
    EXPECT_FALSE(model.isChecked(-1));
    // Setters on a row that does not exist must do nothing, and the queries around them answer
    // false or an invalid value, so callers need no range check of their own.
    model.setChecked(5, true);
    model.setCheckable(5, true);
    EXPECT_FALSE(model.data(model.index(5, 1)).isValid());

    model.clear();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 2);
    EXPECT_EQ(model.rowCount(), 0);
    // The first clear reported rows 0 to 2 in one signal. The second finds no rows, so the total
    // stays at 1.
    model.clear();
    EXPECT_EQ(removed.count(), 1);
}

// Every test gets a page of its own, shown before the body runs. The helpers press the real button
// and read the last emission of the Next signal.
class AddNewComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page.show();
        // A fatal failure in SetUp makes the framework skip the test body, so no clicks are sent
        // to a page that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    void addState(const QString& name)
    {
        // Setting the text at once, instead of typing it, lets names with outer blanks reach the
        // button's handler, such as " ok ".
        page.stateBox()->setText(name);
        page.addStateButton()->click();
    }
    bool lastNext(const QSignalSpy& spy) const
    {
        // Without any emission the answer is false, so Next counts as disabled until the page says
        // otherwise; the check also keeps last() off an empty list.
        return !spy.isEmpty() && spy.last().at(0).toBool();
    }

    AddNewComponent page;
};

TEST_F(AddNewComponentTest, NameBoxDropsOuterBlanksAtOnce)
{
    typeInto(page.nameBox(), "a ");
    EXPECT_EQ(page.nameBox()->text(), "a");
    EXPECT_EQ(page.componentName(), "a");

    page.nameBox()->setText("ab");
    // With the cursor between a and b the blank is an inner one and stays. At the end of the text,
    // or alone in the box, it is dropped with the key stroke.
    page.nameBox()->setCursorPosition(1);
    QTest::keyClick(page.nameBox(), Qt::Key_Space);
    EXPECT_EQ(page.nameBox()->text(), "a b");

    page.nameBox()->clear();
    QTest::keyClick(page.nameBox(), Qt::Key_Space);
    EXPECT_EQ(page.nameBox()->text(), "");
}

TEST_F(AddNewComponentTest, ValidatorRefusesForbiddenAndOverlongInput)
{
    typeInto(page.nameBox(), QString(50, QLatin1Char('x')));
    EXPECT_EQ(page.nameBox()->text().size(), 50);
    // The box is full at 50 characters, so the 51st stroke is refused and the text already there
    // remains.
    QTest::keyClicks(page.nameBox(), "y");
    EXPECT_EQ(page.nameBox()->text().size(), 50);

    struct Case
    {
        QString typed;
        QString kept;
    };
    // A refused character is skipped and typing goes on: "a:b" keeps a, drops the colon and still
    // takes b. The first case shows that the backslash is allowed.
    const Case cases[] = {
        {"a\\b", "a\\b"}, {"a:b", "ab"}, {"a*b", "ab"}, {"a?b", "ab"}, {"a<>b", "ab"},
        {"a|b", "ab"},    {"a\"b", "ab"}, {"a/b", "ab"}, {"a%b", "ab"}, {"a&b", "ab"},
    };
    for (const Case& c : cases) {
        page.stateBox()->clear();
        typeInto(page.stateBox(), c.typed);
        EXPECT_EQ(page.stateBox()->text(), c.kept) << c.typed.toStdString();
    }
}

TEST_F(AddNewComponentTest, StatesAreAddedOncePerExactName)
{
    addState("ok");
    addState("ok");
    // Outer blanks are removed before names are compared, so this is a third "ok" and adds no row.
    // The comparison respects case, which makes "OK" a second state.
    addState(" ok ");
    EXPECT_EQ(page.statesModel()->rowCount(), 1);
    addState("OK");
    EXPECT_EQ(page.statesModel()->rowCount(), 2);
    EXPECT_TRUE(page.stateBox()->text().isEmpty());

    page.stateBox()->setText("   ");
    page.addStateButton()->click();
    EXPECT_EQ(page.statesModel()->rowCount(), 2);
    EXPECT_EQ(page.stateBox()->text(), "   ");  // a blank name is ignored, the box keeps it
    EXPECT_EQ(page.selectedStates(), QStringList({"ok", "OK"}));
}

TEST_F(AddNewComponentTest, NextFollowsNameAndCheckedStates)
{
    // The spy starts after the page was shown, so emissions caused by showing it do not count.
    QSignalSpy next(&page, &AddNewComponent::setNextButtonEnabled);
    typeInto(page.nameBox(), "Set");
    addState("ok");
    addState("nok");
    EXPECT_TRUE(lastNext(next));
    EXPECT_EQ(page.selectedStates(), QStringList({"ok", "nok"}));

    // A click is more than a toggle: with both states checked, clicking row 0 leaves only "ok"
    // checked. Clicking the same row again clears it, and Next goes off with no state left.
    clickRow(page.stateTable(), 0);
    EXPECT_EQ(page.selectedStates(), QStringList({"ok"}));
    EXPECT_TRUE(lastNext(next));

    clickRow(page.stateTable(), 0);
    EXPECT_TRUE(page.selectedStates().isEmpty());
    EXPECT_FALSE(lastNext(next));

    // A repeated name adds nothing yet enables Next while a name is typed.
    addState("ok");
    EXPECT_EQ(page.statesModel()->rowCount(), 2);
    EXPECT_TRUE(lastNext(next));

    page.nameBox()->clear();
    EXPECT_FALSE(lastNext(next));
}

TEST_F(AddNewComponentTest, ShowingAgainStartsEmpty)
{
    QSignalSpy next(&page, &AddNewComponent::setNextButtonEnabled);
    typeInto(page.nameBox(), "Set");
    addState("ok");
    page.stateBox()->setText("pending");
    // Hiding and showing stands for leaving the page and coming back. Text typed but not yet added
    // must vanish as well.
    page.hide();
    page.show();
    EXPECT_TRUE(page.nameBox()->text().isEmpty());
    EXPECT_TRUE(page.stateBox()->text().isEmpty());
    EXPECT_EQ(page.statesModel()->rowCount(), 0);
    EXPECT_FALSE(lastNext(next));
    // The names added before are forgotten too.
    addState("ok");
    // Were the old names still remembered, "ok" would be refused as a repeat and the count would
    // be 0.
    EXPECT_EQ(page.statesModel()->rowCount(), 1);
}

namespace {

// A STATES-like tree: one component row with one state row, colour in
// column 1 under UserRole + 1.
struct ColorTree
{
    ColorTree()
    {
        model.setColumnCount(3);
        auto* component = new QStandardItem("Defects");
        auto* componentColor = new QStandardItem;
        componentColor->setData("#00ff00", Qt::UserRole + 1);
        componentColor->setData(QString("g1"), Qt::UserRole);
        componentColor->setData(4, Qt::UserRole + 2);
        auto* state = new QStandardItem("NOK");
        auto* stateColor = new QStandardItem;
        // The delegate's signal hands this text and the number under UserRole + 3 back as
        // arguments 0 and 3, which is how a receiver knows which state was recoloured.
        stateColor->setData(QString("st1"), Qt::UserRole);
        stateColor->setData("#ff0000", Qt::UserRole + 1);
        stateColor->setData(11, Qt::UserRole + 3);
        component->appendRow({state, stateColor, new QStandardItem});
        model.appendRow({component, componentColor, new QStandardItem});
        view.setModel(&model);
        view.resize(400, 300);
        // A collapsed child row has an empty visual rectangle, so the presses on the state row
        // could not be placed without this.
        view.expandAll();
        // A view does not take ownership of its delegates; the parent passed here is what deletes
        // it.
        delegate = new ColorButtonDelegate(&view);
        view.setItemDelegateForColumn(1, delegate);
        view.show();
    }
    // Children hang below column 0 of their parent row, so the path goes through index (0, 0) even
    // for a colour in column 1.
    QModelIndex stateColorIndex() const { return model.index(0, 1, model.index(0, 0)); }
    QModelIndex componentColorIndex() const { return model.index(0, 1); }

    // Sends a left press at x px from the cell's left edge; answers whether
    // the colour dialog opened (it is accepted at once when it does).
    bool pressAt(const QModelIndex& index, int x)
    {
        bool opened = false;
        // Queued before the press because a modal dialog holds up editorEvent; the dialog's own
        // event loop then runs this callback, which closes it.
        QTimer::singleShot(0, [&] {
            if (auto* dialog = qobject_cast<CustomColorDialog*>(QApplication::activeModalWidget())) {
                opened = true;
                dialog->accept();
            }
        });
        QStyleOptionViewItem option;
        option.rect = view.visualRect(index);
        const QPoint pos(option.rect.left() + x, option.rect.center().y());
        QMouseEvent press(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        delegate->editorEvent(&press, &model, option, index);
        // If no dialog came up, the callback is still waiting. It has to run now, while the local
        // variable it refers to exists.
        QApplication::processEvents();
        return opened;
    }

    // Members are destroyed in reverse order, so the view goes before the model it shows and takes
    // the delegate, its child, with it.
    QStandardItemModel model;
    QTreeView view;
    ColorButtonDelegate* delegate = nullptr;
};

} // namespace

TEST(ColorButtonDelegateTest, PressOnTheCircleOpensThePicker)
{
    ColorTree tree;
    QSignalSpy stateColor(tree.delegate, &ColorButtonDelegate::roiStateColorChanged);
    QSignalSpy groupColor(tree.delegate, &ColorButtonDelegate::roiGroupColorChanged);

    // The hit area depends on the level. On the state row 10 px misses and 20 px opens the dialog,
    // while the same 20 px on the component row opens nothing.
    EXPECT_FALSE(tree.pressAt(tree.stateColorIndex(), 10));
    EXPECT_FALSE(tree.pressAt(tree.componentColorIndex(), 20));
    EXPECT_EQ(stateColor.count(), 0);

    EXPECT_TRUE(tree.pressAt(tree.stateColorIndex(), 20));
    ASSERT_EQ(stateColor.count(), 1);
    EXPECT_EQ(stateColor.at(0).at(0).toString(), "st1");
    // Accepting the dialog without picking another colour still emits, with the same colour in
    // arguments 1 and 2.
    EXPECT_EQ(stateColor.at(0).at(1).toString(), "#ff0000");
    EXPECT_EQ(stateColor.at(0).at(2).toString(), "#ff0000");
    EXPECT_EQ(stateColor.at(0).at(3).toInt(), 11);
    EXPECT_EQ(tree.stateColorIndex().data(Qt::UserRole + 1).toString(), "#ff0000");
    EXPECT_EQ(groupColor.count(), 0);

    // No callback is queued here, so a modal dialog opened by this press would have nothing to
    // close it. The right button must be turned down before that.
    QMouseEvent rightPress(QEvent::MouseButtonPress, QPoint(20, 5), Qt::RightButton,
                           Qt::RightButton, Qt::NoModifier);
    QStyleOptionViewItem option;
    option.rect = tree.view.visualRect(tree.stateColorIndex());
    EXPECT_FALSE(tree.delegate->editorEvent(&rightPress, &tree.model, option, QModelIndex()));
}

TEST(ColorButtonDelegateTest, CancelledPickerChangesNothing)
{
    ColorTree tree;
    QSignalSpy stateColor(tree.delegate, &ColorButtonDelegate::roiStateColorChanged);
    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<CustomColorDialog*>(QApplication::activeModalWidget())) {
            opened = true;
            dialog->reject();
        }
    });
    QStyleOptionViewItem option;
    option.rect = tree.view.visualRect(tree.stateColorIndex());
    QMouseEvent press(QEvent::MouseButtonPress,
                      QPoint(option.rect.left() + 30, option.rect.center().y()), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    tree.delegate->editorEvent(&press, &tree.model, option, tree.stateColorIndex());
    // Shows that the press did reach the dialog; otherwise the missing signal below could just
    // mean a click beside the circle.
    EXPECT_TRUE(opened);
    EXPECT_EQ(stateColor.count(), 0);
    EXPECT_EQ(tree.stateColorIndex().data(Qt::UserRole + 1).toString(), "#ff0000");
}

TEST(ColorButtonDelegateTest, EditorGeometryLeavesRoomForTheCircle)
{
    ColorTree tree;
    QWidget editor(&tree.view);
    QStyleOptionViewItem option;
    option.rect = QRect(100, 40, 80, 30);
    tree.delegate->updateEditorGeometry(&editor, option, tree.stateColorIndex());
    // For a state the editor gives up 20 px on the left and 4 px at the top, keeping the right and
    // bottom edges: 120 + 60 = 180 and 44 + 26 = 70, as in the cell. A component row gives up only
    // the top 4 px.
    EXPECT_EQ(editor.geometry(), QRect(120, 44, 60, 26));
    tree.delegate->updateEditorGeometry(&editor, option, tree.componentColorIndex());
    EXPECT_EQ(editor.geometry(), QRect(100, 44, 80, 26));
}
