/*
 * Gallery tiles are built over real imagesets and checked from the outside: label texts, the
 * composed picture and its cached file, the tag, the tool tip and the signals a mouse sends.
 * Building a tile already counts the images and makes or loads the picture, so the order of
 * filling the imageset and building the tile decides what a case sees. Later changes reach the
 * tile through updateImageCount, refreshIcon, renameFolder or setGenAIType. Files and rows are
 * read back separately from the tile, which shows that a change went beyond its labels.
 */
#include "tests/gallery/GalleryTestSupport.h"

#include "gallery/ImageModel.h"
#include "gallery/wxGalleryFolder.h"
#include "widgets/wxIconButton.h"

#include "gallery/GalleryStore.h"
#include "gallery/SelectionPageParts.h"
#include "tests/support/ShownToolTip.h"
#include "widgets/wxImage.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTest>

using oxel_gui::wxGalleryFolder;

class FolderTile : public GalleryStoreTest
{
protected:
    // The tile gets no parent, so the unique_ptr is its sole owner and ending the scope destroys
    // it.
    std::unique_ptr<wxGalleryFolder> tileOf(const ImagesetRecord& set)
    {
        return std::make_unique<wxGalleryFolder>(nullptr, QString::fromStdString(set.name), 0, set.key, set.id);
    }
    // Spells out folder and file name instead of asking imagesetIconPath, so the cases also pin
    // where the picture lies.
    QString iconPath(const ImagesetRecord& set) const
    {
        return QString::fromStdString(imagesetFolderPath(session.id, set.id)) + QStringLiteral("/icon.png");
    }
};

TEST_F(FolderTile, CountTexts)
{
    const ImagesetRecord set = imageset("Parts");
    auto tile = tileOf(set);
    EXPECT_EQ(tile->countLabel()->text(), QStringLiteral("No image"));
    EXPECT_EQ(tile->imageCount, 0);

    addImage(set, "a.png");
    // The tile was built while the imageset was empty, so the count is read again before the label
    // is compared. The three texts cover none, the singular and the plural.
    tile->updateImageCount();
    EXPECT_EQ(tile->countLabel()->text(), QStringLiteral("1 image"));
    addImage(set, "b.png");
    tile->updateImageCount();
    EXPECT_EQ(tile->countLabel()->text(), QStringLiteral("2 images"));
    EXPECT_EQ(tile->imageCount, 2);
}

TEST_F(FolderTile, AnIdOfZeroOrLessCountsNoImage)
{
    for (int id : {0, -3}) {
        wxGalleryFolder tile(nullptr, QStringLiteral("x"), 0, "none", id);
        EXPECT_EQ(tile.queryImageCount(), 0);
        EXPECT_EQ(tile.countLabel()->text(), QStringLiteral("No image"));
    }
}

TEST_F(FolderTile, AnEmptyImagesetShowsTheFrameAndCachesNothing)
{
    const ImagesetRecord set = imageset("Empty");
    auto tile = tileOf(set);
    // Building the tile is enough to write the file when there is an image, so its absence here is
    // a result and not a matter of timing. An explicit refreshIcon must not write it either.
    EXPECT_FALSE(QFileInfo::exists(iconPath(set)));
    tile->refreshIcon();
    EXPECT_FALSE(QFileInfo::exists(iconPath(set)));
    EXPECT_FALSE(tile->picture()->pixmap(Qt::ReturnByValue).isNull());
}

