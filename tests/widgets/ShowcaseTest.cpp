// One window holding one of each basic control, as the screens use them.
// OXEL_SHOWCASE_PNG=<file> saves the window's picture; OXEL_SHOWCASE_SECONDS=<n>
// keeps it on screen (with its menu and tool tip open) for a screen capture.
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxClickableLabel.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxImage.h"
#include "widgets/wxImageButton.h"
#include "widgets/wxLineEdit.h"
#include "widgets/wxListWidget.h"
#include "widgets/wxMenu.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxSelectablePushButton.h"
#include "widgets/wxSlider.h"
#include "widgets/wxTextBox.h"
#include "widgets/wxToggleButton.h"
#include "widgets/wxToolTip.h"
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <set>

using namespace oxel_gui;

namespace {

// The style sheet picks the text colour by the "color" property, so the values are names of its
// rules, not necessarily colours. The property is set before the label is first shown; changing it
// later would need the style to be applied again.
QLabel* caption(const QString& text, QWidget* parent, const char* colour = "gray")
{
    auto* l = new QLabel(text, parent);
    l->setProperty("color", colour);
    return l;
}

// Builds the whole window in its constructor. The window is a plain member and owns the controls
// as children, so the raw pointers stay valid as long as the Showcase does. Only the controls that
// the test uses again after construction are kept as members.
struct Showcase
{
    QWidget window;
    wxIconButton* drawButton = nullptr;
    wxToolTip* tip = nullptr;
    wxMenu* menu = nullptr;
    wxSearchBox* search = nullptr;

