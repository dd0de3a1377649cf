/*
 * Drives the queue that makes thumbnails in the background, and the work file that carries
 * unfinished jobs from one run to the next. The test thread queues jobs while a worker makes them
 * and calls the completion callback, so whatever a callback touches must be locked and must
 * outlive the queue. A new queue takes up the file of the last run, and its end saves what is
 * still pending; tests therefore keep it in an inner block and check the files afterwards. Gate
 * holds the worker at a known point, and Recorder collects what was reported.
 */
#include "core/ThumbnailQueue.h"
#include "tests/support/TestDir.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTextStream>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Holds the worker inside its first callback until the test lets it go.
class Gate
{
public:
    // Runs on the worker. Waiting releases the mutex, so open can take it meanwhile. Once opened,
    // the gate stays open and later calls pass straight through.
    void arriveAndWait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_arrived = true;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return m_open; });
    }
    // Works whether the worker arrives before or after this call, since the flag remembers it.
    // There is no time limit, so a job whose callback enters the gate must already be queued.
    void waitArrived()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_arrived; });
    }
    // Call this before the queue goes out of scope; until then the worker sits in its callback.
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    // Both flags are guarded by m_mutex and are never reset, so a gate serves for one stop only.
    bool m_arrived = false;
    bool m_open = false;
};

struct Done
{
    std::string imagesetKey, imageKey, thumbnailPath;
};

// Filled on the worker and read on the test thread, with the mutex between them.
class Recorder
{
public:
    // The function holds a bare pointer to this recorder, so the recorder has to be declared
    // outside the queue's block.
    ThumbnailQueue::CompletionCallback callback()
    {
        return [this](const std::string& set, const std::string& image, const std::string& th) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done.push_back({set, image, th});
        };
    }
    // Answers a copy, so the caller can walk it without the lock.
    std::vector<Done> done()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_done;
    }

private:
    std::mutex m_mutex;
    std::vector<Done> m_done;
};

// Writes a w x h picture at the relative path, creating its folders.
std::string makePicture(const QString& relPath, int w = 100, int h = 50, const char* format = "PNG")
{
    // QImage::save creates no folders, so the path has to exist first.
    QDir().mkpath(QFileInfo(relPath).path());
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    // EXPECT is used because an ASSERT can only leave a function that returns void.
    EXPECT_TRUE(image.save(relPath, format));
    return relPath.toStdString();
}

// A file that cannot be read gives an invalid size, so comparing it with 224 x 224 fails the
// check.
QSize pictureSize(const std::string& path)
{
    return QImageReader(QString::fromStdString(path)).size();
}

bool exists(const std::string& path)
{
    return QFileInfo::exists(QString::fromStdString(path));
}

} // namespace

TEST(ThumbnailQueue, StretchesIntoTheFixedSquareAndReportsTheKeys)
{
    ScopedWorkDir dir;
    const std::string image = makePicture("sessions/ses_1/ist_1/img_a/a.png");
    const std::string thumb = "./sessions/ses_1/ist_1/img_a/th_a.png";
    Recorder recorder;
    {
        ThumbnailQueue queue;
        queue.setCompletionCallback(recorder.callback());
        queue.enqueue(image, thumb, "set-key", "image-key");
        ASSERT_TRUE(queue.waitUntilIdle(10000));
    }
    // The picture is 100 x 50. Keeping its proportions would give 224 x 112, so the square shows
    // that it is stretched.
    EXPECT_EQ(pictureSize(thumb), QSize(224, 224));
    const auto done = recorder.done();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].imagesetKey, "set-key");
    EXPECT_EQ(done[0].imageKey, "image-key");
    // The path comes back as it was queued, leading "./" included.
    EXPECT_EQ(done[0].thumbnailPath, thumb);
    EXPECT_FALSE(QFile::exists(kThumbnailWorkFile));
}

TEST(ThumbnailQueue, MakesJobsInTheOrderQueued)
{
    ScopedWorkDir dir;
    Recorder recorder;
    std::vector<std::string> expected;
    {
        ThumbnailQueue queue;
        queue.setCompletionCallback(recorder.callback());
        for (int i = 0; i < 8; ++i) {
            const QString folder = QString("sessions/ses_1/ist_1/img_%1/").arg(i);
            const std::string image = makePicture(folder + "p.png", 40 + i, 30);
            const std::string key = "k" + std::to_string(i);
            queue.enqueue(image, (folder + "th_p.png").toStdString(), "s", key);
            expected.push_back(key);
        }
        // Without this wait the block could end with jobs still pending, which would then be saved
        // to the file instead of made.
        ASSERT_TRUE(queue.waitUntilIdle(20000));
    }
    std::vector<std::string> got;
    for (const Done& d : recorder.done())
        got.push_back(d.imageKey);
    // Comparing the whole list checks the order and also that no job was left out or reported
    // twice.
    EXPECT_EQ(got, expected);
}