// The picture is made once and kept in "icon.png" of the imageset's folder;
// a new tile shows that file even when the images changed, until
// refreshIcon composes it again.
TEST_F(FolderTile, ThePictureIsCachedOnceAndRefreshedOnRequest)
{
    const ImagesetRecord set = imageset("Parts");
    addImage(set, "a.png");
    const QString cache = iconPath(set);
    {
        // This tile lives only inside the braces. The file it wrote outlasts it, and a second tile
        // can then start from that file.
        auto tile = tileOf(set);
        ASSERT_TRUE(QFileInfo::exists(cache));
    }
    QImage made(cache);
    ASSERT_FALSE(made.isNull());
    EXPECT_LE(made.width(), 48);
    EXPECT_LE(made.height(), 48);

    // A marker picture in the cache: the next tile must take it as it is.
    QImage marker(48, 48, QImage::Format_RGB32);
    marker.fill(Qt::red);
    ASSERT_TRUE(marker.save(cache, "PNG"));
    auto tile = tileOf(set);
    const QImage shown = tile->picture()->pixmap(Qt::ReturnByValue).toImage();
    // (24, 24) is the middle of the 48 by 48 marker. The same pixel is then read from the file, to
    // show that loading the picture did not also rewrite it.
    EXPECT_EQ(QColor(shown.pixel(24, 24)), QColor(Qt::red));
    EXPECT_EQ(QColor(QImage(cache).pixel(24, 24)), QColor(Qt::red));

    tile->refreshIcon();
    EXPECT_NE(QColor(QImage(cache).pixel(24, 24)), QColor(Qt::red));
}

// Two imagesets of one session never share a cached picture.
TEST_F(FolderTile, EachImagesetKeepsItsOwnPicture)
{
    const ImagesetRecord a = imageset("A");
    const ImagesetRecord b = imageset("B");
    addImage(a, "a.png");
    addImage(b, "b.png");
    // The temporary tile is gone at the end of the statement; its construction alone has written
    // the picture.
    tileOf(a);
    tileOf(b);
    EXPECT_TRUE(QFileInfo::exists(iconPath(a)));
    EXPECT_TRUE(QFileInfo::exists(iconPath(b)));
    EXPECT_NE(iconPath(a), iconPath(b));
}

TEST_F(FolderTile, NamesElideAt190Pixels)
{
    wxGalleryFolder tile(nullptr, QStringLiteral("x"), 0, "k", 0);
    // The label's own font is measured, since the limit is in pixels and the number of letters
    // that fit depends on the font.
    const QFontMetrics metrics(tile.nameLabel()->font());
    // The longest run of "W" that fits, and one more.
    QString fits;
    // Stops with the longest run that is at most 190 pixels wide. If a W took 12 pixels, the run
    // would end at 15 letters (180 pixels), because 16 would need 192.
    while (metrics.horizontalAdvance(fits + QLatin1Char('W')) <= 190)
        fits += QLatin1Char('W');
    EXPECT_EQ(wxGalleryFolder::elidedName(fits, metrics), fits);
    const QString wide = fits + QStringLiteral("WWW");
    const QString shown = wxGalleryFolder::elidedName(wide, metrics);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("...")));
    EXPECT_LE(metrics.horizontalAdvance(shown), 190);
    // Cuts off the three dots, leaving the part of the name that was kept. It must be an unchanged
    // beginning of the full name.
    const QString prefix = shown.left(shown.size() - 3);
    EXPECT_TRUE(wide.startsWith(prefix));
    // One character more would not fit.
    EXPECT_GT(metrics.horizontalAdvance(wide.left(prefix.size() + 1) + QStringLiteral("...")), 190);

    // Only the label is shortened: the tool tip and the object name keep the full text, so a long
    // name can still be read and looked up.
    wxGalleryFolder named(nullptr, wide, 0, "k", 0);
    EXPECT_EQ(named.nameLabel()->text(), shown);
    EXPECT_EQ(named.toolTip(), wide);
    EXPECT_EQ(named.objectName(), wide);
}

