// The upload step of the synchronisation page: 1,000 image files of one
// imageset to the loopback sshd, against the OpenSSH sftp client putting the
// same files in one batch session.
#include "bench/BenchSshServer.h"
#include "core/Keys.h"
#include "core/LoginState.h"
#include "server/DtoImages.h"
#include "server/SftpClient.h"
#include "session_exchange/ServerFiles.h"
#include "gallery/GalleryState.h"
#include "session_exchange/SynchData.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// Times two uploads of the same generated pictures and prints the ratio of the two times. The main
// function builds a local store in a temporary folder; in one pass it writes each picture with its
// row, notes its key for the page and adds a put line to the batch, so both sides send identical
// files. The page goes first and reports its end through a signal or its status calls; the
// command-line client then sends its batch into a separate folder.
constexpr int kImages = 1000;

// The picture depends on the index alone, so a repeated index gives the same picture. Red and
// green are gradients; blue takes the top six bits of a running 32-bit value (shifted by 26, so 0
// to 63), noise that gives the encoder detail to store.
QByteArray jpegBytes(int i)
{
    QImage image(640, 480, QImage::Format_RGB32);
    quint32 seed = 2166136261u ^ quint32(i);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            image.setPixel(x, y, qRgb((x + i) & 255, (y * 2) & 255, int(seed >> 26)));
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir work;
    // The put lines below resolve the image paths against this folder, so it has to be the current
    // one before any file is written.
    QDir::setCurrent(work.path());
    BenchSshServer server;
    if (!server.start(work.path()))
        return 1;
    initializeLocalDatabase();
    ensureSessionsFolder();
    setMainServerSftpPortForTests(server.port);
    // No main server: the imageset step's request fails and would be
    // retried much later; the server's reply is handed to the page directly.
    g_settings.base_port = 1;
    g_settings.sftp_target_path = server.root.toStdString() + "/";
    // Names the folder on the server under which the arrived files are counted after the run.
    LoginState.user_key = "ours";

    const int sessionId = createLocalSession("Bench");
    std::unique_ptr<SessionRecord> session(selectSessionById(sessionId));
    std::unique_ptr<ImagesetRecord> set(insertImageset("upload", session->key));
    Http::DtoSynchImageResult wanted;
    QStringList cliBatch{"mkdir " + server.root + "/cli"};
    qint64 bytes = 0;
    {
        LocalTransaction transaction;
        for (int i = 0; i < kImages; ++i) {
            const std::string key = newKey();
            const std::string folder = imagesetFolderPath(sessionId, set->id) + "/img_" + key;
            QDir().mkpath(QString::fromStdString(folder));
            const std::string path = folder + "/part_" + std::to_string(i) + ".jpg";
            QFile file(QString::fromStdString(path));
            file.open(QIODevice::WriteOnly);
            // Only 200 different pictures exist: images 0, 200, 400, 600 and 800 share one, each
            // under its own key and path.
            const QByteArray picture = jpegBytes(i % 200);
            file.write(picture);
            bytes += picture.size();
            ImageRecord image(0, key, "part_" + std::to_string(i) + ".jpg", "", path, path, set->id, 1, 640, 480, 4);
            insertImage(&image);
            wanted.uploaded.push_back(key);
            cliBatch << "put " + QDir(work.path()).absoluteFilePath(QString::fromStdString(path)) + " " + server.root +
                            "/cli/" + QString::fromStdString(key) + ".jpg";
        }
        transaction.commit();
    }
    std::printf("%d images, %.1f MB\n", kImages, bytes / 1e6);
    activeImageset = copyImagesetRecord(*set);

    oxel_train_gui::SynchData page(nullptr, true, false);
    // One hour, as long as the longest wait below, so that a retry stays out of a run of ordinary
    // length.
    page.setRetryDelayMs(3600000);
    bool finished = false;
    QObject::connect(&page, &oxel_train_gui::SynchData::setNextButtonEnabled, [&](bool on) { finished = on; });
    page.show();
    // The connection is made before the clock starts, so the page's figure leaves out the time to
    // connect.
    benchWaitUntil([&] { return page.sftpClient() && page.sftpClient()->hasChannel(); }, 30000);
    page.slotBtnSynchClicked();
    QElapsedTimer clock;
    clock.start();
    page.slotSynchImagesetCompleted(wanted);
    // Failure and stop end the wait as well; without them such a run would sit out the full hour.
    benchWaitUntil([&] { return finished || page.isFailed() || page.isStopped(); }, 3600000);
    const double ours = clock.nsecsElapsed() / 1e9;
    const int arrived = QDir(server.root + "/ours/" + QString::fromStdString(set->key)).entryList(QDir::Files).size();
    std::printf("synchronisation page: %.2f s, %d files on the server (%s)\n", ours, arrived,
                finished ? "finished" : qPrintable(page.errorLine()->text()));

    clock.restart();
    const bool cliOk = server.runSftpBatch(cliBatch);
    const double theirs = clock.nsecsElapsed() / 1e9;
    std::printf("sftp batch of %d puts: %.2f s (%s, %d files)\n", kImages, theirs, cliOk ? "ok" : "FAILED",
                int(QDir(server.root + "/cli").entryList(QDir::Files).size()));
    // Below 1 the page was faster: 12 s against 10 s prints 1.20.
    std::printf("page / sftp = %.2f\n", ours / theirs);
    server.stop();
    closeLocalDatabase();
    // The exit status tells only whether both uploads completed; neither the ratio nor the file
    // counts change it.
    return finished && cliOk ? 0 : 1;
}
