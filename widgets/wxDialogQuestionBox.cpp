#include "widgets/wxDialogQuestionBox.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include "widgets/DialogPlacement.h"
#include "widgets/wxButtons.h"

namespace oxel_train_gui {

wxDialogQuestionBox* wxDialogQuestionBox::instance()
{
    // The adopting main window owns the box once it is its parent; should it
    // ever delete it, the next caller gets a fresh box instead of a dangling one.
    static QPointer<wxDialogQuestionBox> box;
    if (!box)
        box = new wxDialogQuestionBox();
    return box;
}

wxDialogQuestionBox::wxDialogQuestionBox()
    : oxel_gui::wxFramelessDialog(QPixmap(), QStringLiteral("Title"), QStringLiteral("Info"),
                                  nullptr, true, true, true, nullptr)
{
    connect(this, &QDialog::accepted, this, &wxDialogQuestionBox::acceptFilter);
    connect(this, &QDialog::rejected, this, &wxDialogQuestionBox::rejectFilter);
    connect(this, &wxDialogQuestionBox::queuedReject, this, &QDialog::reject, Qt::QueuedConnection);
    connect(this, &wxDialogQuestionBox::queuedAccept, this, &QDialog::accept, Qt::QueuedConnection);
}

void wxDialogQuestionBox::rejectFilter()
{
    emit signalRequestLockScreen(false);
    if (answerReady.load())
        answerReady.exchange(false);
}

void wxDialogQuestionBox::acceptFilter()
{
    emit signalRequestLockScreen(false);
    if (answerReady.load())
        answerReady.exchange(false);
}

void wxDialogQuestionBox::applyButtonTexts(const QString& confirm, const QString& cancel)
{
    m_confirmButton->setVisible(!confirm.isEmpty());
    m_cancelButton->setVisible(!cancel.isEmpty());
    m_confirmButton->setText(confirm);
    m_cancelButton->setText(cancel);
}

int wxDialogQuestionBox::run(const QString& title, const QString& message,
                             const QString& confirmText, const QString& cancelText,
                             const QPixmap* icon)
{
    if (parentWidget()) {
        // Settle the size first: a box never shown yet takes its size only at show.
        if (!testAttribute(Qt::WA_Resized))
            adjustSize();
        // On the window below its title bar (again as it shows).
        oxel_gui::centreInDialogRoom(this);
    }

    emit signalRequestLockScreen(true);
    QCoreApplication::processEvents();

    if (icon)
        setIcon(*icon);
    setTitle(title);
    setMessage(message);
    applyButtonTexts(confirmText, cancelText);

    update();
    return exec();
}

void wxDialogQuestionBox::showDlg()
{
    setTitle(QString::fromStdString(titleText));
    setMessage(QString::fromStdString(messageText));
    applyButtonTexts(QString::fromStdString(confirmText), QString::fromStdString(cancelText));

    const int result = exec();
    answerAccepted = (result == 1);
    // The exchange is a full barrier: whoever sees the flag also sees the answer.
    answerReady.exchange(true);
}

// One question of another thread: its own texts and its own answer.
struct wxDialogQuestionBox::Question
{
    std::string title;
    std::string message;
    std::string confirm;
    std::string cancel;
    std::atomic<int> answer{-1};  // -1 open, 0 no, 1 yes
    std::atomic<bool> abandoned{false};
};

void wxDialogQuestionBox::serveQuestions()
{
    // A question that arrives while one is shown waits for it: the shown
    // one's modal loop must end before the texts change.
    if (m_serving)
        return;
    m_serving = true;
    for (;;) {
        std::shared_ptr<Question> next;
        {
            std::lock_guard<std::mutex> guard(m_queueMutex);
            if (m_waiting.empty())
                break;
            next = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        if (next->abandoned.load())
            continue;  // its asker gave up before it came up
        titleText = next->title;
        messageText = next->message;
        confirmText = next->confirm;
        cancelText = next->cancel;
        m_shown = next;
        showDlg();
        m_shown.reset();
        next->answer = answerAccepted ? 1 : 0;
    }
    m_serving = false;
}

bool wxDialogQuestionBox::askFromThread(const std::string& title, const std::string& message,
                                        const std::string& confirm, const std::string& cancel)
{
    if (QThread::currentThread() == thread()) {
        titleText = title;
        messageText = message;
        confirmText = confirm;
        cancelText = cancel;
        answerReady.exchange(false);
        showDlg();
        return answerAccepted;
    }

    auto question = std::make_shared<Question>();
    question->title = title;
    question->message = message;
    question->confirm = confirm;
    question->cancel = cancel;
    {
        std::lock_guard<std::mutex> guard(m_queueMutex);
        m_waiting.push_back(question);
    }
    // The box is the context: a call queued to a box that is gone is dropped.
    QMetaObject::invokeMethod(this, [this] { serveQuestions(); }, Qt::QueuedConnection);

    QThread* asker = QThread::currentThread();
    while (question->answer.load() < 0) {
        if (asker->isInterruptionRequested()) {
            question->abandoned = true;
            // Closed only if it is still the one shown: never another
            // asker's question that came up meanwhile.
            QMetaObject::invokeMethod(
                this,
                [this, question] {
                    if (m_shown == question && isVisible())
                        reject();
                },
                Qt::QueuedConnection);
            return false;
        }
        QThread::msleep(5);
    }
    return question->answer.load() == 1;
}

} // namespace oxel_train_gui
