// Every reply reader on arbitrary bytes: as JSON text and as the parsed value.
#include "tests/server/DtoAllReaders.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>

namespace {

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The defect reader makes pixmaps, which need a GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Held for the whole run and never destroyed: Qt's platform plugin
    // does not tear down cleanly from a static destructor.
    static QGuiApplication* app = new QGuiApplication(*argc, *argv);
    (void)app;
    qInstallMessageHandler(dropMessages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    DtoInput::readAll(bytes);
    return 0;
}
