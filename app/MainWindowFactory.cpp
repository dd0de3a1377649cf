/*
 * Puts the main window together and shows it. programScreens collects a maker for each screen,
 * with the extra arguments some of them need, and createMainWindow hands these to MainWindow while
 * a splash screen is up. The window is then styled and maximised, and the splash closes once it
 * appears.
 */
#include "app/MainWindowFactory.h"
#include "app/PickerSteps.h"
#include "widgets/FocusRing.h"
#include "annotation/screen/AnnotationScreen.h"
#include "audit/AuditConfigurationScreen.h"
#include "core/Log.h"
#include "gallery/screen/GalleryScreen.h"
#include "core/StyleSheet.h"
#include "core/Version.h"
#include "genai/GenAIScreen.h"
#include "models/ModelsScreen.h"
#include "pipeline/editor/screen/PipelineScreen.h"
#include "session_exchange/SessionBottomBar.h"
#include "session_exchange/SessionScreen.h"
#include "shell/MainWindow.h"
#include "shell/TaskScreen.h"
#include "shell/TutorialScreen.h"
#include "shell/UserManagementScreen.h"
#include "training/PredictionSyncPage.h"
#include "training/TrainingScreen.h"

#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include "session_exchange/ImagesetDownloadWizard.h"

#include <QSplashScreen>
#include <QVariant>

oxel_train_gui::MainWindowParts programScreens()
{
    using namespace oxel_train_gui;
    MainWindowParts parts;
    parts.gallery = screenMaker<GalleryScreen>(std::string("scn_gallery"), galleryStateDistributionSteps());
    parts.annotation = screenMaker<AnnotateScreen>(annotationPickerSteps());
    // The prediction wizard's last step uploads the chosen images only.
    parts.training = screenMaker<TrainingScreen>(PredictionSyncPageFactory(&makePredictionSyncPage));
    parts.models = screenMaker<ModelsScreen>();
    // A run's output imageset comes into the session through the download wizard.
    parts.pipeline = screenMaker<PipelineScreen>(
        PipelineScreen::ImagesetDownloader([](QWidget* parent, const std::string& imagesetKey) {
            // The wizard is local to the call and is destroyed as soon as download() returns.
            oxel_gui::ImagesetDownloadWizard wizard(parent);
            wizard.download(imagesetKey);
        }));
    parts.audit = screenMaker<AuditConfigurationScreen>();
    parts.genAI = screenMaker<GenAIScreen>();
    parts.tasks = screenMaker<TaskScreen>();
    parts.tutorials = screenMaker<TutorialScreen>();
    parts.users = screenMaker<UserManagementScreen>();
    parts.sessionPage = screenMaker<SessionScreen>();
    parts.bottomBar = screenMaker<SessionBottomBar>();
    return parts;
}

QWidget* createMainWindow()
{
    auto* splash = new QSplashScreen(QPixmap(QStringLiteral(":/Icons/Assets/Icons/Splash.png")));
    // Nothing else owns the splash: finish() below closes it, and closing deletes it.
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    splash->showMessage(QStringLiteral("Version: ") + QString::fromStdString(g_versionText),
                        Qt::AlignLeft | Qt::AlignBottom, Qt::white);

    // Created without a parent and returned as a plain pointer, so its lifetime is the caller's
    // concern.
    auto* window = new oxel_train_gui::MainWindow(QSize(1280, 800), programScreens());
    // The keyboard focus is drawn in every window of the program.
    oxel_gui::FocusRing::install(window);
    window->setStyleSheet(loadStyleSheet());
    window->setProperty("type", QStringLiteral("main_window"));
    window->showMaximized();
    // Without a window manager (a bare X server, Xvfb) nobody maximises the
    // window: fill the screen ourselves once the window is mapped.
    QTimer::singleShot(300, window, [window] {
        QScreen* screen = window->screen();
        if (!screen)
            return;
        const QRect available = screen->availableGeometry();
        // A window that reports itself maximised but is still 1280x800 on a 1920x1080 area is
        // resized; one that already has the full size is left alone.
        if (window->isMaximized() && window->frameGeometry().size() != available.size())
            window->setGeometry(available);
    });
    consoleLog("Mainwindow initialized", 0);
    // Waits for the window to be shown before closing the splash, so it comes after
    // showMaximized().
    splash->finish(window);
    return window;
}
