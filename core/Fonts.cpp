/*
 * Registers the font files of the resources with Qt's font database and builds upright,
 * antialiased Inter fonts from a weight and a point size.
 */
#include "core/Fonts.h"

#include <QFontDatabase>

InterFontProvider* loadInterFonts()
{
    // The initialiser runs on the first call only; later calls get the same provider, which is not
    // deleted and so stays valid until the process ends.
    static InterFontProvider* provider = [] {
        const char* files[] = {
            ":/Fonts/Assets/Fonts/Inter/Inter-Bold.ttf",
            ":/Fonts/Assets/Fonts/Inter/Inter-Medium.ttf",
            ":/Fonts/Assets/Fonts/Inter/Inter-Light.ttf",
            ":/Fonts/Assets/Fonts/Inter/Inter-Regular.ttf",
            ":/Fonts/Assets/Fonts/Inter/Inter-SemiBold.ttf",
        };
        for (const char* f : files)
            QFontDatabase::addApplicationFont(QString::fromLatin1(f));
        return new InterFontProvider;
    }();
    return provider;
}

QFont InterFontProvider::interFontFamily(int weight, int pointSize) const
{
    QFont font(QStringLiteral("Inter"), pointSize, weight, false);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}
