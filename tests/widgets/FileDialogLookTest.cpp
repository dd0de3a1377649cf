#include "WidgetTestSupport.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

double luminance(QRgb c)
{
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Background = the commonest colour of the area; the text's contrast = that
// of the colour farthest from it.
double textContrastIn(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(it.key(), background));
    return best;
}

} // namespace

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
        EXPECT_GE(checked, 3) << "the dialog's buttons and labels were looked at";
    }
}
