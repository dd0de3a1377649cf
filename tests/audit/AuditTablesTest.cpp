/*
 * Checks the two audit table models, the audit table view and the header paint filter through
 * their visible results: cell data per role, header texts, emitted signals and painted pixels.
 * Model tests build audits in memory with auditOf and read them back through index and data. View
 * tests share a fixture that puts a two-row table in a shown window and answers the context menu
 * through the global modalHooks, so no real menu blocks the run. The date format is also checked
 * in a child process, because it needs a different system locale.
 */
#include "audit/AuditTables.h"
#include "audit/AuditConfig.h"
#include "audit/AuditModals.h"
#include "tests/audit/AuditTestSupport.h"
#include "widgets/wxMenu.h"

#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QProcess>
#include <QTest>

using oxel_gui::AuditModel;
using oxel_gui::AuditPipelineModel;
using oxel_gui::AuditTableView;

namespace {

// Builds an audit from nested branch counts. For example {{2, 1}, {3}} gives two inspection
// points, the first with two pipelines and the second with one, six branches altogether. An empty
// outer list gives an audit without inspection points.
Http::DtoAuditConfigs auditOf(const std::string& name, const std::string& type, std::vector<std::vector<int>> points,
                              const std::string& modified = "2024-03-05T14:07:09")
{
    // points: per inspection point, the branch count of each pipeline.
    Http::DtoAuditConfigs a;
    a.name = name;
    a.acquisition_type = type;
    a.user_name = "engineer";
    a.last_modified = modified;
    int view = 0;
    for (const auto& pipelines : points) {
        AuditInspectionPoint point;
        point.name = "src" + std::to_string(view);
        // The post-increment must stay after the name is built, so that name and view agree: the
        // first point is "src0" with view 0.
        point.view = view++;
        for (int branches : pipelines) {
            AuditPipelineConfig p;
            p.name = "p";
            // The keys "0", "1" and so on are distinct, so the number of entries in the container
            // equals the requested count.
            for (int b = 0; b < branches; ++b)
                p.branches.insert(QString::number(b), {});
            point.pipelines.push_back(p);
        }
        a.inspection_points.push_back(point);
    }
    return a;
}

// Reads a row as display strings. An invalid variant also turns into an empty string here, so this
// cannot tell "no data" from "empty text"; RolesAndHeaders checks that difference with isValid.
QStringList rowTexts(const AuditModel& model, int row)
{
    QStringList out;
    for (int c = 0; c < model.columnCount(); ++c)
        out.append(model.data(model.index(row, c), Qt::DisplayRole).toString());
    return out;
}

} // namespace

// Compares whole rows. In the first case {{2, 1}, {3}} must show 2 points, 3 pipelines and 2 + 1 +
// 3 = 6 rules. A rule total of zero shows as "NULL", while zero points or pipelines show as "0".
// The acquisition type matches exactly, so "Camera" and "camera " with a trailing space give an
// empty cell. An empty or unreadable date also gives an empty cell, a trailing Z is accepted, and
// the hour has no leading zero, as in 9:03:04.
TEST(AuditModelTable, CellTexts)
{
    AuditModel model(nullptr);
    struct Case
    {
        Http::DtoAuditConfigs audit;
        QStringList cells;
    } cases[] = {
        {auditOf("Line1", "file_monitor", {{2, 1}, {3}}),
         {"", "", "Line1", "Folder Monitor", "2", "3", "6", "engineer", "Mar 5,2024 14:07:09", ""}},
        {auditOf("Cams", "camera", {{1}}, "2024-11-20T09:03:04Z"),
         {"", "", "Cams", "Camera", "1", "1", "1", "engineer", "Nov 20,2024 9:03:04", ""}},
        {auditOf("Old", "file_monitor", {}), {"", "", "Old", "Folder Monitor", "0", "0", "NULL", "engineer",
                                              "Mar 5,2024 14:07:09", ""}},
        {auditOf("NoBranches", "file_monitor", {{0, 0}}, ""),
         {"", "", "NoBranches", "Folder Monitor", "1", "2", "NULL", "engineer", "", ""}},
        {auditOf("Upper", "Camera", {{1}}, "not a date"), {"", "", "Upper", "", "1", "1", "1", "engineer", "", ""}},
        {auditOf("Blank", "camera ", {{1}}), {"", "", "Blank", "", "1", "1", "1", "engineer", "Mar 5,2024 14:07:09", ""}},
        {auditOf("Upper2", "FILE_MONITOR", {{1}}), {"", "", "Upper2", "", "1", "1", "1", "engineer", "Mar 5,2024 14:07:09", ""}},
    };
    for (const Case& c : cases)
        model.addAudit(c.audit);
    // This has to be fatal: the loop below uses the row number as an index into cases, and extra
    // rows would read past its end.
    ASSERT_EQ(model.rowCount(), int(std::size(cases)));
    EXPECT_EQ(model.columnCount(), 10);
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(rowTexts(model, row), cases[row].cells) << row;
}