    Showcase()
    {
        // The registry hands out pointers that are dereferenced below without a check, so every
        // icon named here has to exist.
        IconRegistry* icons = IconRegistry::instance();
        styledHost(&window);
        window.setWindowTitle("Controls");
        window.resize(1240, 780);
        // Row 0 holds the heading across all three columns; row 1 holds one vertical layout per
        // column.
        auto* grid = new QGridLayout(&window);
        grid->setContentsMargins(24, 20, 24, 20);
        grid->setHorizontalSpacing(28);
        grid->setVerticalSpacing(10);

        auto* title = new QLabel("Controls", &window);
        title->setProperty("color", "white-tasks");
        // Made without a parent: it becomes the window's child when the heading layout joins the
        // grid.
        auto* closeButton = new wxImageButton(QSize(32, 32), ":/Icons/Assets/Icons/close.svg",
                                              ":/Icons/Assets/Icons/close.svg", "", QSize(15, 14));
        auto* head = new QHBoxLayout;
        head->addWidget(new wxImage(&window, *icons->logoPixmap(), 40, 42));
        head->addWidget(title);
        // The stretch takes the spare width and pushes the close button to the right edge.
        head->addStretch();
        head->addWidget(closeButton);
        grid->addLayout(head, 0, 0, 1, 3);

        // Column 1: buttons
        auto* col1 = new QVBoxLayout;
        col1->addWidget(caption("Buttons", &window, "gray-tasks"));
        auto* pair = new QHBoxLayout;
        auto* cancel = new wxButtonRed("Cancel", &window);
        pair->addWidget(cancel);
        pair->addWidget(new wxButtonGreen("Confirm", &window));
        col1->addLayout(pair);
        auto* pair2 = new QHBoxLayout;
        auto* del = new wxButtonRed("Delete", &window);
        // Cancel above is the same class without this call, so both looks of the red button are in
        // the picture.
        del->setRed(true);
        pair2->addWidget(del);
        auto* blue = new wxButtonBlue("Previous", &window);
        blue->setBlue(true);
        blue->setMinimumSize(171, 40);
        pair2->addWidget(blue);
        col1->addLayout(pair2);
        auto* disabled = new wxButtonGreen("Next", &window);
        disabled->setEnabled(false);
        col1->addWidget(disabled);
        col1->addWidget(new wxButton(&window, "Plain button"));
        auto* pages = new QHBoxLayout;
        pages->addWidget(caption("Pages", &window));
        for (int i = 1; i <= 4; ++i) {
            auto* p = new wxTextButton(&window, QString::number(i), Qt::AlignCenter, "#BDBDBD");
            p->setFixedSize(28, 28);
            // Page 2 alone gets a background, standing for the current page in a row of four.
            if (i == 2)
                p->setBackgroundColor("#43bd43");
            pages->addWidget(p);
        }
        pages->addStretch();
        col1->addLayout(pages);
        auto* link = new wxClickableLabel("Forgot password?", &window);
        link->setProperty("color", "white");
        col1->addWidget(link);
        auto* tools = new QHBoxLayout;
        drawButton = new wxIconButton(&window, *icons->shapeRectIcon(), 3, QSize(24, 24));
        // Must come before setChecked(), because a Qt button that is not checkable ignores it.
        drawButton->setCheckable(true);
        drawButton->setChecked(true);
        tools->addWidget(drawButton);
        tools->addWidget(new wxIconButton(&window, *icons->shapePolygonIcon(), 1, QSize(24, 24)));
        tools->addWidget(new wxIconButton(&window, *icons->eyeIcon(), 4, QSize(24, 24)));
        auto* split = new wxIconButton(&window, *icons->splitIcon(), 2, QSize(28, 28));
        tools->addWidget(split);
        // The same icon and size as the button before it, so the enabled and disabled looks can be
        // compared side by side.
        auto* splitOff = new wxIconButton(&window, *icons->splitIcon(), 2, QSize(28, 28));
        splitOff->setEnabled(false);
        tools->addWidget(splitOff);
        tools->addWidget(new wxIconButton(&window, *icons->trashGreenIcon(), 0, QSize(20, 20)));
        tools->addStretch();
        col1->addLayout(tools);
        // The tip is tied to the draw button but stays closed here; the test opens it by hand when
        // the window is held on screen.
        tip = new wxToolTip("Rectangle", "Draw a rectangle ROI", &window, true);
        drawButton->setToolTipWidget(tip);
        // The stretch at the foot of each column takes the spare height, so the controls keep
        // together at the top.
        col1->addStretch();
        grid->addLayout(col1, 1, 0);

        // Column 2: inputs
        auto* col2 = new QVBoxLayout;
        col2->addWidget(caption("Inputs", &window, "gray-tasks"));
        search = new wxSearchBox(&window, QSize(20, 20));
        search->setMinimumHeight(40);
        col2->addWidget(search);
        auto* user = new wxLineEdit("inspector@plant-3", &window);
        user->setMinimumHeight(36);
        col2->addWidget(user);
        auto* name = new wxTextBox(&window, "Session name", "white", "rgb(86, 88, 91)");
        name->setMinimumHeight(36);
        col2->addWidget(name);
        auto* combo = new wxComboBox(&window, QSize(16, 16), QSize(20, 20));
        combo->addItem(*icons->trainIcon(), "Training set");
        combo->addItem(*icons->testIcon(), "Test set");
        combo->setMinimumHeight(40);
        col2->addWidget(combo);
        auto* list = new wxListWidget(&window);
        list->setMinimumHeight(160);
        list->resize(360, 160);
        const char* rows[] = {"Scratch", "Dent", "Missing screw"};
        for (const char* r : rows)
            list->addItem(new QListWidgetItem(*icons->roiGroupTagIcon(), r), r);
        // Rows count from 0, so this selects "Dent" and shows a selected row between two plain
        // ones.
        list->setCurrentRow(1);
        col2->addWidget(list);
        auto* slider = new wxSlider(&window, true);
        // The range is set before the value, since a slider forces its value into the range it has
        // at that moment.
        slider->setRange(0, 100);
        slider->setValue(60);
        slider->setTickPosition(QSlider::TicksBelow);
        // An interval of 25 over 0 to 100 puts ticks at 0, 25, 50, 75 and 100.
        slider->setTickInterval(25);
        col2->addWidget(caption("Confidence threshold", &window, "gray-small"));
        col2->addWidget(slider);
        col2->addStretch();
        grid->addLayout(col2, 1, 1);

        // Column 3: checkables
        auto* col3 = new QVBoxLayout;
        col3->addWidget(caption("Choices", &window, "gray-tasks"));
        auto* boxes = new QHBoxLayout;
        auto* c1 = new wxCheckBox(&window, "None");
        auto* c2 = new wxCheckBox(&window, "Some");
        // The boxes cover the unchecked, partly checked and checked states, followed by the blue
        // variant.
        c2->setCheckedMode(Qt::PartiallyChecked);
        auto* c3 = new wxCheckBox(&window, "All");
        c3->setHighlighted(true);
        c3->setCheckedMode(Qt::Checked);
        auto* c4 = new wxCheckBox(&window, "Blue");
        // A public field rather than a setter. It is set before the window is first painted, so no
        // repaint has to be asked for.
        c4->blue = true;
        c4->setCheckedMode(true);
        for (auto* c : {c1, c2, c3, c4})
            boxes->addWidget(c);
        boxes->addStretch();
        col3->addLayout(boxes);
        auto* toggles = new QHBoxLayout;
        // The two switches get identical sizes and colours and differ only in the checked state.
        auto* on = new wxToggleButton(&window, QSize(40, 20), Qt::white, QColor(67, 189, 67), QColor(80, 82, 85));
        on->setChecked(true);
        auto* off = new wxToggleButton(&window, QSize(40, 20), Qt::white, QColor(67, 189, 67), QColor(80, 82, 85));
        toggles->addWidget(on);
        toggles->addWidget(caption("Show ROIs", &window, "white"));
        toggles->addSpacing(20);
        toggles->addWidget(off);
        toggles->addWidget(caption("Show labels", &window, "white"));
        toggles->addStretch();
        col3->addLayout(toggles);
        auto* cards = new QWidget(&window);
        auto* cardsLayout = new QVBoxLayout(cards);
        // Without margins of their own the cards line up with the other rows of the column.
        cardsLayout->setContentsMargins(0, 0, 0, 0);
        // The four cards go through the ways to build one: picture, title and description with and
        // without the last flag, picture and title only, and title and description without a
        // picture.
        auto* detect = new wxSelectablePushButton(*icons->detectionPixmap(), "Object detection",
                                                  "Find and locate defects with boxes", cards, true);
        detect->setChecked(true);
        cardsLayout->addWidget(detect);
        cardsLayout->addWidget(new wxSelectablePushButton(*icons->featherPixmap(), "Classification",
                                                          "Sort whole images into classes", cards));
        cardsLayout->addWidget(new wxSelectablePushButton(*icons->importImageFolderPixmap(), "Image folder", cards));
        cardsLayout->addWidget(new wxSelectablePushButton("Anomaly detection", "Learn what good parts look like", cards));
        col3->addWidget(cards);
        col3->addStretch();
        grid->addLayout(col3, 1, 2);

        // Created and filled here but not opened, so an ordinary run never shows it.
        menu = new wxMenu(&window);
        menu->addIconAction("Rename", *icons->renameIcon(), true);
        menu->addIconAction("Export", *icons->exportIcon(), true);
        menu->addSeparator();
        menu->addIconAction("Delete", *icons->trashGreenIcon(), false);
    }
};

} // namespace

