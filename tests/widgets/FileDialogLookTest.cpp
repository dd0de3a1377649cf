/*
 * Shows Qt's file dialog over a styled host, once for opening and once for saving, and measures
 * the text contrast of its buttons and labels in a grabbed picture.
 */
#include "WidgetTestSupport.h"
#include "tests/support/Contrast.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using contrast_support::textContrastIn;

// Qt's own file dialog opened from inside the dark main window: the texts of
// its buttons and labels stand out from their backgrounds.
TEST(FileDialogLook, ButtonsAndLabelsAreReadable)
{
    QWidget host;
    styledHost(&host);
    host.resize(1000, 700);
    host.show();
    for (QFileDialog::AcceptMode mode : {QFileDialog::AcceptOpen, QFileDialog::AcceptSave}) {
        QFileDialog dialog(&host, "Choose", QDir::tempPath());
        // Set before showing: a native dialog would offer no Qt child widgets to search or grab.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(mode);
        dialog.resize(700, 450);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(20);
        const QImage shot = dialog.grab().toImage();
        int checked = 0;
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (!button->isVisible() || !button->isEnabled() || button->text().isEmpty())
                continue;
            // Children may be nested, so their corner is mapped to the dialog, whose coordinates
            // the picture uses. Cutting 3 pixels from each side keeps the button's edge out of the
            // measurement.
            const QRect area(button->mapTo(&dialog, QPoint(0, 0)), button->size());
            EXPECT_GE(textContrastIn(shot, area.adjusted(3, 3, -3, -3)), 4.5) << button->text().toStdString();
            ++checked;
        }
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            const QRect area(label->mapTo(&dialog, QPoint(0, 0)), label->size());
            EXPECT_GE(textContrastIn(shot, area), 4.5) << label->text().toStdString();
            ++checked;
        }
        // Without this count, a dialog in which nothing was found would pass with both loops
        // empty.
        EXPECT_GE(checked, 3) << "the dialog's buttons and labels were looked at";
    }
}
