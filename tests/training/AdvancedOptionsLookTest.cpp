/*
 * Puts each of the two wizard pages into a host window under the dark style sheet, takes a picture
 * of it and measures in the pixels how the "Advanced Options" button reads. A table gives each
 * page a function that builds it and one that finds its button, so a single loop serves both. The
 * local database is opened before the first page is built and closed after the last host is gone.
 */
#include "storage/Database.h"
#include "storage/Schema.h"
#include "tests/support/Contrast.h"
#include "training/TrainingArchitectureSelection.h"
#include "training/TrainingHyperparameterSelection.h"

#include <QFile>
#include <QHash>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using contrast_support::luminance;
using contrast_support::textContrastIn;

QString darkStyleSheet()
{
    // A resource that cannot be opened gives an empty string, and the pages are then drawn without
    // the dark style.
    QFile f(QStringLiteral(":/Styles/Styles/dark.qss"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// "Advanced Options" on both wizard pages reads as white text on the dark
// page, folded and unfolded.
TEST(AdvancedOptions, WhiteTextOnTheDarkPage)
{
    initializeLocalDatabase();
    struct Case
    {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
        std::function<QPushButton*(QWidget*)> button;
    };
    const Case cases[] = {
        {"architecture",
         [](QWidget* host) {
             auto* page = new oxel_gui::TrainingArchitectureSelection(host);
             page->showDetectionChoices();
             return page;
         },
         [](QWidget* page) { return static_cast<oxel_gui::TrainingArchitectureSelection*>(page)->advancedButton(); }},
        {"training parameters",
         [](QWidget* host) { return new oxel_gui::TrainingHyperparameterSelection(host); },
         [](QWidget* page) {
             return static_cast<oxel_gui::TrainingHyperparameterSelection*>(page)->advancedButton();
         }},
    };
    for (const Case& c : cases) {
        QWidget host;
        host.setProperty("type", "main_window");
        // The added rule selects by object name, so it colours the host alone and depends on the
        // name "host" set below.
        host.setStyleSheet(darkStyleSheet() + QStringLiteral("QWidget#host{background-color: rgb(26, 29, 33);}"));
        host.setObjectName("host");
        host.setAttribute(Qt::WA_StyledBackground);
        host.resize(1000, 700);
        auto* layout = new QVBoxLayout(&host);
        QWidget* page = c.make(&host);
        layout->addWidget(page);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QPushButton* advanced = c.button(page);
        ASSERT_TRUE(advanced->isVisible()) << c.name;
        for (bool unfolded : {false, true}) {
            // Clicks only when the state differs, so the loop holds whichever way the button
            // starts.
            if (advanced->isChecked() != unfolded)
                advanced->click();
            QTest::qWait(20);
            const QImage shot = host.grab().toImage();
            const QRect area(advanced->mapTo(&host, QPoint(0, 0)), advanced->size());
            // One pixel inside the left edge at half height lies on the button face, clear of the
            // label. The face must be dark because the contrast ratio alone would also accept dark
            // text on a light button.
            const QRgb middle = shot.pixel(area.left() + 1, area.center().y());
            EXPECT_LT(luminance(middle), 0.1) << c.name << ": the button face is light";
            EXPECT_GE(textContrastIn(shot, area), 4.5) << c.name << (unfolded ? " unfolded" : " folded");
        }
    }
    closeLocalDatabase();
}
