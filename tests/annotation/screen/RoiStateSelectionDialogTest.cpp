/*
 * Tests the state picker against a real scene and database: what it lists, how large it gets,
 * where it opens, and what a click stores. A test writes components and states, places shapes in
 * the scene, calls setItem and then clicks a row or button. Results are read from three sides: the
 * picker itself, the database rows, and the signals it sent. States must be stored before setItem,
 * which fills the rows. The fixture records two of the signals in its own lists, and QSignalSpy
 * covers the others.
 */
#include "annotation/screen/RoiStateSelectionDialog.h"
#include "tests/annotation/screen/ScenePopupsSceneSupport.h"
#include "widgets/wxButtons.h"
#include "widgets/wxIconButton.h"

#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace oxel_gui;

class RoiStateSelectionDialogTest : public PopupSceneTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because the picker is built on its scene.
        PopupSceneTest::SetUp();
        screen.resize(900, 700);
        picker = new RoiStateSelectionDialog(scene.get(), nullptr);
        // As the annotation screen does: the picker becomes its child.
        picker->setParent(&screen);
        screen.show();
        recordSignals();
    }

    // Shapes know their ROI by key while addRoi returns an id, so this turns one into the other.
    std::string keyOf(int roi) { return text("SELECT key FROM rois WHERE id = ?", {roi}); }
    // A rectangle with a stored ROI, selected.
    RectangleItem* storedShape(int group, int state, int x)
    {
        // A 20 x 20 square with its top at y 10. Callers space x by 50 or more, so that shapes do
        // not overlap.
        auto* shape = rectangle(box(x, 10, x + 20, 30));
        // The key is what ties the shape to its row; a shape without one counts as not stored yet.
        shape->setRoiKey(keyOf(addRoi(group, state)));
        shape->setSelected(true);
        return shape;
    }
    // Returns the first row with that text, header or state, so names must differ within a test.
    // It is nullptr when no row matches.
    SelectableStates* rowNamed(const QString& name)
    {
        for (SelectableStates* row : picker->rows())
            if (row->text() == name)
                return row;
        return nullptr;
    }
    QStringList rowTexts()
    {
        QStringList out;
        // Header rows are put in brackets, so one list comparison checks order, text and kind of
        // row together.
        for (SelectableStates* row : picker->rows())
            out << (row->isComponentRow() ? "[" + row->text() + "]" : row->text());
        return out;
    }

    // What one undo signal carried: the group as a key, but the state as a row id, with -1 for a
    // shape that had no state.
    struct UndoCall
    {
        IShape* shape;
        std::string oldGroup;
        int oldState;
    };
    // The undo and add-state signals carry types Qt's meta-type system does
    // not know, so they are recorded by plain connections.
    void recordSignals()
    {
        QObject::connect(picker, &RoiStateSelectionDialog::addUndoCommand, picker,
                         [this](IShape* s, std::string g, int st) { undo.push_back({s, g, st}); });
        QObject::connect(picker, &RoiStateSelectionDialog::addStateClicked, picker,
                         [this](IShape* s) { addClicks.push_back(s); });
    }

    QWidget screen;
    // Owned by `screen` through setParent, so nothing here deletes it.
    RoiStateSelectionDialog* picker = nullptr;
    std::vector<UndoCall> undo;
    std::vector<IShape*> addClicks;
};

TEST_F(RoiStateSelectionDialogTest, ListsVisibleComponentsWithStatesSortedByName)
{
    const int g = addComponent("Defects");
    addState(g, "beta");
    addState(g, "Alpha");
    addState(g, "alpha2");
    addComponent("Hidden", true);
    const int g2 = addComponent("Parts");
    addState(g2, "b");
    addState(g2, "B");  // equal names keep their id order
    auto* shape = rectangle(box(10, 10, 50, 50));

    picker->setItem(shape, imageId);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->stack()->currentIndex(), 1);
    // A plain byte order would put "B" before "b". That they come in the order they were added
    // shows that case is ignored and ties fall back to the id. The hidden component is missing
    // altogether.
    EXPECT_EQ(rowTexts(), (QStringList{"[Defects]", "Alpha", "alpha2", "beta", "[Parts]", "b", "B"}));
    for (SelectableStates* row : picker->rows()) {
        EXPECT_EQ(row->width(), 250);
        // Headers are disabled, so they cannot be picked like a state.
        EXPECT_EQ(row->isEnabled(), !row->isComponentRow());
        EXPECT_EQ(row->swatch() != nullptr, !row->isComponentRow());
    }
    EXPECT_EQ(rowNamed("Alpha")->swatch()->color(), QColor("#ff0000"));
    EXPECT_EQ(picker->item(), shape);
    EXPECT_EQ(picker->imageId(), imageId);
}

