/*
 * Builds a real training screen against test servers and gives tests the means to drive it and to
 * see what it emits. The fixture's SetUp resets process-wide state, diverts modal dialogs to a
 * hook and then creates the screen with spies on its notifications and lock requests; TearDown
 * takes this apart with the screen first. Tests reach the inner objects through accessors that go
 * through the live screen, so they need one to exist. Dialogs that are really shown are handled by
 * a polling queue of answers instead of the hook.
 */
#pragma once
#include "tests/support/ThreadCpuTime.h"
#include "shell/TaskState.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "core/SharedConstants.h"
#include "models/ModelDialogs.h"
#include "models/PredictionContext.h"
#include "server/HttpClient.h"
#include "server/Mbroker.h"
#include "server/SftpClient.h"
#include "shell/LoginScreen.h"
#include "storage/Database.h"
#include "storage/Schema.h"
#include "tests/server/HttpTestSupport.h"
#include "tests/server/ServerTestEnv.h"
#include "training/EvaluationPage.h"
#include "training/TrainingFollow.h"
#include "training/TrainingHeader.h"
#include "training/TrainingResults.h"
#include "training/TrainingScreen.h"
#include "training/TrainingServerSettings.h"
#include "training/TrainingStatusPage.h"
#include "training/TrainingTaskEnd.h"
#include "training/TrainingTaskStart.h"
#include "training/TrainingWizard.h"
#include "training/prediction/PredictionPage.h"
#include "training/TrainingState.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

using oxel_train_gui::TrainingScreen;

// The texts of the notifications a spy on the four-argument form recorded.
inline QStringList notificationTexts(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& args : spy)
        texts << args.at(0).toString();
    return texts;
}

// Reads the first argument of each recorded emission as a bool, so it serves any spy whose signal
// starts with one, such as the Next button signals as well as the lock requests.
inline std::vector<bool> lockStates(const QSignalSpy& spy)
{
    std::vector<bool> states;
    for (const QList<QVariant>& args : spy)
        states.push_back(args.at(0).toBool());
    return states;
}

// Answers the modal dialogs that open one after another, in order: each
// answer runs once the dialog is shown.
class ModalAnswers : public QObject
{
public:
    using Answer = std::function<void(QWidget* dialog)>;
    ModalAnswers()
    {
        // Polling works while a dialog blocks its caller, because the nested event loop of a modal
        // dialog still delivers timer events.
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) {
                // With no modal dialog open, the last one is forgotten, so the same dialog object
                // can be answered again when it is reopened later.
                m_last = nullptr;
                return;
            }
            // A dialog that stays open over several ticks uses up one answer only. With the queue
            // empty, a dialog is left open and is not counted.
            if (modal == m_last || m_answers.empty())
                return;
            m_last = modal;
            ++shown;
            // The answer leaves the queue before it runs, so it may call add() itself, and done()
            // is already true while the last answer is running.
            Answer a = m_answers.front();
            m_answers.pop_front();
            a(modal);
        });
        m_timer.start();
    }
    void add(Answer a) { m_answers.push_back(std::move(a)); }
    // Tells that no answer is waiting, not that the last dialog has closed.
    bool done() const { return m_answers.empty(); }
    int shown = 0;

private:
    QTimer m_timer;
    std::deque<Answer> m_answers;
    // Clears itself when the dialog is destroyed, so a new dialog at the same address is not taken
    // for the answered one.
    QPointer<QWidget> m_last;
};

// The dialog must have children with exactly these object names, since the lookups are used
// without a check.
inline void typeAndConfirm(QWidget* dialog, const QString& text)
{
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(text);
    dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
}

// The cast is unchecked: the widget passed in has to be a QDialog.
inline void cancelDialog(QWidget* dialog)
{
    static_cast<QDialog*>(dialog)->reject();
}

// The test main server, a fresh working folder with local.db, a signed-in
// user, SFTP on a closed port unless a test asks for the loopback sshd, the
// broker port of the loopback RabbitMQ, and the training screen.
class TrainingFixture : public HttpFixture
{
protected:
    void SetUp() override
    {
        HttpFixture::SetUp();
        trustTestCa();
        initializeLocalDatabase();
        LoginState.token = "tok-1";
        LoginState.user_key = "u1";
        // No task of an earlier test is followed.
        endTasksOfTheUser();
        // These globals outlive a single test, so they are put back before the screen is built and
        // can read them.
        activeTaskRunning = false;
        activeTrainingAtLogin = false;
        jobInProgress = false;
        fineTuningSelected = false;
        trainingTypeName.clear();
        trainingModelArch.clear();
        currentTaskKey.clear();
        qputenv("OXEL_BROKER_USER", qgetenv("OXEL_TEST_AMQP_USER"));
        qputenv("OXEL_BROKER_PASSWORD", qgetenv("OXEL_TEST_AMQP_PASSWORD"));
        g_settings.mbroker_port = qEnvironmentVariableIntValue("OXEL_TEST_AMQP_PORT");
        // sftpPort() gives a reference to a value that is not tied to one screen. The old port is
        // kept for TearDown, and the closed port is set before the screen exists.
        savedPort = TrainingScreen::sftpPort();
        TrainingScreen::sftpPort() = 1;
        saved = modelDialogs();
        // Dialogs that go through this hook are not executed: their label texts are recorded as
        // one entry joined by '|', and the result comes from onDialog if set, else from
        // dialogAnswer. Two labels "A" and "B" are recorded as "A|B".
        modelDialogs().runDialog = [this](QDialog* dialog) {
            QStringList texts;
            for (const QLabel* label : dialog->findChildren<QLabel*>())
                texts << label->text();
            dialogTexts << texts.join('|');
            if (onDialog)
                return onDialog(dialog);
            return dialogAnswer;
        };
        if (makeScreenInSetUp)
            makeScreen();
    }
    void TearDown() override
    {
        // The screen goes first, while the dialog hook, the port and the local database it may use
        // are still in place. The hook captures this fixture, so it must not stay installed after
        // the test.
        screen.reset();
        modelDialogs() = saved;
        TrainingScreen::sftpPort() = savedPort;
        closeLocalDatabase();
        HttpFixture::TearDown();
    }

