#pragma once
#include <QPixmap>
#include <QString>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "widgets/wxDialogs.h"

namespace oxel_train_gui {

// The one shared two-button question box. The main window adopts it as a
// frameless child at start-up, so `run` centres it in the parent and the lock
// overlay stands in for window modality. Texts, icon and button visibility
// carry over from one run to the next.
class wxDialogQuestionBox : public oxel_gui::wxFramelessDialog
{
    Q_OBJECT
public:
    // Created without a parent on the first call, on the GUI thread.
    static wxDialogQuestionBox* instance();

    // GUI thread only. Asks for the lock, then answers the modal result:
    // 1 Confirm, 0 Cancel, -1 close cross. An empty button text hides that
    // button; a null icon keeps the previous picture.
    int run(const QString& title, const QString& message, const QString& confirmText,
            const QString& cancelText, const QPixmap* icon);

    // From any thread but the GUI thread: hands the texts over, has the GUI
    // thread run showDlg and waits for its answer; true only for Confirm.
    // Each question is shown with its own texts and answers only its own
    // asker, one at a time. A thread whose interruption is requested while
    // it waits stops waiting and gets false; its question is closed, or
    // never shown when it had not come up yet. On the GUI thread it runs
    // showDlg directly.
    bool askFromThread(const std::string& title, const std::string& message,
                       const std::string& confirm, const std::string& cancel);

    // Read by showDlg; write them only while no showDlg runs.
    std::string titleText;
    std::string messageText;
    std::string confirmText;
    std::string cancelText;
    // Set once a showDlg run has ended; answerAccepted is valid once seen set.
    std::atomic<bool> answerReady{false};
    bool answerAccepted = false;

public slots:
    void showDlg();

signals:
    // Close the box with that result on the GUI thread, whichever thread emits.
    void queuedAccept();
    void queuedReject();

private slots:
    void rejectFilter();
    void acceptFilter();

private:
    struct Question;

    wxDialogQuestionBox();
    void applyButtonTexts(const QString& confirm, const QString& cancel);
    // GUI thread: shows the waiting questions one after another.
    void serveQuestions();

    std::mutex m_queueMutex;
    std::deque<std::shared_ptr<Question>> m_waiting;  // under m_queueMutex
    std::shared_ptr<Question> m_shown;                // GUI thread only
    bool m_serving = false;                           // GUI thread only
};

} // namespace oxel_train_gui