TEST_F(FolderTile, RenameWritesTheRowAndAnEmptyNameChangesNothing)
{
    const ImagesetRecord set = imageset("Parts");
    auto tile = tileOf(set);
    // An empty name is refused and the old one stays, so the tile never ends up without a name.
    tile->renameFolder(QString());
    EXPECT_EQ(tile->displayName, QStringLiteral("Parts"));
    tile->renameFolder(QStringLiteral("Bolts"));
    EXPECT_EQ(tile->displayName, QStringLiteral("Bolts"));
    EXPECT_EQ(tile->nameLabel()->text(), QStringLiteral("Bolts"));
    // The row is read again from the store, because the label alone would not show that the new
    // name was written.
    std::unique_ptr<ImagesetRecord> row(selectImagesetById(set.id));
    EXPECT_EQ(row->name, "Bolts");

    // Neither this key nor this id belongs to an imageset. With no row to rename, the tile must
    // keep the name it had instead of showing one that was not stored.
    wxGalleryFolder orphan(nullptr, QStringLiteral("Gone"), 0, "no-such-key", 999);
    orphan.renameFolder(QStringLiteral("New"));
    EXPECT_EQ(orphan.displayName, QStringLiteral("Gone"));
}

// Imageset names come from servers and archives: the tool tip shows them as
// typed, before and after a rename.
TEST_F(FolderTile, TheToolTipShowsAMarkupLikeNameAsTyped)
{
    const ImagesetRecord set = imageset("<b>Parts</b>");
    auto tile = tileOf(set);
    // Qt draws a tool tip as rich text when the string looks like markup, so the comparison is
    // made on what would be shown and not on the raw string.
    EXPECT_EQ(shownToolTip(tile->toolTip()), QStringLiteral("<b>Parts</b>"));
    tile->renameFolder(QStringLiteral("<i>Bolts</i> <img src='x'>"));
    EXPECT_EQ(shownToolTip(tile->toolTip()), QStringLiteral("<i>Bolts</i> <img src='x'>"));
}

// The tile's name label shows such a name as typed too.
TEST_F(FolderTile, TheNameLabelShowsAMarkupLikeNameAsTyped)
{
    for (const char* name : {"<b>Parts</b>", "<img src='x'>", "a < b & c"}) {
        auto tile = tileOf(imageset(name));
        const QLabel* label = tile->nameLabel();
        // A label set to AutoText decides by Qt::mightBeRichText, so that setting passes only for
        // a text Qt would take as plain. RichText fails for any name.
        const bool rich = label->textFormat() == Qt::RichText
                          || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        EXPECT_FALSE(rich) << name;
        EXPECT_EQ(label->text(), QString::fromUtf8(name));
    }
    // So does the imageset line of the component selection pages.
    const std::unique_ptr<QLabel> line(oxel_gui::selectionPageNameLabel(nullptr));
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
}

TEST_F(FolderTile, GenAITagsAndUnknownTypes)
{
    wxGalleryFolder tile(nullptr, QStringLiteral("x"), 0, "k", 0);
    // Fetches the pixmap anew on each call, since setGenAIType may have replaced it in between.
    auto tag = [&] { return tile.tagLabel()->pixmap(Qt::ReturnByValue); };
    EXPECT_TRUE(tag().isNull());
    tile.setGenAIType(2);
    ASSERT_FALSE(tag().isNull());
    // The picture of type 2 is kept for two comparisons: unknown type 5 must leave it standing,
    // while type 1 must replace it. Type 0 then takes the tag away.
    const QImage defect = tag().toImage();
    EXPECT_EQ(tile.genAIType, 2);
    tile.setGenAIType(5);  // unknown: stored, picture kept
    EXPECT_EQ(tile.genAIType, 5);
    EXPECT_EQ(tag().toImage(), defect);
    tile.setGenAIType(1);
    EXPECT_NE(tag().toImage(), defect);
    tile.setGenAIType(0);
    EXPECT_TRUE(tag().isNull());
}