// Large and small pictures in turn, so the later small ones are decoded
// first: thumbnails are still written and reported in the order queued,
// bad jobs in between included.
TEST(ThumbnailQueue, OrderHoldsWhenPicturesTakeDifferentTimes)
{
    ScopedWorkDir dir;
    Recorder recorder;
    std::vector<std::string> expected, thumbs;
    const std::string large = makePicture("sessions/ses_1/ist_1/img_l/l.png", 1600, 1200);
    const std::string small = makePicture("sessions/ses_1/ist_1/img_s/s.png", 8, 8);
    // These thumbnails do not lie beside their pictures, so their folder has to be made here.
    QDir().mkpath("sessions/ses_1/ist_1/img_t");
    // The failures planted below print messages; they are captured and dropped to keep the test
    // output readable.
    testing::internal::CaptureStderr();
    {
        ThumbnailQueue queue;
        queue.setCompletionCallback(recorder.callback());
        for (int i = 0; i < 24; ++i) {
            const std::string thumb = "sessions/ses_1/ist_1/img_t/th_" + std::to_string(i) + ".png";
            const std::string key = "k" + std::to_string(i);
            // Hits 5, 11, 17 and 23. Of the 24 jobs that leaves 12 large ones (even numbers) and 8
            // small ones, so 20 keys are expected.
            if (i % 6 == 5) {
                queue.enqueue("sessions/missing.png", thumb, "s", key); // fails in its turn
                continue;
            }
            queue.enqueue(i % 2 ? small : large, thumb, "s", key);
            expected.push_back(key);
            thumbs.push_back(thumb);
        }
        ASSERT_TRUE(queue.waitUntilIdle(60000));
    }
    testing::internal::GetCapturedStderr();
    std::vector<std::string> got;
    for (const Done& d : recorder.done())
        got.push_back(d.imageKey);
    EXPECT_EQ(got, expected);
    // Neighbours may carry the same time when the file clock is coarse, so equal times pass and
    // only a step backwards fails.
    for (std::size_t i = 1; i < thumbs.size(); ++i)
        EXPECT_LE(std::filesystem::last_write_time(thumbs[i - 1]), std::filesystem::last_write_time(thumbs[i]))
            << thumbs[i];
}

// Each bad job is reported on the error output, gets no callback, and the
// job after it is still made.
TEST(ThumbnailQueue, BadJobsGetNoCallbackAndTheNextJobRuns)
{
    ScopedWorkDir dir;
    const std::string good = makePicture("sessions/ses_1/ist_1/img_g/g.png");
    QDir().mkpath("sessions/ses_1/ist_1/img_d/th_d.png"); // a folder where the file should go
    QFile garbage("sessions/ses_1/ist_1/img_g/garbage.png");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a picture");
    garbage.close();
    // The folder exists, so a thumbnail missing from it was refused for its place and not for want
    // of a folder.
    QDir().mkpath("outside");

    struct Case
    {
        const char* what;
        std::string image;
        std::string thumbnail;
    };
    // The last four rows use the good picture, so only the thumbnail's path can make them fail.
    // The last path starts with sessions/ as text but leads to outside/.
    const std::vector<Case> cases = {
        {"unreadable image", "sessions/ses_1/ist_1/img_g/garbage.png", "sessions/ses_1/ist_1/img_g/th_x.png"},
        {"missing image", "sessions/none.png", "sessions/ses_1/ist_1/img_g/th_y.png"},
        {"write refused (folder in the way)", good, "sessions/ses_1/ist_1/img_d/th_d.png"},
        {"no writer for the extension", good, "sessions/ses_1/ist_1/img_g/th_g.unknownext"},
        {"thumbnail outside the session tree", good, "outside/th_g.png"},
        {"thumbnail climbing out of the tree", good, "sessions/../outside/th_h.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        testing::internal::CaptureStderr();
        {
            ThumbnailQueue queue;
            queue.setCompletionCallback(recorder.callback());
            queue.enqueue(c.image, c.thumbnail, "s", "bad");
            // Queued behind the bad job in the same queue. When its key is the only one recorded,
            // the bad job got no callback and did not stop the worker.
            queue.enqueue(good, "sessions/ses_1/ist_1/img_g/th_g.png", "s", "good");
            ASSERT_TRUE(queue.waitUntilIdle(10000));
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Failed writing " + c.thumbnail), std::string::npos) << err;
        const auto done = recorder.done();
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].imageKey, "good");
        // Removed so that the next case starts without a thumbnail from this one.
        QFile::remove("sessions/ses_1/ist_1/img_g/th_g.png");
    }
    EXPECT_FALSE(QFile::exists("outside/th_g.png"));
    EXPECT_FALSE(QFile::exists("outside/th_h.png"));
}

