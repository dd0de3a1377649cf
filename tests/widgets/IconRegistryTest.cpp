/*
 * Checks a registry of shared icons, pixmaps and images against a table that holds each accessor's
 * name, kind and resource path. The table is filled by including a list of macro calls into a
 * vector, so one list drives the tests for identity, counts, null objects and disabled pictures. A
 * row reaches its picture through a function pointer as an untyped pointer, and the kind stored
 * beside it selects the type to cast back to. The tests on sizes, shared files and the button call
 * the accessors by name instead. Disabled pictures are judged by their rendered pixels.
 */
#include "widgets/IconRegistry.h"
#include "widgets/wxIconButton.h"
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOption>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// Tells the helpers which Qt class an entry's untyped pointer really points at; with a wrong kind
// their static_cast would read the object as another class.
enum class Kind { Icon, Pixmap, Image };

struct Entry
{
    const char* name;
    Kind kind;
    const char* path;
    // Null unless the row came from ICON_ENTRY_DISABLED, so it also picks out the icons that have
    // a picture of their own for the disabled state.
    const char* disabledPath;
    // A lambda without captures converts to this plain function pointer. It asks the registry anew
    // at each call, so calling it twice can show whether the object stayed the same.
    const void* (*get)();
    bool isNull;
};

// #n turns the accessor's name into the row's name while n() calls it, so the two cannot drift
// apart: ICON_ENTRY(splitIcon, p) gives the name "splitIcon" and a lambda that returns splitIcon()
// as an untyped pointer.
#define ICON_ENTRY(n, p) {#n, Kind::Icon, p, nullptr, [] { return (const void*)IconRegistry::instance()->n(); }, false},
#define ICON_ENTRY_DISABLED(n, p, d) {#n, Kind::Icon, p, d, [] { return (const void*)IconRegistry::instance()->n(); }, false},
#define PIXMAP_ENTRY(n, p) {#n, Kind::Pixmap, p, nullptr, [] { return (const void*)IconRegistry::instance()->n(); }, false},
#define IMAGE_ENTRY(n, p) {#n, Kind::Image, p, nullptr, [] { return (const void*)IconRegistry::instance()->n(); }, false},
const std::vector<Entry>& entries()
{
    // Built at the first call and kept for the rest of the run. The macros must still be defined
    // here, because the included list expands into the initialisers.
    static const std::vector<Entry> all = {
#include "widgets/IconRegistryEntries.h"
    };
    return all;
}
#undef ICON_ENTRY
#undef ICON_ENTRY_DISABLED
#undef PIXMAP_ENTRY
#undef IMAGE_ENTRY


// A kind outside the three cases counts as null, so such a row fails the null test instead of
// slipping through.
bool entryIsNull(const Entry& e)
{
    const void* p = e.get();
    switch (e.kind) {
    case Kind::Icon:
        return static_cast<const QIcon*>(p)->isNull();
    case Kind::Pixmap:
        return static_cast<const QPixmap*>(p)->isNull();
    case Kind::Image:
        return static_cast<const QImage*>(p)->isNull();
    }
    return true;
}

// Qt changes a picture's cache key when its contents change, so the same key at the same address
// shows that the object was not loaded again in place.
qint64 cacheKeyOf(const Entry& e)
{
    const void* p = e.get();
    switch (e.kind) {
    case Kind::Icon:
        return static_cast<const QIcon*>(p)->cacheKey();
    case Kind::Pixmap:
        return static_cast<const QPixmap*>(p)->cacheKey();
    case Kind::Image:
        return static_cast<const QImage*>(p)->cacheKey();
    }
    return 0;
}

} // namespace

TEST(IconRegistry, OneInstanceAndNothingLoadedTwice)
{
    IconRegistry* first = IconRegistry::instance();
    ASSERT_NE(first, nullptr);
    std::vector<const void*> objects;
    std::vector<qint64> keys;
    // The first pass records address and key of each row; the second pass below asks again and
    // must find both unchanged.
    for (const Entry& e : entries()) {
        objects.push_back(e.get());
        keys.push_back(cacheKeyOf(e));
    }
    EXPECT_EQ(IconRegistry::instance(), first);
    for (size_t i = 0; i < entries().size(); ++i) {
        EXPECT_EQ(entries()[i].get(), objects[i]) << entries()[i].name;
        EXPECT_EQ(cacheKeyOf(entries()[i]), keys[i]) << entries()[i].name;
    }
}

