#include "tests/storage/SessionStoreFixture.h"

#include "core/BackgroundWork.h"
#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"
#include "storage/ImportJournal.h"

#include <QFileInfo>

namespace {

using UndoFolderRemovalEnd = SessionStoreTest;

int foldersOf(const SessionRecord& s, const ImagesetRecord& set)
{
    return QDir(QString::fromStdString(imagesetFolderPath(s.id, set.id)))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

} // namespace

// The program's end (endBackgroundWork) while an undo's 600 folders are
// removed: the worker finishes the folder in hand and is joined there, not by
// a static destructor; the note stays exactly when a folder is left, and the
// next start's clean-up removes the rest and the note.
TEST_F(UndoFolderRemovalEnd, TheProgramsEndKeepsTheNoteOfWhatIsLeftForTheNextStart)
{
    const SessionRecord s = makeSession("Line 1");
    const ImagesetRecord set = makeImageset(s, "front");
    const std::string source = writeFile(dir.file("src/a.png"), pictureBytes(8, 6));
    ImportJournal journal;
    {
        const NotedImageAdditions noted(journal);
        for (int i = 0; i < 600; ++i)
            delete addImageToImageset("u" + std::to_string(i) + ".png", source, set.id, 1);
    }
    const QString note = journal.path();
    EXPECT_TRUE(journal.abandon());
    EXPECT_TRUE(backgroundwork::endBackgroundWork(10000));
    // A test program goes on after the end.
    struct ResumeAtTheEnd
    {
        ~ResumeAtTheEnd() { resumeRemovingUndoneFolders(); }
    } resume;
    EXPECT_TRUE(selectImagesOfImageset(set.id).empty());
    const int left = foldersOf(s, set);
    EXPECT_EQ(QFileInfo::exists(note), left > 0) << left << " folders left";
    std::printf("%d of 600 folders left at the end\n", left);

    resumeRemovingUndoneFolders();
    recoverInterruptedImports();
    EXPECT_TRUE(waitForUndoneFolders(30000));
    EXPECT_EQ(foldersOf(s, set), 0);
    EXPECT_FALSE(QFileInfo::exists(note));
}