TEST(AuditModelTable, RolesAndHeaders)
{
    AuditModel model(nullptr);
    model.addAudit(auditOf("Line1", "file_monitor", {{1}}));
    const QModelIndex name = model.index(0, 2);
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, 9), Qt::DisplayRole).isValid());
    EXPECT_TRUE(model.data(model.index(0, 1), Qt::DecorationRole).value<QPixmap>().width() > 0);
    EXPECT_FALSE(model.data(name, Qt::DecorationRole).isValid());
    EXPECT_EQ(model.data(name, Qt::ToolTipRole).toString(), "Line1");
    EXPECT_EQ(model.data(model.index(0, 7), Qt::ToolTipRole).toString(), "engineer");
    EXPECT_FALSE(model.data(model.index(0, 3), Qt::ToolTipRole).isValid());
    for (int c = 0; c < 10; ++c) {
        // 0x81 is Qt::AlignLeft (0x01) combined with Qt::AlignVCenter (0x80).
        EXPECT_EQ(model.data(model.index(0, c), Qt::TextAlignmentRole).toInt(), 0x81) << c;
        // The audit name is available under UserRole from any of the ten columns, so a caller can
        // identify the audit without knowing which cell it holds.
        EXPECT_EQ(model.data(model.index(0, c), Qt::UserRole).toString(), "Line1") << c;
    }
    EXPECT_FALSE(model.data(name, Qt::FontRole).isValid());
    // A row outside the list.
    AuditModel other(nullptr);
    other.addAudit(auditOf("x", "camera", {{1}}));
    // The index is taken while row 0 exists and still says row 0 after clear() has emptied the
    // list, so data() has to check the row against the current size instead of relying on the
    // index.
    const QModelIndex stale = other.index(0, 2);
    other.clear();
    EXPECT_FALSE(other.data(stale, Qt::DisplayRole).isValid());
    EXPECT_FALSE(other.data(stale, Qt::UserRole).isValid());

    const QStringList titles = {"", "", "NAME", "ACQUISITION TYPE", "INSP. POINTS", "PIPELINES", "RULES", "USERNAME",
                                "UPDATED (UTC)", ""};
    for (int s = 0; s < 10; ++s)
        EXPECT_EQ(model.headerData(s, Qt::Horizontal, Qt::DisplayRole).toString(), titles[s]) << s;
    // Sections 0 and 9 both read as "" in the loop above, but section 0 returns no value at all,
    // while section 9 returns a real empty string.
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_TRUE(model.headerData(9, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.headerData(10, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.headerData(2, Qt::Vertical, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.headerData(2, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

// Run by the test below in a process of its own under a German locale.
TEST(AuditModelLocale, InnerGermanProcess)
{
    // In a normal run the variable is unset and the test skips. The parent test sets it, and the
    // name in its filter string must follow any renaming of this test.
    if (qEnvironmentVariableIsEmpty("OXEL_AUDIT_INNER_LOCALE"))
        GTEST_SKIP() << "runs only inside UpdatedColumnIsEnglishUnderAGermanLocale";
    ASSERT_EQ(QLocale::system().name(), "de_DE");
    // The locale is in force: the system's own month name is German.
    EXPECT_EQ(QLocale::system().toString(QDate(2024, 3, 5), "MMM"), QString::fromUtf8("März"));
    // Plain QDateTime formatting follows the locale in this process, so the checks below would
    // fail if updatedText relied on it: the month would read "März" instead of "Mar".
    EXPECT_EQ(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)).toString("MMM"), QString::fromUtf8("März"));
    EXPECT_EQ(AuditModel::updatedText("2024-03-05T14:07:09"), "Mar 5,2024 14:07:09");
    EXPECT_EQ(AuditModel::updatedText("2024-12-31T23:59:59"), "Dec 31,2024 23:59:59");
}

// Starts this same test binary again with a German environment, set before the start so that the
// child has it from its first moment. Requires the de_DE.UTF-8 locale to be installed on the
// machine.
TEST(AuditModelLocale, UpdatedColumnIsEnglishUnderAGermanLocale)
{
    QProcess inner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", "de_DE.UTF-8");
    // LC_ALL takes precedence over LANG and the other LC_ variables, so a setting inherited from
    // the calling shell cannot override the German one.
    env.insert("LC_ALL", "de_DE.UTF-8");
    env.insert("OXEL_AUDIT_INNER_LOCALE", "1");
    inner.setProcessEnvironment(env);
    inner.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=AuditModelLocale.InnerGermanProcess"});
    ASSERT_TRUE(inner.waitForFinished(30000));
    const QByteArray out = inner.readAllStandardOutput();
    EXPECT_EQ(inner.exitCode(), 0) << out.constData();
    // The exit code is not enough, since GoogleTest also returns 0 when the selected test skips
    // itself or the filter matches nothing. Only a test that really ran and passed is counted in
    // this line.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
}

// Gives each test a fresh two-row table, "A" in row 0 and "B" in row 1. The view is constructed
// with host as its parent and the model with the view, so the fixture does not delete either
// pointer itself.
class AuditTableViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hooks are global and outlive a single test, so they are reset before and after.
        // Tests install lambdas that capture their own local variables by reference, which must
        // not be called once the test body has returned.
        audit::modalHooks() = audit::ModalHooks{};
        host.resize(1400, 600);
        view = new AuditTableView(&host);
        model = new AuditModel(view);
        view->setModel(model);
        view->resize(1400, 600);
        model->addAudit(auditOf("A", "camera", {{1}}));
        model->addAudit(auditOf("B", "camera", {{1}}));
        host.show();
        // The column layout is applied 50 ms after construction; a busy
        // machine may take longer to get there.
        ASSERT_TRUE(waitFor([this] { return view->horizontalHeader()->sectionSize(9) == 28; }, 3000));
    }
    void TearDown() override { audit::modalHooks() = audit::ModalHooks{}; }

    // visualRect works in viewport coordinates, so clicks at this point must be sent to
    // view->viewport() and not to the view itself.
    QPoint cellCentre(int row, int column) const { return view->visualRect(model->index(row, column)).center(); }

    QWidget host;
    AuditTableView* view = nullptr;
    AuditModel* model = nullptr;
};

TEST_F(AuditTableViewTest, ColumnLayoutAndLook)
{
    // -1 marks the stretching column, whose width depends on the window. The fixed widths add up
    // to 1046, which leaves it at most 354 of the 1400 pixels.
    const int widths[10] = {28, 100, -1, 170, 120, 100, 100, 200, 200, 28};
    for (int i = 0; i < 10; ++i)
        if (widths[i] > 0) {
            EXPECT_EQ(view->horizontalHeader()->sectionSize(i), widths[i]) << i;
        }
    EXPECT_EQ(view->horizontalHeader()->sectionResizeMode(2), QHeaderView::Stretch);
    EXPECT_EQ(view->horizontalHeader()->sectionResizeMode(9), QHeaderView::Fixed);
    EXPECT_EQ(view->verticalHeader()->defaultSectionSize(), 72);
    EXPECT_FALSE(view->verticalHeader()->isVisible());
    EXPECT_TRUE(view->alternatingRowColors());
    EXPECT_FALSE(view->showGrid());
    ASSERT_EQ(view->rowMenu()->actions().size(), 3);
    EXPECT_EQ(view->rowMenu()->actions()[0]->text(), "Duplicate");
    EXPECT_EQ(view->rowMenu()->actions()[1]->text(), "Export");
    EXPECT_EQ(view->rowMenu()->actions()[2]->text(), "Delete");
    EXPECT_EQ(view->rowMenu()->width(), 160);
}

// The menu hook returns the index of the chosen action, in the order Duplicate, Export, Delete,
// and the view passes it on with the row. Closing the menu without a choice still emits the
// signal, with -1, so receivers have to handle that value. The rows alternate between cases, so a
// right click that used the previously selected row would report the wrong one.
TEST_F(AuditTableViewTest, RowMenuByRightClickAndMoreButton)
{
    struct Case
    {
        const char* what;
        int row;
        int answer; // what the menu returns
        bool rightClick;
    } cases[] = {
        {"Delete on the second row", 1, 2, true},
        {"Duplicate on the first row", 0, 0, true},
        {"Escape closes without a choice", 1, -1, true},
        {"the more button", 0, 1, false},
    };
    for (const Case& c : cases) {
        int menus = 0;
        audit::modalHooks().menu = [&](QMenu* menu, QPoint) {
            ++menus;
            EXPECT_EQ(menu, view->rowMenu());
            return c.answer;
        };
        QSignalSpy chosen(view, &AuditTableView::signalApplyMenuSelected);
        if (c.rightClick) {
            QTest::mouseClick(view->viewport(), Qt::RightButton, {}, cellCentre(c.row, 3));
        } else {
            // The row is selected first, then the left click lands on the last column, which opens
            // the same menu as a right click.
            view->selectRow(c.row);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(c.row, 9));
        }
        EXPECT_EQ(menus, 1) << c.what;
        ASSERT_EQ(chosen.count(), 1) << c.what;
        EXPECT_EQ(chosen.at(0).at(0).toInt(), c.row) << c.what;
        EXPECT_EQ(chosen.at(0).at(1).toInt(), c.answer) << c.what;
    }
}