// An ordinary run only checks that the window paints something varied on the right background. The
// two environment variables add a saved picture and a held window for looking at by eye.
TEST(Showcase, OneOfEachControl)
{
    Showcase s;
    s.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.window));
    const QImage img = s.window.grab().toImage();
    std::set<QRgb> colours;
    // Every third pixel in both directions is enough: at 1240 x 780 that is 414 x 260 samples. A
    // blank window would yield a single colour, far from the more than 50 asked for.
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3)
            colours.insert(img.pixel(x, y));
    EXPECT_GT(colours.size(), 50u);
    // The point (3, 3) lies inside the grid's margins of 24 and 20 px, so no control covers it and
    // only the window's background shows.
    EXPECT_TRUE(near(img.pixelColor(3, 3), QColor(16, 19, 23)));

    const QByteArray png = qgetenv("OXEL_SHOWCASE_PNG");
    // The picture was grabbed before the menu and the tip are opened below, so the saved file does
    // not contain them.
    if (!png.isEmpty())
        img.save(QString::fromLocal8Bit(png));
    // Gives 0 when the variable is unset or not a number, and the part below is then skipped.
    const int seconds = qEnvironmentVariableIntValue("OXEL_SHOWCASE_SECONDS");
    if (seconds > 0) {
        s.window.move(0, 0);
        s.window.activateWindow();
        QApplication::setActiveWindow(&s.window);
        // The window has to be active before the search box can take the focus and show itself
        // focused.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&s.window));
        s.search->setFocus();
        QTest::keyClicks(s.search, "scratch");
        QTest::qWait(300);
        s.tip->adjustSize();
        // No mouse hovers over the button, so the tip is sized, placed and shown by hand, at the
        // position the button itself works out.
        s.tip->move(s.drawButton->toolTipPosition());
        s.tip->show();
        // popup() returns at once, unlike exec(), so the menu stays open while the wait below
        // runs.
        s.menu->popup(s.window.mapToGlobal(QPoint(980, 600)));
        // The wait takes milliseconds and keeps handling events, so the window goes on painting: a
        // value of 5 holds it for 5000 ms.
        QTest::qWait(seconds * 1000);
    }
}