// A name too wide for its row must be shortened, with the full name as tip; a name that fits gets
// no tip. Both a state and a header are tried, since only state rows lose room to a swatch.
TEST_F(RoiStateSelectionDialogTest, LongNamesFitTheirRowOrShowATip)
{
    const std::string longName = "Scratch on the left flange near the second bolt hole";
    const int g = addComponent("A component whose name is far wider than the picker");
    addState(g, "OK");
    addState(g, longName);
    picker->setItem(rectangle(box(10, 10, 50, 50)), imageId);
    // Lets pending layout work run, so the positions read below are final.
    QCoreApplication::processEvents();
    struct Case
    {
        QString name;
        bool cut;
    };
    const Case cases[] = {{"OK", false},
                          {QString::fromStdString(longName), true},
                          {"A component whose name is far wider than the picker", true}};
    for (const Case& c : cases) {
        SelectableStates* row = rowNamed(c.name);
        ASSERT_NE(row, nullptr) << c.name.toStdString();
        EXPECT_EQ(row->width(), 250);
        auto* label = row->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        // QRect::right() is the last pixel inside, so a label ending flush with a 250 wide row has
        // 249 here.
        EXPECT_LE(label->geometry().right(), row->width() - 1) << c.name.toStdString();
        // Measures the text actually shown, not the full name, so a shortened text that still ran
        // over would be caught.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(row->shownText()), label->width()) << c.name.toStdString();
        if (row->swatch()) {
            EXPECT_LE(row->swatch()->geometry().right(), row->width() - 1) << "the swatch is pushed out";
            EXPECT_GE(row->swatch()->x(), label->geometry().right()) << "the name runs under the swatch";
        }
        EXPECT_EQ(row->shownText() != c.name, c.cut) << c.name.toStdString();
        EXPECT_EQ(row->toolTip(), c.cut ? c.name : QString()) << c.name.toStdString();
    }
}

// With only a hidden component there is nothing to pick, so the picker still opens but on page 0
// instead of the list on page 1.
TEST_F(RoiStateSelectionDialogTest, NoVisibleComponentShowsNoStatesPage)
{
    addComponent("Hidden", true);
    auto* shape = rectangle(box(10, 10, 50, 50));
    picker->setItem(shape, imageId);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->stack()->currentIndex(), 0);
    EXPECT_EQ(picker->stack()->size(), QSize(250, 274));
    EXPECT_FALSE(picker->copyButton()->isEnabled());
    EXPECT_TRUE(picker->rows().isEmpty());
}

// Two rows give a list lower than 274; with many more the height stops at 274 while the width
// stays 272.
TEST_F(RoiStateSelectionDialogTest, SizeFollowsTheRowsUntilTheyScroll)
{
    const int g = addComponent("Few");
    addState(g, "OK");
    auto* shape = rectangle(box(10, 10, 50, 50));
    picker->setItem(shape, imageId);
    EXPECT_EQ(picker->stack()->width(), 272);
    const int fewHeight = picker->stack()->height();
    EXPECT_LT(fewHeight, 274);
    EXPECT_GT(fewHeight, 85);

    for (int i = 0; i < 30; ++i)
        addState(g, "State " + std::to_string(i));
    // setItem is called again to make the picker read the added states. The 32 rows are one
    // header, "OK" and the 30 new ones.
    picker->setItem(shape, imageId);
    EXPECT_EQ(picker->stack()->size(), QSize(272, 274));
    EXPECT_EQ(rowTexts().size(), 32);
}

