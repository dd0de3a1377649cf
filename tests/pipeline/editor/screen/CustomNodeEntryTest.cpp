#include "tests/pipeline/editor/screen/PipelineScreenTestSupport.h"

#include "pipeline/editor/BurgerMenu.h"
#include "pipeline/exchange/customnode/CustomNodeCreateWizard.h"
#include "pipeline/exchange/customnode/CustomNodeWizardName.h"
#include "widgets/wxVirtualWizard.h"

#include <QPushButton>
#include <QStackedWidget>

using PipelineCustomNodeEntry = PipelineScreenTest;

TEST_F(PipelineCustomNodeEntry, AddCustomNodeOpensTheCreationWizard)
{
    PipelineScreen& s = makeScreen();
    QString firstTitle;
    int runs = 0;
    s.customNodeWizard()->setRunnerForTests([&](oxel_gui::wxVirtualWizard* w) {
        ++runs;
        w->restart();
        firstTitle = w->stack()->currentWidget()->objectName();
        EXPECT_NE(qobject_cast<oxel_gui::CustomNodeWizardName*>(w->stack()->currentWidget()), nullptr);
        EXPECT_EQ(w->stack()->count(), 3);
    });
    auto* add = s.palette()->findChild<QPushButton*>("addCustomNodeButton");
    ASSERT_NE(add, nullptr);
    add->click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(firstTitle, QString("Enter Custom Node Name"));
    ASSERT_GE(locks->size(), 2);
    EXPECT_TRUE(locks->first().at(0).toBool());
    EXPECT_FALSE(locks->last().at(0).toBool());
}