TEST(IconRegistry, HoldsEveryEntryOfItsKind)
{
    int icons = 0, pixmaps = 0, images = 0;
    std::set<const void*> distinct;
    for (const Entry& e : entries()) {
        icons += e.kind == Kind::Icon;
        pixmaps += e.kind == Kind::Pixmap;
        images += e.kind == Kind::Image;
        ASSERT_NE(e.get(), nullptr) << e.name;
        distinct.insert(e.get());
    }
    // 72 + 107 + 2 = 181, so adding an entry means raising the total, the count of its kind and
    // the distinct count below.
    EXPECT_EQ(entries().size(), 181u);
    EXPECT_EQ(icons, 72);
    EXPECT_EQ(pixmaps, 107);
    EXPECT_EQ(images, 2);
    EXPECT_EQ(distinct.size(), 181u) << "every entry is an object of its own";
}

TEST(IconRegistry, NoEntryIsNull)
{
    for (const Entry& e : entries())
        EXPECT_FALSE(entryIsNull(e)) << e.name << " " << e.path;
}

// "ImportFolder.svg" and "importFolder.svg" are two pictures: resource paths
// keep their letter case.
TEST(IconRegistry, ResourcePathsMatchLetterCase)
{
    EXPECT_TRUE(QFile::exists(":/Icons/Assets/Icons/Gallery/ImportFolder.svg"));
    EXPECT_TRUE(QFile::exists(":/Icons/Assets/Icons/Gallery/importFolder.svg"));
    // Only the folder is spelled differently here, "gallery" for "Gallery", so the case of
    // directories counts as well.
    EXPECT_FALSE(QFile::exists(":/Icons/Assets/Icons/gallery/importFolder.svg"));
    EXPECT_FALSE(IconRegistry::instance()->importFolderIcon()->isNull());
    EXPECT_FALSE(IconRegistry::instance()->importFolderPixmap()->isNull());
}