// The button goes through four cases: no stored ROI, stored, locked, and unlocked again. Each
// change is followed by setItem, as the button is checked after the picker opens anew.
TEST_F(RoiStateSelectionDialogTest, CopyButtonNeedsAStoredUnlockedRoi)
{
    const int g = addComponent("G");
    const int s = addState(g, "OK");
    auto* fresh = rectangle(box(10, 10, 50, 50));
    picker->setItem(fresh, imageId);
    EXPECT_FALSE(picker->copyButton()->isEnabled());

    auto* stored = storedShape(g, s, 100);
    picker->setItem(stored, imageId);
    EXPECT_TRUE(picker->copyButton()->isEnabled());

    // No WHERE is needed, as the test stores a single ROI.
    execSql("UPDATE rois SET is_locked = 1");
    picker->setItem(stored, imageId);
    EXPECT_FALSE(picker->copyButton()->isEnabled());

    execSql("UPDATE rois SET is_locked = 0");
    picker->setItem(stored, imageId);
    QSignalSpy copy(picker, &RoiStateSelectionDialog::copyToOtherImagesClicked);
    picker->copyButton()->click();
    EXPECT_EQ(copy.count(), 1);
    EXPECT_FALSE(picker->isVisible());
}

// Three shapes are selected and "NG" is clicked. Two of them change from OK to NG and send one
// undo signal each; the third already has NG and sends none. The list is refreshed once for the
// whole click, not once per shape.
TEST_F(RoiStateSelectionDialogTest, ClickAssignsStateToEverySelectedShapeOneCommandPerChange)
{
    const int g = addComponent("G");
    const int ok = addState(g, "OK");
    const int other = addComponent("Other");
    const int ng = addState(other, "NG", "#00ff00");
    auto* a = storedShape(g, ok, 10);
    auto* b = storedShape(g, ok, 60);
    auto* c = storedShape(other, ng, 110);  // already NG: no command

    QSignalSpy refresh(picker, &RoiStateSelectionDialog::updateRoiList);
    QSignalSpy added(scene.get(), &GraphicsScene::newRoiAddedToBackend);
    picker->setItem(a, imageId);
    QTest::mouseClick(rowNamed("NG"), Qt::LeftButton);

    EXPECT_FALSE(picker->isVisible());
    ASSERT_EQ(undo.size(), 2u);
    EXPECT_EQ(refresh.count(), 1);
    // All three shapes had stored ROIs, so none is announced as new.
    EXPECT_EQ(added.count(), 0);
    for (const UndoCall& call : undo) {
        // The undo signal carries the values from before the click, although the rows now hold the
        // new ones.
        EXPECT_EQ(call.oldGroup, "g_G");
        EXPECT_EQ(call.oldState, ok);
    }
    // Checked as a set, since the order in which the selected shapes are handled is not fixed
    // here.
    QList<IShape*> commanded{undo[0].shape, undo[1].shape};
    EXPECT_TRUE(commanded.contains(a) && commanded.contains(b));
    for (IShape* shape : {static_cast<IShape*>(a), static_cast<IShape*>(b), static_cast<IShape*>(c)}) {
        auto key = shape->roiKey();
        EXPECT_EQ(scalar("SELECT state_id FROM roi_states rs JOIN rois r ON r.id = rs.roi_id "
                         "WHERE r.key = ?",
                         {key}),
                  ng);
        // The new state belongs to another component, so the ROI's group has to move along with
        // its state.
        EXPECT_EQ(scalar("SELECT roi_group_id FROM rois WHERE key = ?", {key}), other);
        // The shape takes the state's colour, #00ff00, at alpha 128, so the image shows through.
        EXPECT_EQ(shape->color(), QColor(0, 255, 0, 128));
    }
    // One link per ROI: the old link is replaced, not kept beside the new one.
    EXPECT_EQ(scalar("SELECT count(*) FROM roi_states"), 3);
}

