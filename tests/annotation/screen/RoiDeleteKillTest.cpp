#include "tests/support/ThreadCpuTime.h"
#include "tests/annotation/screen/AnnotationScreenTestSupport.h"
#include "tests/support/TestChild.h"

#include "annotation/canvas/GraphicsScene.h"

#include <QProcessEnvironment>
#include <QUndoStack>

namespace {

constexpr int kRois = 2000;

// The child: shows the image of the store in its folder, selects all its
// shapes and deletes them; for "redo" it then undoes and redoes the delete.
// OXEL_TEST_KILL_AT ends it part-way.
int deleteUntilKilled()
{
    LoginState.clear();
    initializeLocalDatabase();
    oxel_train_gui::AnnotateScreen screen(nullptr, {});
    screen.resize(1400, 900);
    screen.setActiveImage(qEnvironmentVariableIntValue("OXEL_CHILD_IMAGE"), true);
    screen.activate(false);
    QElapsedTimer clock;
    clock.start();
    while (!screen.isSceneReady()) {
        if (clock.elapsed() > qint64(120000) * kSanitizerTimeScale)
            return 3;
        QTest::qWait(10);
    }
    screen.scene()->selectAllShapes();
    if (screen.scene()->selectedItems().size() != kRois)
        return 4;
    emit screen.scene()->deleteSelectedItems();
    if (qEnvironmentVariable("OXEL_CHILD_STEP") == QLatin1String("redo")) {
        screen.undoStackObject()->undo();
        screen.undoStackObject()->redo();
    }
    return 0;
}

const bool kChildRegistered = registerTestChild("roi-delete", deleteUntilKilled);

} // namespace

// Deleting many shapes, and the redo of that delete, is one transaction:
// a kill part-way leaves every ROI with its geometry and its state link.
TEST_F(AnnotationScreenTest, AKillInAManyRoiDeleteOrItsRedoLeavesAllOfThem)
{
    const int image = addImage("a", 400, 300);
    int group = 0;
    const int state = addComponent("g1", "st1", "#ff0000", &group);
    {
        LocalTransaction tx;
        for (int i = 0; i < kRois; ++i) {
            const int x = (i % 50) * 8, y = (i / 50) * 7;
            addRoi("r" + std::to_string(i), image, group, state, "poly",
                   "POLYGON((" + std::to_string(x) + " " + std::to_string(y) + "," + std::to_string(x + 5) + " "
                       + std::to_string(y) + "," + std::to_string(x + 5) + " " + std::to_string(y + 5) + ","
                       + std::to_string(x) + " " + std::to_string(y) + "))");
        }
        tx.commit();
    }
    closeLocalDatabase();

    struct Case
    {
        const char* step;
        const char* killAt;  // empty: the child runs through
        int left;
    };
    // The delete counts 2,000 steps and its undo brings all back: the
    // 3,000th step is half-way through the redo.
    const Case cases[] = {
        {"delete", "roi-deleted#1000", kRois},
        {"redo", "roi-deleted#3000", kRois},
        {"delete", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " " + c.killAt);
        QProcessEnvironment env;
        env.insert("OXEL_CHILD_IMAGE", QString::number(image));
        env.insert("OXEL_CHILD_STEP", QString::fromLatin1(c.step));
        if (*c.killAt)
            env.insert("OXEL_TEST_KILL_AT", QString::fromLatin1(c.killAt));
        const TestChildResult child = runTestChild("roi-delete", m_dir.path(), env, 300000);
        ASSERT_TRUE(child.started);
        if (*c.killAt)
            ASSERT_TRUE(child.crashed) << child.exitCode << " " << child.output.toStdString();
        else
            ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
        EXPECT_EQ(scalar("SELECT count(*) FROM rois"), c.left);
        EXPECT_EQ(scalar("SELECT count(*) FROM geometries"), c.left);
        EXPECT_EQ(scalar("SELECT count(*) FROM roi_states"), c.left);
        closeLocalDatabase();
    }
}
