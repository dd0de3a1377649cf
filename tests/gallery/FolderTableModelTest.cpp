/*
 * Rows go into the imageset table through addImageset, and what the table shows is read back by
 * index and role, the way a Qt view asks for it. The cases cover texts and alignments, the rules
 * for checkable and checked rows, and the picture column. The picture case needs a real store,
 * because the table draws on the cached picture of an imageset that a gallery tile has written
 * before. The fixture therefore builds on the store with an active session.
 */
#include "tests/gallery/GalleryTestSupport.h"

#include "gallery/ImageModel.h"
#include "gallery/wxGalleryFolder.h"

#include "gallery/GalleryStore.h"
#include "gallery/wxFolderTableModel.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QIcon>
#include <QPixmap>

using oxel_gui::wxFolderTableModel;

class FolderTableModel : public GalleryStoreTest
{
protected:
    // Returns a null image when the cell holds nothing that converts to a pixmap, so a size check
    // on the result also catches a missing picture.
    QImage decoration(const wxFolderTableModel& m, int row, int column)
    {
        const QVariant v = m.data(m.index(row, column), Qt::DecorationRole);
        if (v.canConvert<QPixmap>())
            return v.value<QPixmap>().toImage();
        return QImage();
    }
};

TEST_F(FolderTableModel, ColumnsHeadersAndTexts)
{
    wxFolderTableModel m;
    // The tester follows the model's signals and aborts on the first broken rule, so it has to be
    // attached before the first row is inserted.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.addImageset(QStringLiteral("Parts"), 12, false, true, 1);
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.columnCount(), 4);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("SET"));
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QString());
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("NAME"));
    EXPECT_EQ(m.headerData(3, Qt::Horizontal).toString(), QStringLiteral("IMAGES"));
    // Section 4 is one past the last of the four columns and must give an invalid variant, not an
    // empty text.
    EXPECT_FALSE(m.headerData(4, Qt::Horizontal).isValid());
    EXPECT_FALSE(m.headerData(0, Qt::Horizontal, Qt::DecorationRole).isValid());
    EXPECT_EQ(m.data(m.index(0, 2)).toString(), QStringLiteral("Parts"));
    EXPECT_EQ(m.data(m.index(0, 3)).toString(), QStringLiteral("12"));
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), QString());
    // 129 is Qt::AlignLeft (1) plus Qt::AlignVCenter (128); the 132 of the count column is
    // Qt::AlignHCenter (4) plus Qt::AlignVCenter.
    EXPECT_EQ(m.data(m.index(0, 2), Qt::TextAlignmentRole).toInt(), 129);
    EXPECT_EQ(m.data(m.index(0, 3), Qt::TextAlignmentRole).toInt(), 132);
}

TEST_F(FolderTableModel, CheckRules)
{
    wxFolderTableModel m;
    m.addImageset(QStringLiteral("a"), 1, false, true, 1);
    m.addImageset(QStringLiteral("b"), 1, false, true, 2);
    m.setCheckable(1, false);

    m.setChecked(1, true);  // not checkable: unchanged
    EXPECT_FALSE(m.isChecked(1));
    m.setChecked(0, true);
    EXPECT_TRUE(m.isChecked(0));
    EXPECT_EQ(m.data(m.index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(30, 49, 63));
    EXPECT_EQ(m.data(m.index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(200, 200, 200));

    m.setAllChecked(true);  // checks every row, checkable or not
    EXPECT_TRUE(m.isChecked(1));
    // ... and the row still has no check box and keeps the dim colours.
    EXPECT_FALSE(m.data(m.index(1, 0), Qt::DecorationRole).isValid());
    EXPECT_EQ(m.data(m.index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(34, 37, 41));
    EXPECT_EQ(m.data(m.index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor(122, 122, 122));
    EXPECT_TRUE(m.data(m.index(0, 0), Qt::DecorationRole).canConvert<QIcon>());

    EXPECT_FALSE(m.isChecked(m.rowCount()));
    EXPECT_FALSE(m.isCheckable(m.rowCount()));
    EXPECT_FALSE(m.isChecked(-1));
    m.setCheckable(5, true);  // past the end: nothing
    EXPECT_EQ(m.rowCount(), 2);
}

TEST_F(FolderTableModel, PicturesFollowTheirImagesetsAcrossAClear)
{
    const ImagesetRecord empty = imageset("Empty");
    const ImagesetRecord full = imageset("Full");
    addImage(full, "a.png");
    // The image has to be in the imageset before the tile is built, as a tile of an empty imageset
    // writes no picture.
    oxel_gui::wxGalleryFolder tile(nullptr, QStringLiteral("Full"), 0, full.key, full.id);  // writes icon.png
    const QString cache = imagesetIconPath(full.id);
    QImage marker(48, 48, QImage::Format_RGB32);
    marker.fill(Qt::blue);
    // A plain blue file replaces the composed picture, so a blue cell proves that the table read
    // this file.
    ASSERT_TRUE(marker.save(cache, "PNG"));

    wxFolderTableModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.addImageset(QStringLiteral("Full"), 1, false, true, full.id);
    m.addImageset(QStringLiteral("Empty"), 0, false, true, empty.id);
    QImage first = decoration(m, 0, 1);
    ASSERT_EQ(first.size(), QSize(38, 38));
    EXPECT_EQ(QColor(first.pixel(19, 19)), QColor(Qt::blue));
    // An imageset without images shows the bare frame, scaled here in the same way. The frame is
    // converted to the cell's format because images of different formats never compare equal.
    const QImage frame = QPixmap(QStringLiteral(":/Icons/Assets/Icons/FolderBorder.png"))
                             .scaled(38, 38, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .toImage();
    EXPECT_EQ(decoration(m, 1, 1), frame.convertToFormat(decoration(m, 1, 1).format()));

    m.clear();
    EXPECT_EQ(m.rowCount(), 0);
    m.clear();  // an empty table: nothing
    // The rows come back in the opposite order. A picture remembered by row number would now show
    // blue in row 0, where the empty imageset stands.
    m.addImageset(QStringLiteral("Empty"), 0, false, true, empty.id);
    m.addImageset(QStringLiteral("Full"), 1, false, true, full.id);
    EXPECT_EQ(QColor(decoration(m, 1, 1).pixel(19, 19)), QColor(Qt::blue));
    EXPECT_NE(QColor(decoration(m, 0, 1).pixel(19, 19)), QColor(Qt::blue));
}