TEST(ThumbnailQueue, AnEmptyQueueLeavesNoFile)
{
    ScopedWorkDir dir;
    {
        ThumbnailQueue queue;
        // With no job ever queued, waiting has to succeed and not run into its time limit.
        ASSERT_TRUE(queue.waitUntilIdle(1000));
    }
    EXPECT_FALSE(QFile::exists(kThumbnailWorkFile));
}

// Jobs still queued at exit go to the file and are made first by the next
// queue, which removes the file; a path holding blanks comes back whole.
TEST(ThumbnailQueue, PendingJobsSurviveARestart)
{
    ScopedWorkDir dir;
    const std::string blocker = makePicture("sessions/ses_1/ist_1/img_0/a.png");
    const std::string spaced = makePicture("sessions/ses_1/ist_1/img_1/my picture 50%.png", 60, 20);
    const std::string plain = makePicture("sessions/ses_1/ist_1/img_2/b.png", 20, 60);
    const std::string spacedThumb = "sessions/ses_1/ist_1/img_1/th_my picture 50%.png";
    const std::string plainThumb = "sessions/ses_1/ist_1/img_2/th_b.png";
    {
        Gate gate;
        ThumbnailQueue queue;
        queue.setCompletionCallback(
            [&](const std::string&, const std::string&, const std::string&) { gate.arriveAndWait(); });
        queue.enqueue(blocker, "sessions/ses_1/ist_1/img_0/th_a.png", "s", "k0");
        // From here on the first thumbnail is made and the worker is held in its callback, so the
        // two jobs queued next cannot be finished.
        gate.waitArrived();
        queue.enqueue(spaced, spacedThumb, "set key", "k1");
        queue.enqueue(plain, plainThumb, "s", "k2");
        // The stop must come before the gate opens; the other way round the worker could go on to
        // k1 before it learns of the stop.
        queue.requestStop();
        gate.open();
    }
    ASSERT_TRUE(QFile::exists(kThumbnailWorkFile));
    EXPECT_FALSE(exists(spacedThumb));
    {
        QFile file(kThumbnailWorkFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        // The blocker was finished before the stop, so only k1 and k2 are listed.
        ASSERT_EQ(lines.size(), 2);
        // Blanks separate the four fields, so a blank inside a field is written as %20 and a
        // percent sign as %25: "50%.png" becomes "50%25.png". Reading turns both back.
        EXPECT_EQ(lines[0].toStdString(),
                  "sessions/ses_1/ist_1/img_1/my%20picture%2050%25.png "
                  "sessions/ses_1/ist_1/img_1/th_my%20picture%2050%25.png set%20key k1");
        EXPECT_EQ(lines[1].toStdString(), plain + " " + plainThumb + " s k2");
    }

    Recorder recorder;
    const std::string laterImage = makePicture("sessions/ses_1/ist_1/img_3/c.png");
    const std::string laterThumb = "sessions/ses_1/ist_1/img_3/th_c.png";
    {
        // The list stays until its jobs are made: a kill before loses none.
        ThumbnailQueue queue;
        queue.setCompletionCallback(recorder.callback());
        // Queued after the list was read, so it has to be made after k1 and k2.
        queue.enqueue(laterImage, laterThumb, "s", "k3");
        ASSERT_TRUE(queue.waitUntilIdle(10000));
    }
    EXPECT_FALSE(QFile::exists(kThumbnailWorkFile));
    ASSERT_TRUE(exists(spacedThumb));
    ASSERT_TRUE(exists(plainThumb));
    EXPECT_EQ(pictureSize(spacedThumb), QSize(224, 224));
    const auto t1 = std::filesystem::last_write_time(spacedThumb);
    const auto t2 = std::filesystem::last_write_time(plainThumb);
    const auto t3 = std::filesystem::last_write_time(laterThumb);
    EXPECT_LE(t1, t2);
    EXPECT_LE(t2, t3);
    const auto done = recorder.done();
    // Only the last entry is checked, because the jobs from the list may be made before the
    // callback above is set.
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back().imageKey, "k3");
}