    void makeScreen(const oxel_train_gui::PredictionSyncPageFactory& syncPage = {})
    {
        // On a second call the new screen is built before the old one is destroyed, and both spies
        // are then replaced so that they listen to the new one.
        screen = std::make_unique<TrainingScreen>(nullptr, syncPage);
        screen->resize(1400, 900);
        notices = std::make_unique<QSignalSpy>(
            screen.get(), qOverload<QString, bool, int, QString>(&TrainingScreen::signalDisplayNotification));
        locks = std::make_unique<QSignalSpy>(screen.get(), &TrainingScreen::signalRequestLockScreen);
    }

    // The screen's parts, as the tests reach them.
    oxel_train_gui::TrainingHeader& header() const { return *screen->parts().header; }
    oxel_train_gui::TrainingStatusPage& status() const { return *screen->parts().status; }
    oxel_train_gui::TrainingWizard& wizardPart() const { return *screen->parts().wizard; }
    oxel_train_gui::TrainingServerSettings& server() const { return *screen->parts().server; }
    oxel_train_gui::TrainingTaskStart& taskStart() const { return *screen->parts().start; }
    oxel_train_gui::TrainingFollow& following() const { return *screen->parts().follow; }
    oxel_train_gui::TrainingTaskEnd& taskEnd() const { return *screen->parts().end; }
    oxel_train_gui::TrainingResults& resultsPart() const { return *screen->parts().results; }
    oxel_train_gui::EvaluationPage* evaluationPage() const { return screen->parts().evaluation; }
    oxel_train_gui::PredictionPage* predictionPage() const { return screen->parts().prediction; }
    QStackedWidget* pages() const { return screen->parts().pages; }
    Http::HttpConnectionManager* httpClient() const { return screen->parts().client; }
    SftpClient* sftpClient() const { return screen->parts().sftp.get(); }
    Mbroker* broker() const { return screen->parts().broker.get(); }
    // The prediction-storing worker and its thread live in the PREDICTION page.
    oxel_train_gui::TrainingWorker* worker() const { return predictionPage()->worker(); }
    // Goes through the prediction page, so that page must exist.
    QThread* workerThread() const { return predictionPage()->workerThread(); }

    void useSftp()
    {
        g_settings.base_url = requiredEnv("OXEL_TEST_SSH_HOST").toStdString();
        g_settings.sftp_username = requiredEnv("OXEL_TEST_SSH_USER").toStdString();
        g_settings.sftp_password = requiredEnv("OXEL_TEST_SSH_PASSWORD").toStdString();
        // Replaces the closed port from SetUp; TearDown restores the port that was saved before
        // either change.
        TrainingScreen::sftpPort() = requiredEnv("OXEL_TEST_SSH_PORT").toInt();
    }

    // Shows the screen and lets its first SFTP connection fail (closed port)
    // before the spies start again.
    void showScreen()
    {
        // The spy is connected before show(), so an early failure is not missed.
        QSignalSpy ssh(sftpClient(), &SftpClient::signalSSHErrorOccured);
        screen->show();
        ASSERT_TRUE(ssh.wait(5000 * kSanitizerTimeScale)) << "the SFTP connection to a closed port should fail";
        // Delivers what the failure has queued, so that the clearing below removes it and the test
        // sees only its own notifications and lock requests.
        QCoreApplication::processEvents();
        notices->clear();
        locks->clear();
    }

    // Read by SetUp, so a derived fixture has to change it earlier, in its constructor. Without a
    // screen the accessors above must not be called.
    bool makeScreenInSetUp = true;
    std::unique_ptr<TrainingScreen> screen;
    std::unique_ptr<QSignalSpy> notices;
    std::unique_ptr<QSignalSpy> locks;
    ModelDialogs saved;
    int savedPort = 5002;
    // Zero is QDialog::Rejected, so dialogs count as cancelled unless a test says otherwise.
    int dialogAnswer = 0;
    std::function<int(QDialog*)> onDialog;
    QStringList dialogTexts;
};
