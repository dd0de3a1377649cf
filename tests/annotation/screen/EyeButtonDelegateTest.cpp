/*
 * Clicks the eye cells in a tree of components and their ROIs and checks three things: the
 * visibility kept in the model, the signals sent by the delegate and the painted pixels. The
 * fixture fills the store, loads the model from it and sets up the view before any click, because
 * clicks are aimed at laid-out cells. An ROI's eye and its component's eye affect each other, but
 * only the clicked one is reported by signal.
 */
#include "annotation/screen/EyeButtonDelegate.h"
#include "annotation/screen/RoiListModel.h"
#include "RoiListModelTestSupport.h"

#include <QSignalSpy>

using oxel_gui::EyeButtonDelegate;
using oxel_gui::RoiListModel;

namespace {

class EyeButtonDelegateTest : public PanelStoreTest
{
protected:
    // Component A has one ROI and B has two. A shows how hiding the last visible ROI closes the
    // parent's eye, B how the parent's eye hides several ROIs. The base set-up comes first because
    // the records need its store.
    void SetUp() override
    {
        PanelStoreTest::SetUp();
        const int image = addImage(imageset.id);
        groupA = addGroup("A");
        const int a = addState(groupA, "NOK");
        onlyRoi = addRoi(image, groupA, a);
        groupB = addGroup("B");
        const int b = addState(groupB, "OK");
        addRoi(image, groupB, b);
        addRoi(image, groupB, b);
        model.setImage(&imageset, image);
        // setItemDelegateForColumn() does not take ownership; the view deletes the delegate
        // because it is its parent.
        delegate = new EyeButtonDelegate(&view);
        view.setItemDelegateForColumn(2, delegate);
        prepareTree(view, &model, {162, 120, 35});
    }
    // visualRect() is in viewport coordinates, so the event goes to the viewport and not to the
    // view. A row under a collapsed parent has no rectangle to hit.
    void click(const QModelIndex& index, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(view.viewport(), button, Qt::NoModifier, view.visualRect(index).center());
    }

    // Declared before the view so that it is destroyed after it; members go in reverse order.
    RoiListModel model;
    QTreeView view;
    EyeButtonDelegate* delegate = nullptr;
    int groupA = 0;
    int groupB = 0;
    int onlyRoi = 0;
};

} // namespace

TEST_F(EyeButtonDelegateTest, OnlyVisibleRoiClosesBothEyes)
{
    QSignalSpy roiEyes(delegate, &EyeButtonDelegate::roiVisibilityChanged);
    QSignalSpy groupEyes(delegate, &EyeButtonDelegate::roiGroupVisibilityChanged);
    const QModelIndex a = model.index(0, 0);
    const QModelIndex eye = model.index(0, 2, a);

    click(eye);
    ASSERT_EQ(roiEyes.count(), 1);
    // The signal carries the ROI's key, not its id, so the expected value is looked up in the
    // store.
    EXPECT_EQ(roiEyes[0][0].toString().toStdString(),
              text("SELECT key FROM rois WHERE id = ?", {onlyRoi}));
    EXPECT_EQ(roiEyes[0][1].toBool(), false);
    EXPECT_FALSE(eye.data().toBool());
    EXPECT_FALSE(model.index(0, 2).data().toBool()) << "the component's eye closes too";
    // The component's eye closed as a consequence and not by a click, so no group signal may be
    // sent for it.
    EXPECT_EQ(groupEyes.count(), 0);

    click(eye);
    EXPECT_EQ(roiEyes.count(), 2);
    EXPECT_TRUE(roiEyes[1][1].toBool());
    EXPECT_TRUE(model.index(0, 2).data().toBool());
}

