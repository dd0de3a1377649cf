/*
 * Wraps Qt's event delivery so that an exception leaving a handler ends the process with a log
 * line. notify passes the event on, and its catch blocks build the line from the exception, the
 * event and the receiver, with runtimeTypeName giving the types. endWithFault writes it and never
 * returns, so notify returns only when nothing escaped.
 */
#include "app/OxelApp.h"
#include "core/Log.h"

#include <QByteArray>
#include <QEvent>
#include <QString>

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <typeinfo>

std::string runtimeTypeName(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. When it
    // fails, the raw name is returned: 11QMouseEvent instead of QMouseEvent.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

OxelApp::OxelApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

OxelApp::~OxelApp() = default;

namespace {

[[noreturn]] void endWithFault(const QString& line)
{
    // The log has to be written first, since nothing after qFatal runs.
    appendLogFile(line.toStdString(), 3, kExceptionsLogFile);
    qFatal("%s", line.toLocal8Bit().constData());
    std::abort(); // qFatal does not return; this keeps the compiler sure of it
}

} // namespace

bool OxelApp::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        // One arg call fills all four places in a single pass, so a %1 inside the exception text
        // is left alone.
        const QString line = QStringLiteral("Error %1 sending event %2 to object %3 (%4)")
                                 .arg(QString::fromUtf8(e.what()),
                                      QString::fromStdString(event ? runtimeTypeName(typeid(*event)) : "null"),
                                      receiver ? QString::fromLocal8Bit(receiver->objectName().toLocal8Bit()) : QString(),
                                      QString::fromStdString(receiver ? runtimeTypeName(typeid(*receiver)) : "null"));
        endWithFault(line);
    } catch (...) {
        const QString line = QStringLiteral("Error <unknown> sending event %1 to object %2 (%3)")
                                 .arg(QString::fromStdString(event ? runtimeTypeName(typeid(*event)) : "null"),
                                      receiver ? QString::fromLocal8Bit(receiver->objectName().toLocal8Bit()) : QString(),
                                      QString::fromStdString(receiver ? runtimeTypeName(typeid(*receiver)) : "null"));
        endWithFault(line);
    }
}