TEST_F(FolderTile, MouseSignals)
{
    wxGalleryFolder tile(nullptr, QStringLiteral("x"), 0, "k", 0);
    tile.show();
    QSignalSpy checked(&tile, &wxGalleryFolder::signalFolderChecked);
    QSignalSpy selected(&tile, &wxGalleryFolder::signalFolderSelected);
    QSignalSpy menu(&tile, &wxGalleryFolder::signalShowEditMenu);
    // Two spies can count the signals but not tell which came first, so both signals also write
    // into one list.
    QList<QString> order;
    QObject::connect(&tile, &wxGalleryFolder::signalFolderChecked, [&] { order << "checked"; });
    QObject::connect(&tile, &wxGalleryFolder::signalFolderSelected, [&] { order << "selected"; });

    QTest::mouseClick(&tile, Qt::LeftButton);
    EXPECT_EQ(checked.count(), 1);
    EXPECT_TRUE(tile.isChecked());

    // With Ctrl held the click changes the check state without sending signalFolderChecked, so the
    // count stays at 1 while the tile becomes unchecked.
    QTest::mouseClick(&tile, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(checked.count(), 1);  // only toggled
    EXPECT_FALSE(tile.isChecked());

    QTest::mouseClick(&tile, Qt::RightButton);
    EXPECT_EQ(menu.count(), 1);
    EXPECT_FALSE(tile.isChecked());  // a right click does not toggle

    order.clear();
    // QTest sends an ordinary click ahead of the double click. The exact list therefore also
    // proves that the second press does not report the check a second time.
    QTest::mouseDClick(&tile, Qt::LeftButton);
    EXPECT_EQ(order, QList<QString>({"checked", "selected"}));
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).value<wxGalleryFolder*>(), &tile);

    // The button sends the same signal as the right click above, which takes the count from 1 to
    // 2.
    tile.menuButton()->click();
    EXPECT_EQ(menu.count(), 2);
}

// The first image shows inside the folder frame, the frame around it.
TEST_F(FolderTile, TheImageShowsInsideTheFrame)
{
    const ImagesetRecord set = imageset("Red");
    QImage red(200, 150, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray bytes;
    // The picture is encoded in memory because writeFile takes the bytes of a file, not an image.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    const std::string source = writeFile(dir.file("src/red.png"), bytes);
    // The caller owns the returned record. It is not needed here and is deleted at once; the image
    // must only be stored before the tile composes its picture.
    delete addImageToImageset("red.png", source, set.id, 1);
    auto tile = tileOf(set);
    const QImage shown = tile->picture()->pixmap(Qt::ReturnByValue).toImage();
    // Both samples lie in row 30, one in the middle and one a pixel from the left edge, so only
    // the frame can account for the difference.
    EXPECT_EQ(QColor(shown.pixel(24, 30)), QColor(Qt::red));  // inside
    EXPECT_NE(QColor(shown.pixel(1, 30)), QColor(Qt::red));   // the frame's edge
}

// The tag's text stays inside its pill: the straight parts of the pill hold
// only its faint fill, no letter reaches the rounded ends.
TEST_F(FolderTile, TagTextsFitTheirPills)
{
    for (int type = 1; type <= 3; ++type) {
        SCOPED_TRACE(type);
        wxGalleryFolder tile(nullptr, QStringLiteral("x"), 0, "k", 0);
        tile.setGenAIType(type);
        const QImage tag = tile.tagLabel()->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(tag.size(), QSize(wxGalleryFolder::kTagWidth, wxGalleryFolder::kTagHeight));
        // The pill's ends are round caps as high as the pill: no letter
        // reaches into their outer half.
        const int cap = tag.height() / 2;
        int letterPixels = 0;
        // For a pill 20 pixels high, cap is 10, the rows run from 5 to 14 and the columns from 3
        // to 5, counted from the left and mirrored from the right. The outermost three columns are
        // left out. A pixel counts as part of a letter when its alpha is over 128, which the faint
        // fill stays below.
        for (int y = cap / 2; y < tag.height() - cap / 2; ++y)
            for (int x = 3; x <= cap / 2; ++x)
                for (int edge : {x, tag.width() - 1 - x})
                    if (qAlpha(tag.pixel(edge, y)) > 128)
                        ++letterPixels;
        EXPECT_EQ(letterPixels, 0);
    }
}
