#include "tests/pipeline/editor/screen/PipelineScreenTestSupport.h"

#include "pipeline/editor/BurgerMenu.h"
#include "pipeline/exchange/customnode/CustomNodeCreateWizard.h"
#include "pipeline/exchange/customnode/CustomNodeWizardName.h"
#include "widgets/wxVirtualWizard.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QStackedWidget>

using PipelineCustomNodeEntry = PipelineScreenTest;

TEST_F(PipelineCustomNodeEntry, AddCustomNodeOpensTheCreationWizard)
{
    PipelineScreen& s = makeScreen();
    QString firstTitle;
    int runs = 0;
    customNodesOf(s)->customNodeWizard()->setRunnerForTests([&](oxel_gui::wxVirtualWizard* w) {
        ++runs;
        w->restart();
        firstTitle = w->stack()->currentWidget()->objectName();
        EXPECT_NE(qobject_cast<oxel_gui::CustomNodeWizardName*>(w->stack()->currentWidget()), nullptr);
        EXPECT_EQ(w->stack()->count(), 3);
    });
    auto* add = editorOf(s)->palette()->findChild<QPushButton*>("addCustomNodeButton");
    ASSERT_NE(add, nullptr);
    add->click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(firstTitle, QString("Enter Custom Node Name"));
    ASSERT_GE(locks->size(), 2);
    EXPECT_TRUE(locks->first().at(0).toBool());
    EXPECT_FALSE(locks->last().at(0).toBool());
}

// The words beside the plus are part of the button: a click on them opens
// the wizard as well.
TEST_F(PipelineCustomNodeEntry, AClickOnTheWordsOpensTheWizardToo)
{
    PipelineScreen& s = makeScreen();
    int runs = 0;
    customNodesOf(s)->customNodeWizard()->setRunnerForTests([&](oxel_gui::wxVirtualWizard*) { ++runs; });
    QLabel* words = nullptr;
    for (auto* label : editorOf(s)->addCustomNodeRow()->findChildren<QLabel*>())
        if (label->text() == "Add Custom Node")
            words = label;
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(words, Qt::RightButton);
    EXPECT_EQ(runs, 0);
    QTest::mouseClick(words, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
}
