#pragma once
#include <QIcon>
#include <QImage>
#include <QPixmap>

// The process-wide set of icons, pixmaps and images of the resources. Every
// picture is decoded once, when it is first asked for, and then shared:
// delegates painting every row copy these objects instead of loading files.
// Pictures no screen shows are never read, so the start reads only the few
// the first page needs. GUI thread only; the registry and its entries live
// until exit.
class IconRegistry
{
public:
    // Creates the registry on the first call (after the application object
    // exists); every later call answers the same pointer.
    static IconRegistry* instance();

#define ICON_ENTRY(name, path) QIcon* name() const;
#define ICON_ENTRY_DISABLED(name, path, disabledPath) ICON_ENTRY(name, path)
#define PIXMAP_ENTRY(name, path) QPixmap* name() const;
#define IMAGE_ENTRY(name, path) QImage* name() const;
#include "widgets/IconRegistryEntries.h"
#undef ICON_ENTRY
#undef ICON_ENTRY_DISABLED
#undef PIXMAP_ENTRY
#undef IMAGE_ENTRY

    // Size for which the disabled files are added to their icons.
    static constexpr int kDisabledIconSize = 28;

private:
    IconRegistry();
    IconRegistry(const IconRegistry&) = delete;
    IconRegistry& operator=(const IconRegistry&) = delete;
    ~IconRegistry() = delete;

#define ICON_ENTRY(name, path) mutable QIcon* m_##name = nullptr;
#define ICON_ENTRY_DISABLED(name, path, disabledPath) ICON_ENTRY(name, path)
#define PIXMAP_ENTRY(name, path) mutable QPixmap* m_##name = nullptr;
#define IMAGE_ENTRY(name, path) mutable QImage* m_##name = nullptr;
#include "widgets/IconRegistryEntries.h"
#undef ICON_ENTRY
#undef ICON_ENTRY_DISABLED
#undef PIXMAP_ENTRY
#undef IMAGE_ENTRY
};
