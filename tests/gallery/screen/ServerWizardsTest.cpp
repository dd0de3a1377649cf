#include "tests/gallery/screen/GalleryScreenTestSupport.h"

#include "session_exchange/AuditImagesDownloadProgress.h"
#include "session_exchange/AuditImportPages.h"
#include "gallery/GalleryState.h"
#include "session_exchange/RemoteImagesetStep.h"
#include "widgets/wxLineEdit.h"
#include "widgets/wxVirtualWizard.h"

#include <QStackedWidget>

namespace {

QStringList stepTitles(oxel_gui::wxVirtualWizard* wizard)
{
    QStringList titles;
    for (int i = 0; i < wizard->stack()->count(); ++i)
        titles << wizard->stack()->widget(i)->objectName();
    return titles;
}

} // namespace

class ServerWizardsTest : public GalleryTest
{
protected:
    void capture()
    {
        screen->runners().wizard = [this](oxel_gui::wxVirtualWizard* wizard) { ran.push_back(wizard); };
    }
    std::vector<oxel_gui::wxVirtualWizard*> ran;
};

// The cloud button runs the remote imageset wizard under the lock; its
// "Done" reloads the tiles.
TEST_F(ServerWizardsTest, CloudButtonRunsTheRemoteImagesetWizard)
{
    makeScreen();
    capture();
    QSignalSpy locks(screen.get(), &oxel_train_gui::GalleryScreen::signalRequestLockScreen);
    folders().remoteButton()->click();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran.front(), servers().remoteWizard());
    EXPECT_EQ(stepTitles(servers().remoteWizard()),
              QStringList({"Set server URL", "Select Image Set", "Download Images"}));
    ASSERT_EQ(locks.count(), 2);
    EXPECT_TRUE(locks.at(0).at(0).toBool());
    EXPECT_FALSE(locks.at(1).at(0).toBool());
    EXPECT_FALSE(servers().remoteServerPage()->urlField()->isEnabled());

    QSignalSpy reloads(&folders(), &oxel_train_gui::GalleryFolderPage::syncImagesets);
    emit servers().remoteWizard()->finished(servers().remoteWizard()->stack());
    EXPECT_EQ(reloads.count(), 1);
}

// "Import From OxelAudit" of the Import Data chooser runs the audit wizard.
TEST_F(ServerWizardsTest, ChooserOptionThreeRunsTheAuditWizard)
{
    makeScreen();
    capture();
    imports().slotNewFolderDialogConfirmed(3);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran.front(), servers().auditWizard());
    EXPECT_EQ(stepTitles(servers().auditWizard()),
              QStringList({"Set Server URL", "Select Audit", "Select Data Sources", "Retrieve Audit Images",
                           "Synchronization"}));
    EXPECT_TRUE(servers().auditServerPage()->urlField()->isEnabled());
    EXPECT_EQ(servers().auditProgressPage()->title()->text(), "Sync Data");
}

// "Synchronize" of a tile's menu runs the upload wizard for that imageset.
TEST_F(ServerWizardsTest, SynchronizeRunsTheUploadForTheTile)
{
    const ImagesetRecord set = imageset("to send");
    makeScreen();
    capture();
    reload();
    activeImageset.reset();
    menuChoice = oxel_train_gui::GalleryScreen::MenuSynchronize;
    folderMenu().showMenuFolderEdit(tileNamed("to send"));
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran.front(), servers().synchronizationWizard());
    ASSERT_TRUE(activeImageset);
    EXPECT_EQ(activeImageset->key, set.key);
    activeImageset.reset();
}
