// The session import page checks an archive whose "exp_session.json" is
// 1 GiB (20 million images, a few MB on disk): the GUI thread ticks every
// 5 ms meanwhile, and the longest gap between two ticks is the longest time
// the window stood still. It must stay under 100 ms; the check itself runs
// on a thread of its own.
#include "session_exchange/SessionImportPages.h"
#include "tests/support/RepeatedDeflate.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <quazip5/quazip.h>
#include <quazip5/quazipfile.h>
#include <quazip5/quazipnewinfo.h>

#include <algorithm>
#include <cstdio>

namespace {

// An archive whose description lists one imageset with at least `bytes`
// bytes of images; answers the description's size.
qint64 writeArchive(const QString& path, qint64 bytes)
{
    const QByteArray image = R"({"name":"a.png","key":"k","hash":"h","oldId":1,"assignType":1},)";
    QByteArray block;
    while (block.size() + image.size() <= (1 << 20))
        block += image;
    const RepeatedDeflate packed =
        packRepeated(R"({"session":{"name":"Big","imagesets":[{"name":"s","key":"","images":[)", block,
                     bytes / block.size() + 1, R"({"name":"z.png","key":"k","hash":"h"}]}]}})");
    QuaZip zip(path);
    zip.open(QuaZip::mdCreate);
    QuaZipNewInfo info(QStringLiteral("exp_session.json"));
    info.uncompressedSize = quint64(packed.size);
    QuaZipFile file(&zip);
    file.open(QIODevice::WriteOnly, info, nullptr, packed.crc, Z_DEFLATED, Z_DEFAULT_COMPRESSION, true);
    file.write(packed.head);
    for (qint64 i = 0; i < packed.repeat; ++i)
        file.write(packed.block);
    file.write(packed.tail);
    file.close();
    zip.close();
    return packed.size;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QString archive = dir.filePath("big.zip");
    const qint64 size = writeArchive(archive, qint64(1) << 30);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("exp_session.json of %.0f MiB in an archive of %.1f MB\n", double(size) / (1 << 20),
                double(QFileInfo(archive).size()) / 1e6);

    // Not shown: showing it would ask for an archive with the file dialog.
    oxel_gui::SessionImportLocalStep page(nullptr);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    int ticks = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        ++ticks;
    });
    bool usable = false;
    bool answered = false;
    QObject::connect(&page, &oxel_gui::SessionImportLocalStep::archiveChecked, [&](bool ok) {
        usable = ok;
        answered = true;
    });
    clock.start();
    tick.start();
    page.setPathTest(archive);
    const qint64 started = clock.elapsed();
    while (!answered)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    tick.stop();
    std::printf("checked in %.1f s (%s, \"%s\"); setPathTest returned after %lld ms\n",
                double(clock.elapsed()) / 1000, usable ? "usable" : "refused",
                qPrintable(page.countLabelWidget()->text()), static_cast<long long>(started));
    std::printf("longest GUI-thread stall: %lld ms over %d ticks of 5 ms (at most 100 ms: %s)\n",
                static_cast<long long>(longest), ticks, longest < 100 ? "yes" : "NO");
    return longest < 100 ? 0 : 1;
}