TEST_F(AuditTableViewTest, RightClickBelowTheRowsClearsTheSelection)
{
    int menus = 0;
    // The comma expression counts the call and then answers 0, a valid choice, so a menu opened by
    // mistake would show up in the counter.
    audit::modalHooks().menu = [&](QMenu*, QPoint) { return ++menus, 0; };
    view->selectRow(0);
    QSignalSpy chosen(view, &AuditTableView::signalApplyMenuSelected);
    // Two rows of 72 pixels end at y = 144, so y = 244 lies in the empty area below them but still
    // inside the 600-pixel view.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, QPoint(400, 72 * 2 + 100));
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_TRUE(view->selectionModel()->selectedRows().isEmpty());
    view->openRowMenu(); // nothing selected: no menu
    EXPECT_EQ(menus, 0);
}

TEST(AuditPipelineTable, CellsRolesAndRemoval)
{
    AuditPipelineModel model(nullptr);
    model.addPipelineRow("inspect", "cam_a", 0);
    model.addPipelineRow("measure", "cam_a", 0);
    model.addPipelineRow("inspect", "cam_b", 1);
    EXPECT_EQ(model.columnCount(), 3);
    // Two rows share "cam_a", yet the name is listed once.
    EXPECT_EQ(model.dataSourceNames(), QStringList({"cam_a", "cam_b"}));
    EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toString(), "measure");
    EXPECT_EQ(model.data(model.index(1, 1), Qt::DisplayRole).toString(), "cam_a");
    EXPECT_EQ(model.data(model.index(1, 2), Qt::DisplayRole).toString(), "");
    EXPECT_TRUE(model.data(model.index(1, 2), Qt::DecorationRole).value<QPixmap>().width() > 0);
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::DecorationRole).isValid());
    EXPECT_EQ(model.data(model.index(1, 1), Qt::ToolTipRole).toString(), "cam_a");
    EXPECT_FALSE(model.data(model.index(1, 2), Qt::ToolTipRole).isValid());
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(model.data(model.index(0, c), Qt::TextAlignmentRole).toInt(), 0x81);
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::EditRole).isValid());
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "PIPELINE");
    // Unlike AuditModel, this model returns its title for the vertical orientation too.
    EXPECT_EQ(model.headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), "DATA SOURCE");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "DELETE");
    EXPECT_FALSE(model.headerData(3, Qt::Horizontal, Qt::DisplayRole).isValid());

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // With three rows the valid range is 0 to 2. Both values lie just outside it and must be
    // ignored without a model reset, which would make attached views drop their selection.
    model.removePipelineRow(-1);
    model.removePipelineRow(3);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(model.rowCount(), 3);
    model.removePipelineRow(0);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rows().first().pipeline, "measure");
    // Two rows remain here, so row 1 is the last one. Removing it leaves the index pointing past
    // the end, and data() must answer with an invalid value.
    const QModelIndex outside = model.index(1, 0);
    model.removePipelineRow(1);
    EXPECT_FALSE(model.data(outside, Qt::DisplayRole).isValid());
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

