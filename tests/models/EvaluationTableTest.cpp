/*
 * Checks the evaluation table in three layers: the model that holds one row per evaluated image,
 * the proxy that filters and sorts those rows, and the view that draws them. Each row joins what
 * addImage was given, a name and a metric, with data looked up by key in the local database, so a
 * test must store the image there before it adds it to the model. The training type decides what
 * the metric column is called and whether it shows a value, and is set before rows are added.
 */
#include "models/EvaluationTable.h"

#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/Schema.h"
#include "tests/support/TestDir.h"

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

using oxel_gui::EvaluationImageModel;
using oxel_train_gui::EvaluationImageProxyModel;

namespace {

// Counts the rows the filter looks at, to tell a re-run from none.
class CountingProxy : public EvaluationImageProxyModel
{
public:
    using EvaluationImageProxyModel::EvaluationImageProxyModel;
    // Mutable because filterAcceptsRow is const and still has to count.
    mutable int looked = 0;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override
    {
        ++looked;
        return EvaluationImageProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    }
};

// Gives each test a fresh model and a database with one session and one imageset. The images refer
// to that imageset by the id 1, so it has to be the first one inserted.
class EvaluationTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initializeLocalDatabase();
        execInsertSql("INSERT INTO sessions (key, name) VALUES ('s', 's')");
        execInsertSql("INSERT INTO imagesets (key, name, session_id) VALUES ('is1', 'parts', 1)");
    }
    void TearDown() override { closeLocalDatabase(); }

    // An image row with a 100 x 50 thumbnail file.
    int addImage(const std::string& key, int assignType = 0)
    {
        // The file is written before the row that names it. Its 2:1 shape matters to the size
        // check below, where the thumbnail comes back as a 48 x 48 square.
        const QString thumb = dir.file(QString::fromStdString(key) + "_th.png");
        QImage(100, 50, QImage::Format_RGB32).save(thumb);
        ImageRecord image(0, key, key + ".png", "h", "", thumb.toStdString(), 1, assignType, 100, 50, 3);
        return insertImage(&image);
    }

    ScopedWorkDir dir;
    EvaluationImageModel model{nullptr};
};

