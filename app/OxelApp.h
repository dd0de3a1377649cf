#pragma once
#include <QApplication>
#include <string>

// The application object: a QApplication whose event delivery turns an
// escaping exception into a line of the exceptions log and ends the process.
class OxelApp : public QApplication
{
public:
    OxelApp(int& argc, char** argv);
    ~OxelApp() override;

    bool notify(QObject* receiver, QEvent* event) override;
};

// Readable run-time type name of an object ("QMouseEvent", "QPushButton").
std::string runtimeTypeName(const std::type_info& type);
