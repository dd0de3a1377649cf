#include "app/MainWindowFactory.h"
#include "core/Log.h"
#include "core/StyleSheet.h"
#include "core/Version.h"

#include <QMainWindow>
#include <QPixmap>
#include <QVariant>
#include <QSplashScreen>

QWidget* createMainWindow()
{
    auto* splash = new QSplashScreen(QPixmap(QStringLiteral(":/Icons/Assets/Icons/Splash.png")));
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    splash->showMessage(QStringLiteral("Version: ") + QString::fromStdString(g_versionText),
                        Qt::AlignLeft | Qt::AlignBottom, Qt::white);

    auto* window = new QMainWindow;
    window->setObjectName(QStringLiteral("main_window"));
    window->setWindowTitle(QStringLiteral("Oxel Inspect"));
    window->resize(1280, 800);
    window->setStyleSheet(loadStyleSheet());
    window->setProperty("type", QStringLiteral("main_window"));
    window->showMaximized();
    consoleLog("Mainwindow initialized", 0);
    splash->finish(window);
    return window;
}