TEST(IconRegistry, PicturesHaveTheirNaturalSizes)
{
    IconRegistry* r = IconRegistry::instance();
    // The expected sizes are width by height in pixels and many are not square, so a swapped,
    // scaled or replaced picture shows up.
    struct Case { const char* name; QSize actual; QSize expected; };
    const Case cases[] = {
        {"cloudPixmap", r->cloudPixmap()->size(), {49, 49}},
        {"folderPixmap", r->folderPixmap()->size(), {41, 41}},
        {"refreshPixmap", r->refreshPixmap()->size(), {21, 21}},
        {"triangleRedPixmap", r->triangleRedPixmap()->size(), {26, 23}},
        {"magniferImage", r->magniferImage()->size(), {20, 20}},
        {"closeImage", r->closeImage()->size(), {15, 14}},
        {"folderBorderPixmap", r->folderBorderPixmap()->size(), {512, 512}},
        {"logoPixmap", r->logoPixmap()->size(), {1000, 1053}},
        {"galleryPixmap", r->galleryPixmap()->size(), {62, 63}},
        {"detectionPixmap", r->detectionPixmap()->size(), {48, 49}},
        {"infoPixmap", r->infoPixmap()->size(), {24, 24}},
        {"ellipse138Pixmap", r->ellipse138Pixmap()->size(), {23, 25}},
        {"circleGreenPixmap", r->circleGreenPixmap()->size(), {100, 100}},
        {"trashCirclePixmap", r->trashCirclePixmap()->size(), {88, 88}},
        {"deployIconPixmap", r->deployIconPixmap()->size(), {80, 81}},
        {"imageClassCropImagePixmap", r->imageClassCropImagePixmap()->size(), {49, 49}},
        {"searchPixmap", r->searchPixmap()->size(), {68, 68}},
        {"iconCocoPixmap", r->iconCocoPixmap()->size(), {100, 100}},
        {"iconLabelmePixmap", r->iconLabelmePixmap()->size(), {176, 176}},
        {"iconYoloPixmap", r->iconYoloPixmap()->size(), {322, 332}},
        {"iconHttpPixmap", r->iconHttpPixmap()->size(), {512, 336}},
        {"eyeOpenPixmap", r->eyeOpenPixmap()->size(), {24, 25}},
        {"sessionEmptyPixmap", r->sessionEmptyPixmap()->size(), {1024, 1024}},
        {"sessionTrashPixmap", r->sessionTrashPixmap()->size(), {711, 711}},
        {"sessionRenamePixmap", r->sessionRenamePixmap()->size(), {711, 711}},
        {"sessionPixmap", r->sessionPixmap()->size(), {66, 66}},
        {"cpuPixmap", r->cpuPixmap()->size(), {40, 41}},
        {"warningYellowPixmap", r->warningYellowPixmap()->size(), {25, 23}},
        {"newTagPixmap", r->newTagPixmap()->size(), {40, 19}},
        {"burgerPixmap", r->burgerPixmap()->size(), {400, 400}},
        {"pipelineEditorPixmap", r->pipelineEditorPixmap()->size(), {80, 80}},
        {"dropdownArrowPixmap", r->dropdownArrowPixmap()->size(), {20, 20}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(IconRegistry, SameFileTwiceGivesDistinctEqualObjects)
{
    IconRegistry* r = IconRegistry::instance();
    // Compared as untyped pointers because QIcon and QPixmap are unrelated classes.
    EXPECT_NE((const void*)r->galleryIcon(), (const void*)r->galleryPixmap());
    EXPECT_NE((const void*)r->folderBorderIcon(), (const void*)r->folderBorderPixmap());
    EXPECT_NE(r->goalImageClassPixmap(), r->goalImageClassPixmap2());
    // QPixmap offers no comparison of contents, so both are turned into images, whose == compares
    // size and pixels.
    EXPECT_EQ(r->goalImageClassPixmap()->toImage(), r->goalImageClassPixmap2()->toImage());
    EXPECT_EQ(r->goalViewImagePixmap()->toImage(), r->goalViewImagePixmap2()->toImage());
    EXPECT_EQ(r->goalObjDetectPixmap()->toImage(), r->goalObjDetectPixmap2()->toImage());
    EXPECT_EQ(r->sessionExportIcon()->pixmap(24).toImage().size(), QSize(24, 24));
    EXPECT_EQ(r->sessionExportPixmap()->size(), QSize(24, 24));
}

namespace {
// Brings both sides of a comparison to one size. The aspect ratio is given up for that: a 28 x 20
// picture is stretched to 28 x 28, not padded.
QImage at28(const QImage& img)
{
    return img.size() == QSize(28, 28) ? img : img.scaled(28, 28, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
// A file drawn on its own at 28 x 28 (pixmap files come at most at their own size).
QImage reference(const QString& path)
{
    return at28(QIcon(path).pixmap(QSize(28, 28)).toImage());
}
} // namespace

// The six icons with a disabled file draw that file while disabled at 28 x 28,
// and their normal file otherwise; Qt's own greyed look is not used.
TEST(IconRegistry, DisabledFilesShowWhenDisabled)
{
    int checked = 0;
    for (const Entry& e : entries()) {
        if (!e.disabledPath)
            continue;
        ++checked;
        const QIcon* icon = static_cast<const QIcon*>(e.get());
        const QImage disabled = icon->pixmap(QSize(28, 28), QIcon::Disabled).toImage();
        const QImage normal = icon->pixmap(QSize(28, 28), QIcon::Normal).toImage();
        const QImage disabledFile = reference(QString::fromLatin1(e.disabledPath));
        const QImage normalFile = reference(QString::fromLatin1(e.path));
        QStyleOption opt;
        // What Qt's style would make of the normal picture by itself, kept as the look that the
        // disabled icon must not have.
        const QImage generated = QApplication::style()
                                     ->generatedIconPixmap(QIcon::Disabled, QPixmap::fromImage(normal), &opt)
                                     .toImage();
        EXPECT_LT(meanDifference(at28(disabled), disabledFile), 10.0) << e.name;
        EXPECT_LT(meanDifference(at28(normal), normalFile), 6.0) << e.name;
        // The disabled icon must be nearer to its own file than to the generated look. With
        // differences of 4 to the file and 30 to the generated picture, 30 > 4 passes; an icon
        // greyed by Qt would be close to 0 on the left and fail.
        EXPECT_GT(meanDifference(at28(disabled), at28(generated)), meanDifference(at28(disabled), disabledFile)) << e.name;
    }
    // Without this count the test would also pass if no row had a disabled path, since the loop
    // would skip them all.
    EXPECT_EQ(checked, 6);
}

TEST(IconRegistry, ButtonWithSplitIconDrawsTheDisabledFile)
{
    QWidget host;
    oxel_gui::wxIconButton button(&host, *IconRegistry::instance()->splitIcon(), 2, QSize(28, 28));
    button.resize(60, 60);
    // Grabs the button afresh at each call, so the same lambda measures the enabled and the
    // disabled look. grab() paints the widget even though the host is not shown.
    auto countGreen = [&] {
        const QImage img = button.grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += near(img.pixelColor(x, y), QColor(67, 189, 67), 12);
        return n;
    };
    EXPECT_GT(countGreen(), 10);
    button.setEnabled(false);
    // The green belongs to the normal picture only, so a single matching pixel left after
    // disabling fails.
    EXPECT_EQ(countGreen(), 0);
}