// One click on the parent gives one group signal, and the eyes of both children close with it.
TEST_F(EyeButtonDelegateTest, ComponentEyeHidesItsRois)
{
    QSignalSpy groupEyes(delegate, &EyeButtonDelegate::roiGroupVisibilityChanged);
    const QModelIndex b = model.index(1, 0);
    click(model.index(1, 2));
    ASSERT_EQ(groupEyes.count(), 1);
    EXPECT_EQ(groupEyes[0][0].toString().toStdString(),
              text("SELECT key FROM roi_groups WHERE id = ?", {groupB}));
    EXPECT_FALSE(groupEyes[0][1].toBool());
    EXPECT_FALSE(model.index(0, 2, b).data().toBool());
    EXPECT_FALSE(model.index(1, 2, b).data().toBool());
}

TEST_F(EyeButtonDelegateTest, OtherClicksChangeNothing)
{
    QSignalSpy roiEyes(delegate, &EyeButtonDelegate::roiVisibilityChanged);
    const QModelIndex eye = model.index(0, 2, model.index(0, 0));
    click(eye, Qt::RightButton);
    // A left click on the name column of the same row must not act as a click on the eye.
    click(model.index(0, 0, model.index(0, 0)));
    EXPECT_EQ(roiEyes.count(), 0);
    EXPECT_TRUE(eye.data().toBool());

    // A press outside the cell rectangle, sent straight to the delegate.
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 35, 20);
    QMouseEvent outside(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
    // The point (100, 100) lies outside the 35 by 20 cell, so the eye must stay open although the
    // index is valid. The second call passes an invalid index and has to be declined with false.
    delegate->editorEvent(&outside, &model, option, eye);
    EXPECT_TRUE(eye.data().toBool());
    EXPECT_FALSE(delegate->editorEvent(&outside, &model, option, QModelIndex()));
}

TEST_F(EyeButtonDelegateTest, RowGoneFromTheStoreReportsNothing)
{
    QSignalSpy roiEyes(delegate, &EyeButtonDelegate::roiVisibilityChanged);
    // Deleted behind the model's back: the tree still lists the ROI and flips its eye, but nothing
    // is announced for a row the store no longer has.
    execSql("DELETE FROM rois WHERE id = ?", {onlyRoi});
    const QModelIndex eye = model.index(0, 2, model.index(0, 0));
    click(eye);
    EXPECT_EQ(roiEyes.count(), 0);
    EXPECT_FALSE(eye.data().toBool()) << "the list's own eye still flips";
}

TEST_F(EyeButtonDelegateTest, PaintsHoverSelectionAndEither)
{
    const QModelIndex eye = model.index(0, 2, model.index(0, 0));
    const QSize size(35, 30);
    // Both flags are set, and the hover colour must win over the selection colour. Pixel (1, 1) is
    // in the corner, so it shows the background and not the eye.
    const QImage hover = paintCell(*delegate, eye, size, QStyle::State_MouseOver | QStyle::State_Selected);
    EXPECT_EQ(hover.pixelColor(1, 1), QColor("#26282C"));
    const QImage selected = paintCell(*delegate, eye, size, QStyle::State_Selected);
    EXPECT_EQ(selected.pixelColor(1, 1), QColor("#2D2F33"));
    const QImage plain = paintCell(*delegate, eye, size);
    // Without either flag the background is left transparent.
    EXPECT_EQ(plain.pixelColor(1, 1).alpha(), 0);
    // Three points at mid-height are added up, so the check passes if any of them has ink and does
    // not depend on the exact outline of the picture.
    EXPECT_NE(plain.pixelColor(17, 15).alpha() + plain.pixelColor(12, 15).alpha() +
                  plain.pixelColor(22, 15).alpha(),
              0)
        << "the eye is drawn in the middle";

    model.setData(eye, false, Qt::DisplayRole);
    EXPECT_NE(paintCell(*delegate, eye, size), plain) << "a crossed eye when hidden";

    // Other columns are not drawn at all.
    const QImage name = paintCell(*delegate, model.index(0, 0, model.index(0, 0)), size,
                                  QStyle::State_MouseOver);
    // Hover is set here as well, so a delegate that painted this column would leave its background
    // colour behind.
    EXPECT_EQ(pixelsNear(name, QColor("#26282C"), 0), 0);
}