// Runs the same drawing with and without the filter. The unfiltered round proves that the fill
// colour comes from the filter and not from the style or the platform.
TEST(AuditHeaderFilter, PaintsTheAreaAfterTheFirstTwoSections)
{
    for (const bool filtered : {true, false}) {
        AuditPipelineModel model(nullptr);
        QTableView table;
        table.setModel(&model);
        // A header that leaves its empty area unpainted, as the dark theme does.
        table.horizontalHeader()->setStyleSheet(
            "QHeaderView{background: transparent;} QHeaderView::section{background-color: rgb(200,0,0); border: none;}");
        if (filtered)
            table.horizontalHeader()->installEventFilter(new HeaderEventFilter(table.horizontalHeader()));
        table.horizontalHeader()->resizeSection(0, 50);
        table.horizontalHeader()->resizeSection(1, 50);
        table.resize(400, 200);
        table.show();
        // Lets the event loop handle the show and layout events before the header is captured.
        QTest::qWait(20);
        QHeaderView* header = table.horizontalHeader();
        const QImage shot = header->grab().toImage();
        // Past the last section the fill shows; the sections keep their own look.
        EXPECT_EQ(shot.pixelColor(header->width() - 3, header->height() / 2) == QColor(26, 29, 33), filtered);
        // Column 45 is near the right end of the first section, which spans 0 to 49, and row 1 is
        // close to the top edge, away from any title text. The section must keep its red style in
        // both rounds.
        EXPECT_EQ(shot.pixelColor(45, 1), QColor(200, 0, 0));
    }
}