// A shape with no ROI key gets its row, geometry and state link from a single click, and the scene
// announces the new key.
TEST_F(RoiStateSelectionDialogTest, FreshShapeGetsRoiRowLinkAndUndoWithoutOldState)
{
    const int g = addComponent("G");
    const int ok = addState(g, "OK", "#123456");
    addRoi(g, ok);  // named "Roi" by the fixture
    auto* shape = rectangle(box(10, 10, 50, 40));
    shape->setSelected(true);

    QSignalSpy added(scene.get(), &GraphicsScene::newRoiAddedToBackend);
    picker->setItem(shape, imageId);
    QTest::mouseClick(rowNamed("OK"), Qt::LeftButton);

    ASSERT_FALSE(shape->roiKey().empty());
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).toString().toStdString(), shape->roiKey());
    ASSERT_EQ(undo.size(), 1u);
    EXPECT_EQ(undo[0].shape, shape);
    // There is no earlier group to report, so the chosen one is sent; the -1 is what marks that no
    // state came before.
    EXPECT_EQ(undo[0].oldGroup, "g_G");
    EXPECT_EQ(undo[0].oldState, -1);
    const std::string key = shape->roiKey();
    // rfind with start 0 can only match at the beginning, so a result of 0 means the name starts
    // with "Roi " and has something added after it or at least the space.
    EXPECT_EQ(text("SELECT name FROM rois WHERE key = ?", {key}).rfind("Roi ", 0), 0u);
    EXPECT_EQ(scalar("SELECT state_id FROM roi_states rs JOIN rois r ON r.id = rs.roi_id WHERE r.key = ?",
                     {key}),
              ok);
    // The corners of box(10, 10, 50, 40) in order, with the first repeated at the end to close the
    // ring.
    EXPECT_EQ(text("SELECT g.wkt FROM geometries g JOIN rois r ON r.id = g.roi_id WHERE r.key = ?", {key}),
              "POLYGON((10 10,50 10,50 40,10 40,10 10))");
    EXPECT_EQ(scalar("SELECT is_locked FROM rois WHERE key = ?", {key}), 0);
    EXPECT_EQ(shape->color(), QColor(0x12, 0x34, 0x56, 128));
}

// A whole-image shape is the only target even while another shape is selected, and its row is
// stored as locked.
TEST_F(RoiStateSelectionDialogTest, WholeImageRectangleAloneIsTargetAndStoredLocked)
{
    const int g = addComponent("G");
    addState(g, "OK");
    auto* whole = rectangle(box(0, 0, kWidth, kHeight), true);
    auto* other = rectangle(box(10, 10, 50, 40));
    other->setSelected(true);

    picker->setItem(whole, imageId);
    QTest::mouseClick(rowNamed("OK"), Qt::LeftButton);
    ASSERT_FALSE(whole->roiKey().empty());
    EXPECT_TRUE(other->roiKey().empty());
    EXPECT_EQ(scalar("SELECT is_locked FROM rois WHERE key = ?", {whole->roiKey()}), 1);
    EXPECT_EQ(scalar("SELECT is_whole_image_roi FROM rois WHERE key = ?", {whole->roiKey()}), 1);
}

// Picking the state a ROI already has is no change to undo, but colour and outline are still
// brought up to date.
TEST_F(RoiStateSelectionDialogTest, SameStateAgainRecoloursAndStoresWithoutCommand)
{
    const int g = addComponent("G");
    const int ok = addState(g, "OK", "#0000ff");
    auto* shape = storedShape(g, ok, 10);
    shape->setColor(QColor(1, 2, 3));
    // Puts a wrong outline in the row, so the last check passes only if the click wrote the
    // shape's real one, the square from (10, 10) to (30, 30).
    execSql("UPDATE geometries SET wkt = 'POLYGON((0 0,1 0,1 1,0 1,0 0))'");

    picker->setItem(shape, imageId);
    QTest::mouseClick(rowNamed("OK"), Qt::LeftButton);
    EXPECT_EQ(undo.size(), 0u);
    EXPECT_EQ(shape->color(), QColor(0, 0, 255, 128));
    EXPECT_EQ(text("SELECT wkt FROM geometries"), "POLYGON((10 10,30 10,30 30,10 30,10 10))");
}

