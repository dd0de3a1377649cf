#include "storage/Database.h"
#include "storage/Schema.h"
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

// Background = the commonest colour of the area, text = the colour farthest from it.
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

QString darkStyleSheet()
{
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
            if (advanced->isChecked() != unfolded)
                advanced->click();
            QTest::qWait(20);
            const QImage shot = host.grab().toImage();
            const QRect area(advanced->mapTo(&host, QPoint(0, 0)), advanced->size());
            const QRgb middle = shot.pixel(area.left() + 1, area.center().y());
            EXPECT_LT(luminance(middle), 0.1) << c.name << ": the button face is light";
            EXPECT_GE(textContrastIn(shot, area), 4.5) << c.name << (unfolded ? " unfolded" : " folded");
        }
    }
    closeLocalDatabase();
}
