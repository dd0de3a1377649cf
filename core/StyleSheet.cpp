/*
 * Reads the dark theme from the resources and hands out a singleton, created on first use and
 * never deleted.
 */
#include "core/StyleSheet.h"

#include <QFile>

QString loadStyleSheet()
{
    QFile f(QStringLiteral(":Styles/Styles/dark.qss"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

namespace kvxui {

Implementation* Implementation::instance()
{
    static Implementation* self = new Implementation;
    return self;
}

} // namespace kvxui