// A left click on a header and a right click on a state must both do nothing: the picker stays
// open and the stored state stays OK.
TEST_F(RoiStateSelectionDialogTest, HeaderRowsAndOtherButtonsChangeNothing)
{
    const int g = addComponent("G");
    const int ok = addState(g, "OK");
    const int ng = addState(g, "NG");
    auto* shape = storedShape(g, ok, 10);
    QSignalSpy refresh(picker, &RoiStateSelectionDialog::updateRoiList);
    picker->setItem(shape, imageId);

    QTest::mouseClick(rowNamed("G"), Qt::LeftButton);
    QTest::mouseClick(rowNamed("NG"), Qt::RightButton);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(undo.size(), 0u);
    EXPECT_EQ(refresh.count(), 0);
    EXPECT_EQ(scalar("SELECT state_id FROM roi_states"), ok);
    (void)ng;
}

// With two shapes selected the button does nothing and the picker stays open. With one it sends
// that shape and closes. For the whole-image rectangle the selection does not count.
TEST_F(RoiStateSelectionDialogTest, AddComponentButtonNeedsOneSelectedShapeOrTheWholeImage)
{
    auto* a = rectangle(box(10, 10, 50, 40));
    auto* b = rectangle(box(60, 10, 90, 40));
    a->setSelected(true);
    b->setSelected(true);

    picker->setItem(a, imageId);
    picker->addComponentButton()->click();
    EXPECT_EQ(addClicks.size(), 0u);
    EXPECT_TRUE(picker->isVisible());

    b->setSelected(false);
    picker->addComponentButton()->click();
    ASSERT_EQ(addClicks.size(), 1u);
    EXPECT_EQ(addClicks[0], static_cast<IShape*>(a));
    EXPECT_FALSE(picker->isVisible());

    auto* whole = rectangle(box(0, 0, kWidth, kHeight), true);
    // Adds a selected shape beside the whole-image one, to show that this no longer blocks the
    // button.
    b->setSelected(true);
    picker->setItem(whole, imageId);
    picker->addComponentButton()->click();
    ASSERT_EQ(addClicks.size(), 2u);
    EXPECT_EQ(addClicks[1], static_cast<IShape*>(whole));
}

// The picker is still open on a shape that has been deleted. A click on a state must then close it
// without using the old pointer, storing a ROI or refreshing the list.
TEST_F(RoiStateSelectionDialogTest, AShapeGoneWithTheImageIsNotTouched)
{
    const int g = addComponent("G");
    addState(g, "OK");
    auto* shape = rectangle(box(10, 10, 50, 40));
    shape->setSelected(true);
    picker->setItem(shape, imageId);
    // Fetched before the delete, so the click lands on the row that was filled for the shape now
    // gone.
    SelectableStates* row = rowNamed("OK");
    delete shape;
    QSignalSpy refresh(picker, &RoiStateSelectionDialog::updateRoiList);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(refresh.count(), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM rois"), 0);
}

TEST_F(RoiStateSelectionDialogTest, OpensAtTheCursorAndStaysAboveTheParentsBottom)
{
    const int g = addComponent("G");
    addState(g, "OK");
    // The window needs its place on the display before mapToGlobal gives positions that still hold
    // when the picker opens.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    auto* shape = rectangle(box(10, 10, 50, 40));

    // The cursor is set in global coordinates, while the picker, as a child of `screen`, reports
    // its position relative to it.
    QCursor::setPos(screen.mapToGlobal(QPoint(100, 120)));
    picker->setItem(shape, imageId);
    EXPECT_EQ(picker->pos(), QPoint(100, 120));

    QCursor::setPos(screen.mapToGlobal(QPoint(100, 690)));
    picker->setItem(shape, imageId);
    EXPECT_EQ(picker->pos().x(), 100);
    // Opened at y 690 in a window 700 high it would run past the bottom, so it moves up to end 3
    // pixels above; a picker 300 high would sit at y 397. The x position is kept.
    EXPECT_EQ(picker->pos().y(), screen.height() - picker->height() - 3);
}