// A job taken before the stop but still being decoded when the thumbnail in
// progress is finished is kept for the next run, not made.
TEST(ThumbnailQueue, AJobStillDecodingAtTheStopIsKept)
{
    ScopedWorkDir dir;
    const std::string blocker = makePicture("sessions/ses_1/ist_1/img_0/a.png");
    // Its size makes decoding slow, so the job is likely still in hand when the stop comes.
    const std::string slow = makePicture("sessions/ses_1/ist_1/img_1/big.jpg", 4000, 3000, "JPG");
    const std::string slowThumb = "sessions/ses_1/ist_1/img_1/th_big.jpg";
    {
        Gate gate;
        ThumbnailQueue queue;
        queue.setCompletionCallback(
            [&](const std::string&, const std::string& key, const std::string&) {
                // Only the first job is held at the gate.
                if (key == "k0")
                    gate.arriveAndWait();
            });
        queue.enqueue(blocker, "sessions/ses_1/ist_1/img_0/th_a.png", "s", "k0");
        gate.waitArrived();
        queue.enqueue(slow, slowThumb, "s", "k1");
        // If no worker takes the job in this time, it simply stays queued and the checks below
        // hold all the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a worker takes it
        queue.requestStop();
        gate.open();
    }
    EXPECT_FALSE(exists(slowThumb));
    QFile file(kThumbnailWorkFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares the whole file: the interrupted job stands there exactly once, and the finished one
    // does not.
    EXPECT_EQ(file.readAll().toStdString(), slow + " " + slowThumb + " s k1\n");
}

// A file of the plain layout (blank-separated words) is read; lines whose
// thumbnail lies outside the session tree are skipped.
TEST(ThumbnailQueue, ReadsThePlainLayoutAndSkipsForeignThumbnails)
{
    ScopedWorkDir dir;
    const std::string a = makePicture("sessions/ses_2/ist_3/img_x/a.png");
    // The folder exists, so the missing thumbnail checked below comes from skipping the line and
    // not from a failed write.
    QDir().mkpath("elsewhere");
    {
        QFile file(kThumbnailWorkFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QTextStream out(&file);
        out << "./" << QString::fromStdString(a) << " ./elsewhere/th_a.png s1 i1\n";
        out << "./" << QString::fromStdString(a) << " ./sessions/ses_2/ist_3/img_x/th_a.png s2 i2\n";
        // Two words where a job needs four; such a line must not keep the others from being read.
        out << "incomplete line\n";
    }
    {
        ThumbnailQueue queue;
        ASSERT_TRUE(queue.waitUntilIdle(10000));
    }
    // The file goes once its usable jobs are made, even though two of its lines were skipped.
    EXPECT_FALSE(QFile::exists(kThumbnailWorkFile));
    EXPECT_FALSE(QFile::exists("elsewhere/th_a.png"));
    EXPECT_EQ(pictureSize("sessions/ses_2/ist_3/img_x/th_a.png"), QSize(224, 224));
}

TEST(ThumbnailQueue, AReplacedCallbackIsUsedFromTheNextThumbnailOn)
{
    ScopedWorkDir dir;
    const std::string image = makePicture("sessions/ses_1/ist_1/img_a/a.png");
    Gate gate;
    Recorder second;
    // Needs no lock: the worker counts it up, and the test reads it only after the queue has
    // ended.
    int firstCalls = 0;
    {
        ThumbnailQueue queue;
        queue.setCompletionCallback([&](const std::string&, const std::string&, const std::string&) {
            ++firstCalls;
            gate.arriveAndWait();
        });
        queue.enqueue(image, "sessions/ses_1/ist_1/img_a/th_1.png", "s", "1");
        // Queued while the first callback was still set. That it reaches the second one shows that
        // the callback is chosen when a thumbnail is done, not when its job is queued.
        queue.enqueue(image, "sessions/ses_1/ist_1/img_a/th_2.png", "s", "2");
        gate.waitArrived();
        // The worker is inside the first callback here, so setting a new one must not wait for a
        // running one; the gate opens only on the next line.
        queue.setCompletionCallback(second.callback());
        gate.open();
        ASSERT_TRUE(queue.waitUntilIdle(10000));
    }
    EXPECT_EQ(firstCalls, 1);
    const auto done = second.done();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].imageKey, "2");
}

