/*
 * Turns one shared list of entries into accessor methods, by defining four macros and then
 * including the list. Each accessor creates its object on the first call, stores it in its member
 * and hands out the same pointer from then on. The header expands the same list for the
 * declarations and the members, so the three expansions stay in step.
 */
#include "widgets/IconRegistry.h"

#include <QSize>
#include <QString>

namespace {
IconRegistry* g_iconRegistry = nullptr;
}

IconRegistry* IconRegistry::instance()
{
    // The check takes no lock, hence the rule that callers stay on the GUI thread.
    if (!g_iconRegistry)
        g_iconRegistry = new IconRegistry;
    return g_iconRegistry;
}

IconRegistry::IconRegistry() = default;

// A path that names no resource yields an empty (null) object; nothing is
// reported, the widget showing it shows nothing.
#define ICON_ENTRY(name, path)                          \
    QIcon* IconRegistry::name() const                   \
    {                                                   \
        if (!m_##name)                                  \
            m_##name = new QIcon(QStringLiteral(path)); \
        return m_##name;                                \
    }
// The second file is attached in the same step that creates the icon, so no caller gets the icon
// without its disabled picture.
#define ICON_ENTRY_DISABLED(name, path, disabledPath)                                                \
    QIcon* IconRegistry::name() const                                                                \
    {                                                                                                \
        if (!m_##name) {                                                                             \
            m_##name = new QIcon(QStringLiteral(path));                                              \
            m_##name->addFile(QStringLiteral(disabledPath), QSize(kDisabledIconSize, kDisabledIconSize), \
                              QIcon::Disabled, QIcon::Off);                                          \
        }                                                                                            \
        return m_##name;                                                                             \
    }
// The test is on the pointer, not on the picture: a path that failed to load leaves a null pixmap
// in place and is not tried again.
#define PIXMAP_ENTRY(name, path)                          \
    QPixmap* IconRegistry::name() const                   \
    {                                                     \
        if (!m_##name)                                    \
            m_##name = new QPixmap(QStringLiteral(path)); \
        return m_##name;                                  \
    }
// The pointer is not const and the object is shared, so a change made through it shows for every
// other caller.
#define IMAGE_ENTRY(name, path)                          \
    QImage* IconRegistry::name() const                   \
    {                                                    \
        if (!m_##name)                                   \
            m_##name = new QImage(QStringLiteral(path)); \
        return m_##name;                                 \
    }
#include "widgets/IconRegistryEntries.h"
#undef ICON_ENTRY
#undef ICON_ENTRY_DISABLED
#undef PIXMAP_ENTRY
#undef IMAGE_ENTRY