// Rows are numbered from 1 in the order they were accepted. The three refused calls between a and
// b leave neither a row nor a gap, so b is row 1 with number 2.
TEST_F(EvaluationTableTest, RowsKeysAndValuesPerTrainingType)
{
    addImage("a");
    addImage("b");
    model.setTrainingType(2);
    EXPECT_TRUE(model.addImage("a", "a.png", 0.25));
    EXPECT_FALSE(model.addImage("a", "again.png", 0.5)) << "each image once";
    EXPECT_FALSE(model.addImage("", "none.png", 0.5));
    EXPECT_FALSE(model.addImage("gone", "gone.png", 0.5)) << "not in local.db";
    EXPECT_TRUE(model.addImage("b", "b.png", 0.75));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 7);
    EXPECT_EQ(model.index(1, 5).data().toDouble(), 0.75);
    EXPECT_EQ(model.index(0, 1).data().toInt(), 1);
    EXPECT_EQ(model.index(1, 1).data().toInt(), 2);
    EXPECT_EQ(model.index(0, 3).data().toString(), "a.png");
    const QPixmap thumb = model.index(0, 2).data(Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(thumb.size(), QSize(48, 48));
    EXPECT_EQ(model.imageKeyForName("b.png"), "b");
    EXPECT_GT(model.imageIdAt(model.index(1, 0)), 0);

    // An invalid QVariant as header means the metric column has no title. Types 4 and 5 still
    // accept rows, but their metric cell stays empty.
    struct Case
    {
        int type;
        QVariant header;
        bool hasValue;
    };
    const Case cases[] = {
        {1, "mAP", true}, {2, "Accuracy", true}, {3, "MEAN IOU", true}, {4, QVariant(), false}, {5, QVariant(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // On the first pass the model still holds a and b from above. Since a key is accepted
        // once, adding a again can succeed only if changing the training type drops the old rows.
        model.setTrainingType(c.type);
        EXPECT_EQ(model.headerData(5, Qt::Horizontal), c.header);
        ASSERT_TRUE(model.addImage("a", "a.png", 0.5));
        EXPECT_EQ(model.index(0, 5).data().isValid(), c.hasValue);
        // Empties the model through clear as well, so that the header and alignment checks after
        // the loop run without rows.
        model.clear();
    }
    const char* headers[] = {"", "ID", "IMAGE", "NAME", "SET"};
    for (int s = 0; s < 5; ++s)
        EXPECT_EQ(model.headerData(s, Qt::Horizontal).toString(), headers[s]) << s;
    // Column 6 exists, as the column count of 7 shows, but has no title.
    EXPECT_FALSE(model.headerData(6, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(1, Qt::Vertical).isValid());
    // Without rows the index is invalid and its data converts to 0. A name cell that exists would
    // give left and vertically centred alignment instead.
    EXPECT_EQ(model.index(0, 3).data(Qt::TextAlignmentRole).toInt(), 0) << "no rows after clear";
}

TEST_F(EvaluationTableTest, ClearAndRemoveRowsStayInsideTheRows)
{
    for (const char* k : {"a", "b", "c"})
        addImage(k);
    model.setTrainingType(3);
    for (const char* k : {"a", "b", "c"})
        ASSERT_TRUE(model.addImage(k, std::string(k) + ".png", 0.1));
    struct Case
    {
        int row, count;
        bool removed;
    };
    // Valid rows are 0 to 2 here. The range {2, 2} would need rows 2 and 3 and is refused whole,
    // not cut down to row 2; {3, 1} starts one past the end. The accepted case comes last because
    // the others count on three rows.
    const Case cases[] = {{-1, 1, false}, {2, 2, false}, {0, 0, false}, {3, 1, false}, {1, 1, true}};
    for (const Case& c : cases)
        EXPECT_EQ(model.removeRows(c.row, c.count), c.removed) << c.row << " " << c.count;
    EXPECT_EQ(model.rowCount(), 2);
    // Removing b moves c from row 2 to row 1, together with its metric.
    EXPECT_EQ(model.index(1, 3).data().toString(), "c.png");
    EXPECT_EQ(model.index(1, 5).data().toDouble(), 0.1);
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.imageKeyForName("a.png"), "");
    EXPECT_FALSE(model.removeRows(0, 1));
}

// The set cell is read from the database each time it is asked for, not copied when the row is
// added. One index therefore shows assign types 1, 2 and 0 in turn as Train, Test and Unassigned,
// with no call to the model in between.
TEST_F(EvaluationTableTest, SetColumnFollowsTheImageRow)
{
    const int id = addImage("a", 1);
    model.setTrainingType(1);
    ASSERT_TRUE(model.addImage("a", "a.png", 0.5));
    const QModelIndex set = model.index(0, 4);
    EXPECT_EQ(set.data(Qt::UserRole).toInt(), EvaluationImageModel::Train);
    // The set is shown by icon alone; the text stays empty and code reads the value through
    // UserRole.
    EXPECT_EQ(set.data().toString(), "");
    EXPECT_FALSE(set.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(set.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_EQ(model.index(0, 3).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    std::unique_ptr<ImageRecord> image(selectImageById(id));
    image->assign_type = 2;
    ASSERT_EQ(updateImage(image.get()), 1);
    EXPECT_EQ(set.data(Qt::UserRole).toInt(), EvaluationImageModel::Test);
    image->assign_type = 0;
    updateImage(image.get());
    EXPECT_EQ(set.data(Qt::UserRole).toInt(), EvaluationImageModel::Unassigned);
    // The model row outlives its image row. Its set cell then has no value or icon, and the image
    // id falls back to 0.
    execInsertSql("DELETE FROM images");
    EXPECT_FALSE(set.data(Qt::UserRole).isValid());
    EXPECT_FALSE(set.data(Qt::DecorationRole).isValid());
    EXPECT_EQ(model.imageIdAt(set), 0);
}

// The bound is an inclusive upper limit on the metric, despite the name setMinimum. The set filter
// uses 0 for no restriction, 1 for test images and 2 for training images, which is not the
// numbering of assign_type, where 1 is train and 2 is test.
TEST_F(EvaluationTableTest, ProxyShowsRowsUpToTheBoundOfOneSet)
{
    // key, assign_type, metric
    struct Row
    {
        const char* key;
        int assign;
        double metric;
    };
    const Row rows[] = {{"train-low", 1, 0.2}, {"test-low", 2, 0.5}, {"test-high", 2, 0.51}, {"none", 0, 0.1}};
    model.setTrainingType(3);
    for (const Row& r : rows) {
        addImage(r.key, r.assign);
        ASSERT_TRUE(model.addImage(r.key, r.key, r.metric));
    }
    CountingProxy proxy(nullptr);
    proxy.setSourceModel(&model);
    // Reads the names in the proxy's order, so the comparisons check order as well as content.
    auto shown = [&] {
        QStringList names;
        for (int i = 0; i < proxy.rowCount(); ++i)
            names << proxy.index(i, 3).data().toString();
        return names;
    };
    // Every metric here is above 0, so nothing passes until a bound is set.
    EXPECT_TRUE(shown().isEmpty()) << "the bound starts at 0";
    struct Case
    {
        double bound;
        int set;
        QStringList names;
    };
    // With bound 0.5, test-low at exactly 0.5 stays and test-high at 0.51 goes. Set 1 then leaves
    // only test-low, and set 2 only train-low. The unassigned row appears only under set 0.
    const Case cases[] = {
        {0.5, 0, {"train-low", "test-low", "none"}},
        {0.5, 1, {"test-low"}},
        {0.5, 2, {"train-low"}},
        {1.0, 1, {"test-low", "test-high"}},
        {1.0, 0, {"train-low", "test-low", "test-high", "none"}},
    };
    for (const Case& c : cases) {
        proxy.setMinimum(c.bound);
        proxy.setCurrentSet(c.set);
        EXPECT_EQ(shown(), c.names) << c.bound << " " << c.set;
    }
    EXPECT_EQ(proxy.headerData(5, Qt::Horizontal).toString(), "MEAN IOU");

    // The loop ended with bound 1.0 and set 0, so both calls below repeat the current values. The
    // count of 4 is one look at each source row.
    proxy.looked = 0;
    proxy.setCurrentSet(0);
    EXPECT_EQ(proxy.looked, 0) << "the same set again re-runs nothing";
    proxy.setMinimum(1.0);
    EXPECT_EQ(proxy.looked, 4) << "the same bound again re-runs the filter";

    // Sorting keeps the numbers the rows were added with.
    proxy.sort(5, Qt::DescendingOrder);
    // The highest metric, 0.51, belongs to the third row added, so it leads and still shows number
    // 3. Ascending order brings up 0.1, the fourth row.
    EXPECT_EQ(proxy.index(0, 3).data().toString(), "test-high");
    EXPECT_EQ(proxy.index(0, 1).data().toInt(), 3);
    proxy.sort(5, Qt::AscendingOrder);
    EXPECT_EQ(proxy.index(0, 3).data().toString(), "none");
    EXPECT_EQ(proxy.index(0, 1).data().toInt(), 4);
}

TEST_F(EvaluationTableTest, ViewLooksAndCentresItsIcons)
{
    oxel_gui::wxEvaluationTableView view(nullptr);
    EXPECT_EQ(view.iconSize(), QSize(32, 32));
    EXPECT_FALSE(view.verticalHeader()->isVisible());
    EXPECT_EQ(view.verticalHeader()->defaultSectionSize(), 72);
    EXPECT_EQ(view.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(view.showGrid());
    EXPECT_TRUE(view.alternatingRowColors());
    EXPECT_EQ(view.verticalScrollBar()->singleStep(), 15);

    // A cell as high as the view's rows, with an icon and no text. It lies away from the origin,
    // so an icon centred on the cell's size alone, without its offset, would miss the expected
    // centre of (159, 235).
    QStyleOptionViewItem option;
    option.rect = QRect(100, 200, 120, 72);
    option.decorationSize = QSize(32, 32);
    option.features = QStyleOptionViewItem::HasDecoration;
    const QRect r = view.style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, &view);
    EXPECT_EQ(r.center(), option.rect.center());
}

} // namespace