namespace {

// Saves two queued jobs at the queue's end and answers what it printed;
// `obstruct` runs once the queue has read the file of the last run.
std::string saveTwoJobs(const std::function<void()>& obstruct = {})
{
    // Wraps the whole life of the queue, since the message about a failed save is printed at its
    // end.
    testing::internal::CaptureStdout();
    {
        ThumbnailQueue queue;
        // Runs after construction because the queue would otherwise meet the obstruction while
        // reading the old file, and not only while saving.
        if (obstruct)
            obstruct();
        queue.requestStop(); // the jobs below stay queued
        // The pictures need not exist, as jobs queued after the stop are saved without being made.
        queue.enqueue("sessions/a.png", "sessions/th_a.png", "s", "1");
        queue.enqueue("sessions/b.png", "sessions/th_b.png", "s", "2");
    }
    return testing::internal::GetCapturedStdout();
}

// Runs saveTwoJobs in a child process as an unprivileged user (root ignores
// file modes) and answers its output; "child failed" when it could not run.
std::string saveTwoJobsUnprivileged()
{
    int out[2];
    if (pipe(out) != 0)
        return "child failed";
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        // The group has to be dropped first, because after setuid the process may no longer change
        // it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        // Sends what the queue prints to the parent through the pipe.
        dup2(out[1], STDOUT_FILENO);
        {
            ThumbnailQueue queue;
            queue.requestStop();
            queue.enqueue("sessions/a.png", "sessions/th_a.png", "s", "1");
        }
        // _exit skips the flushing of stdio buffers, so the text must be pushed out first. It also
        // skips the exit handlers and static destructors copied from the parent, which are not the
        // child's to run.
        std::fflush(stdout);
        _exit(0);
    }
    // While the parent holds a writing end itself, read would never see the end of the output.
    close(out[1]);
    std::string text;
    char buf[512];
    // Reads to the end before waiting for the child: a child that filled the pipe would block, and
    // waiting for it first would hang both.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // The fallback text does not contain "Failed to open file", so a child that could not run
    // fails the test.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "child failed";
}

} // namespace

// A queue file that cannot be opened or written whole is reported; nothing
// of it is left for the next run to take up half.
TEST(ThumbnailQueue, AQueueFileThatCannotBeWrittenIsReported)
{
    {
        SCOPED_TRACE("a folder in the way");
        ScopedWorkDir dir;
        EXPECT_NE(saveTwoJobs([] { QDir().mkdir(kThumbnailWorkFile); }).find("Failed to open file"),
                  std::string::npos);
    }
    {
        SCOPED_TRACE("a link to a full device: replaced, never written through");
        ScopedWorkDir dir;
        // Writes to /dev/full fail for lack of space. A save without a message and a regular file
        // afterwards show that the link itself was replaced and not followed.
        const std::string out = saveTwoJobs([] { QFile::link("/dev/full", kThumbnailWorkFile); });
        EXPECT_EQ(out.find("Failed"), std::string::npos) << out;
        EXPECT_FALSE(QFileInfo(kThumbnailWorkFile).isSymLink());
        QFile file(kThumbnailWorkFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().count('\n'), 2);
    }
    {
        SCOPED_TRACE("a read-only folder");
        ScopedWorkDir dir;
        // Without write permission on the folder no new file can be created in it.
        ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
        const std::string out = saveTwoJobsUnprivileged();
        EXPECT_NE(out.find("Failed to open file"), std::string::npos) << out;
        EXPECT_FALSE(QFile::exists(kThumbnailWorkFile));
        // Gives the permission back so that the folder can be removed at the end of the scope.
        chmod(QFile::encodeName(dir.path()).constData(), 0700);
    }
    {
        // The counterpart to the cases above: without an obstruction there is no message, and both
        // jobs are in the file, one line each.
        SCOPED_TRACE("a file that may be written");
        ScopedWorkDir dir;
        const std::string out = saveTwoJobs();
        EXPECT_EQ(out.find("Failed"), std::string::npos) << out;
        QFile file(kThumbnailWorkFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().count('\n'), 2);
    }
}
