#include "tests/gallery/screen/GalleryScreenTestSupport.h"

#include "datasets/operations/dialogNewFolder.h"
#include "gallery/GalleryImportProgressStep.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxListWidget.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

using oxel_gui::GalleryImportProgressStep;
using oxel_train_gui::GalleryScreen;

class ImportFlows : public GalleryTest
{
protected:
    // Runs the progress page as its modal loop would: until the import ends.
    int waitForImport(QDialog* dialog)
    {
        auto* page = qobject_cast<GalleryImportProgressStep*>(dialog);
        if (!page)
            return 0;
        QElapsedTimer t;
        t.start();
        while (page->statusLabel()->text() == QStringLiteral("Importing in progress") && !page->importFailed()
               && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return 0;
    }
    QStringList notices(QSignalSpy& spy)
    {
        QStringList texts;
        for (const QList<QVariant>& n : spy)
            texts << n.at(0).toString();
        return texts;
    }
};

TEST_F(ImportFlows, FolderTreeIsCountedAndImported)
{
    writeFile(dir.file("tree/a.png"), pictureBytes(8, 8));
    writeFile(dir.file("tree/sub/b.PNG"), pictureBytes(8, 8));
    writeFile(dir.file("tree/sub/c.jpg"), pictureBytes(8, 8, "JPEG"));
    QDir().mkpath(dir.file("tree/empty"));
    makeScreen();
    screen->runners().openFolder = [&](QWidget*, const QString&, const QString&) { return dir.file("tree"); };
    QStringList lines;
    onDialog = [&](QDialog* dialog) {
        if (dialog == imports().foldersDialog()) {
            for (int i = 0; i < imports().foldersList()->count(); ++i)
                lines << imports().foldersList()->item(i)->text();
            EXPECT_EQ(imports().foldersImageCount(), 3);
            EXPECT_EQ(imports().foldersFolderCount(), 2);
            imports().emptyFoldersBox()->click();
            EXPECT_EQ(imports().foldersFolderCount(), 3);
            imports().emptyFoldersBox()->click();
            dialog->accept();
            return 1;
        }
        return waitForImport(dialog);
    };
    QSignalSpy spy(screen.get(), QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification));
    imports().showImportFoldersDialog();
    EXPECT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.contains(QStringLiteral("(1 images) tree")));
    EXPECT_TRUE(lines.contains(QStringLiteral("(2 images) sub")));
    EXPECT_TRUE(lines.contains(QStringLiteral("(0 images) empty")));
    EXPECT_TRUE(notices(spy).contains(QStringLiteral("Import is successful!")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM images"), 3);
}

TEST_F(ImportFlows, ChooserOptionsReachTheirFlows)
{
    makeScreen();
    QSignalSpy spy(screen.get(), QOverload<QString, bool, int, QString>::of(&GalleryScreen::signalDisplayNotification));
    screen->runners().openFiles = [](QWidget*, const QString&, const QString&, const QString&) {
        return QStringList();
    };
    emit imports().importDataDialog()->signalSelectionDone(0);
    EXPECT_TRUE(notices(spy).contains(QStringLiteral("No valid selection")));
    emit imports().importDataDialog()->signalSelectionDone(4);
    QCoreApplication::processEvents();
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets WHERE name = 'New ImageSet'"), 1);

    // Files into a new imageset; a failed one says so instead of success.
    writeFile(dir.file("bad/x.png"), "not a picture");
    screen->runners().openFiles = [&](QWidget*, const QString&, const QString&, const QString&) {
        return QStringList{dir.file("bad/x.png")};
    };
    onDialog = [&](QDialog* dialog) { return waitForImport(dialog); };
    emit imports().importDataDialog()->signalSelectionDone(0);
    EXPECT_TRUE(notices(spy).contains(QStringLiteral("Import failed")));
    EXPECT_FALSE(notices(spy).contains(QStringLiteral("Import is successful!")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM imagesets"), 1);
}

// The folder dialog shows "Include Sub-Folders" as it is (checked at every
// start, also after the user cleared it the last time), and its list and
// boxes lie one below the other inside the dialog.
TEST_F(ImportFlows, FolderDialogShowsTheBoxStatesAndOverlapsNothing)
{
    writeFile(dir.file("tree/a.png"), pictureBytes(8, 8));
    for (int i = 0; i < 12; ++i)
        writeFile(dir.file(QStringLiteral("tree/sub%1/b.png").arg(i)), pictureBytes(8, 8));
    makeScreen();
    screen->runners().openFolder = [&](QWidget*, const QString&, const QString&) { return dir.file("tree"); };
    IconRegistry* icons = IconRegistry::instance();
    auto shows = [](oxel_gui::wxCheckBox* box, const QIcon* icon) {
        return box->icon().cacheKey() == icon->cacheKey();
    };
    int runs = 0;
    onDialog = [&](QDialog* dialog) {
        if (dialog != imports().foldersDialog())
            return 0;
        ++runs;
        EXPECT_TRUE(imports().subFoldersBox()->isChecked()) << "run " << runs;
        EXPECT_TRUE(shows(imports().subFoldersBox(), icons->checkboxSelectedIcon())) << "run " << runs;
        EXPECT_FALSE(imports().emptyFoldersBox()->isChecked()) << "run " << runs;
        EXPECT_TRUE(shows(imports().emptyFoldersBox(), icons->checkboxUnselectedIcon())) << "run " << runs;

        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QCoreApplication::processEvents();
        const QRect inside = dialog->rect();
        QList<QWidget*> parts{imports().foldersList(), imports().subFoldersBox(), imports().emptyFoldersBox()};
        QList<QRect> rects;
        for (QWidget* part : parts) {
            rects << QRect(part->mapTo(dialog, QPoint(0, 0)), part->size());
            EXPECT_TRUE(inside.contains(rects.last())) << part->metaObject()->className() << " run " << runs;
        }
        EXPECT_GE(rects[0].height(), 90) << "the list shows some rows";
        EXPECT_GE(rects[1].top(), rects[0].bottom()) << "the list covers Include Sub-Folders";
        EXPECT_GE(rects[2].top(), rects[1].bottom()) << "the two boxes overlap";
        EXPECT_GE(rects[1].height(), imports().subFoldersBox()->iconSize().height());
        EXPECT_LE(dialog->height(), 768);

        // The user clears the box and leaves: the next start checks it again.
        imports().subFoldersBox()->click();
        EXPECT_TRUE(shows(imports().subFoldersBox(), icons->checkboxUnselectedIcon()));
        dialog->hide();
        return 0;
    };
    imports().showImportFoldersDialog();
    imports().showImportFoldersDialog();
    EXPECT_EQ(runs, 2);
}
