#include "widgets/IconRegistry.h"

#include <QSize>
#include <QString>

namespace {
IconRegistry* g_iconRegistry = nullptr;
}

IconRegistry* IconRegistry::instance()
{
    if (!g_iconRegistry)
        g_iconRegistry = new IconRegistry;
    return g_iconRegistry;
}

IconRegistry::IconRegistry()
{
    // A path that names no resource yields an empty (null) object; nothing
    // is reported, the widget showing it shows nothing.
#define ICON_ENTRY(name, path) m_##name = new QIcon(QStringLiteral(path));
#define ICON_ENTRY_DISABLED(name, path, disabledPath)                              \
    m_##name = new QIcon(QStringLiteral(path));                                    \
    m_##name->addFile(QStringLiteral(disabledPath), QSize(kDisabledIconSize, kDisabledIconSize), \
                      QIcon::Disabled, QIcon::Off);
#define PIXMAP_ENTRY(name, path) m_##name = new QPixmap(QStringLiteral(path));
#define IMAGE_ENTRY(name, path) m_##name = new QImage(QStringLiteral(path));
#include "widgets/IconRegistryEntries.h"
#undef ICON_ENTRY
#undef ICON_ENTRY_DISABLED
#undef PIXMAP_ENTRY
#undef IMAGE_ENTRY
}
