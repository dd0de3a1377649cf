/*
 * Checks by pixels that the state picker stays readable under the program's style sheet. The
 * fixture stores an image, two components and a ROI, opens the screen on them and points the
 * picker at the ROI's shape. The test then grabs the picker as an image, once plain and once with
 * its rows marked as hovered, and compares text and background brightness row by row. The colour
 * helpers turn pixels into luminance and contrast, so the limits hold for any shade that is dark
 * or light enough.
 */
#include "tests/annotation/screen/AnnotationScreenTestSupport.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/IShape.h"
#include "annotation/screen/RoiStateSelectionDialog.h"
#include "core/StyleSheet.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>

// The state picker under the program's dark style sheet: light text on a
// dark panel, also for the row under the mouse.

namespace {

// 100 wide and 70 high with its corner at (20, 20), inside the 400 x 300 image; the last point
// repeats the first to close the ring.
const char* kRect = "POLYGON((20 20,120 20,120 90,20 90,20 20))";

// Relative luminance as WCAG defines it: each channel is made linear, then weighted. The weights
// add up to 1, so black gives 0 and white gives 1.
double luminance(QColor c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The lighter colour always goes on top, so the order of the arguments does not matter. Equal
// colours give 1, and white on black gives 1.05 / 0.05 = 21.
double contrast(QColor a, QColor b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The lightest pixel of the rectangle: the text of a label.
QColor lightest(const QImage& image, QRect area)
{
    // Black is the floor: an area that lies wholly outside the image is empty after clipping and
    // returns black, which then fails the contrast check on a dark row.
    QColor best(Qt::black);
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (luminance(c) > luminance(best))
                best = c;
        }
    return best;
}

class RoiStatePickerLookTest : public AnnotationScreenTest
{
protected:
    // Returns nullptr when the shape or the picker is not found, so callers must check it first.
    // The rows are written before the screen opens the image.
    oxel_gui::RoiStateSelectionDialog* openPicker()
    {
        const int a = addImage("part", 400, 300);
        int group = 0;
        const int scratch = addComponent("Housing", "Scratch", "#e5484d", &group);
        // Goes into the group that addComponent just reported, so Housing has two states and Label
        // one.
        execInsertSql("INSERT INTO states (key, name, group_id, state_color) VALUES ('dent', 'Dent', ?, '#3e9b4f')",
                      {group});
        addComponent("Label", "Readable", "#4a90e2");
        addRoi("r1", a, group, scratch, "rect", kRect);
        makeScreen();
        screen->setStyleSheet(loadStyleSheet());
        screen->show();
        open(a);
        oxel_gui::IShape* shape = screen->findShape("r1");
        auto* picker = dynamic_cast<oxel_gui::RoiStateSelectionDialog*>(screen->scene()->roiStateSelectionDialog());
        if (!shape || !picker)
            return nullptr;
        // IShape is not a QGraphicsItem by its static type, so selecting the shape takes a cast
        // across to its other base.
        dynamic_cast<QGraphicsItem*>(shape)->setSelected(true);
        picker->setItem(shape, a);
        picker->move(560, 260);
        return picker;
    }

    // Writes the picture when OXEL_SCREENSHOT_DIR names a folder.
    static void keep(const QPixmap& picture, const QString& name)
    {
        // An unset variable reads as an empty string, so ordinary runs write no pictures.
        const QString folder = qEnvironmentVariable("OXEL_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            picture.save(QDir(folder).filePath(name));
    }
};

} // namespace

TEST_F(RoiStatePickerLookTest, RowsAreLightTextOnTheDarkPanelAlsoUnderTheMouse)
{
    oxel_gui::RoiStateSelectionDialog* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->isVisible());
    ASSERT_EQ(picker->stack()->currentIndex(), 1);
    const QList<oxel_gui::SelectableStates*> rows = picker->rows();
    ASSERT_EQ(rows.size(), 5);  // two headers, three states
    keep(screen->grab(), QStringLiteral("annotation-state-picker.png"));
    if (!qEnvironmentVariableIsEmpty("OXEL_SCREENSHOT_DIR") && QTest::qWaitForWindowExposed(screen.get())) {
        // On a real display (Xvfb) the whole screen as the display shows it.
        QTest::qWait(200);
        keep(QGuiApplication::primaryScreen()->grabWindow(0), QStringLiteral("annotation-state-picker-display.png"));
    }

    for (bool hovered : {false, true}) {
        for (oxel_gui::SelectableStates* row : rows) {
            // Setting the attribute by hand makes Qt draw the row as hovered without moving a real
            // pointer. Component rows are left out, so both passes check them in their plain look.
            if (!row->isComponentRow())
                row->setAttribute(Qt::WA_UnderMouse, hovered);
            row->update();
        }
        const QImage image = picker->grab().toImage();
        if (hovered)
            keep(picker->grab(), QStringLiteral("annotation-state-picker-hover.png"));
        for (oxel_gui::SelectableStates* row : rows) {
            SCOPED_TRACE((row->text() + (hovered ? " hovered" : "")).toStdString());
            // The image shows the picker, so row and label positions are mapped into the picker's
            // coordinates before pixels are read.
            const QRect area(row->mapTo(picker, QPoint(0, 0)), row->size());
            const auto* label = row->findChild<QLabel*>();
            ASSERT_NE(label, nullptr);
            const QRect text(label->mapTo(picker, QPoint(0, 0)), label->size());
            // Between the name and the swatch only the row's background shows.
            const QColor background = image.pixelColor(area.left() + area.width() * 3 / 5, area.center().y());
            EXPECT_LT(luminance(background), 0.05) << background.name().toStdString();
            // On pure black a ratio of 7 needs a text luminance of 0.3, since 0.35 / 0.05 = 7. The
            // lightest pixel stands for the text because glyph edges are blended with the
            // background.
            EXPECT_GE(contrast(lightest(image, text), background), 7.0);
        }
    }
    // The empty space under the rows is the same dark panel.
    const QImage image = picker->grab().toImage();
    // Taken from the row listed last; the sample lies 6 pixels below its bottom edge.
    const QRect last(rows.last()->mapTo(picker, QPoint(0, 0)), rows.last()->size());
    EXPECT_LT(luminance(image.pixelColor(last.center().x(), last.bottom() + 6)), 0.05);
}
