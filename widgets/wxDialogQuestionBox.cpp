#include "widgets/wxDialogQuestionBox.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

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
    if (QWidget* parent = parentWidget()) {
        // Settle the size first: a box never shown yet takes its size only at show.
        if (!testAttribute(Qt::WA_Resized))
            adjustSize();
        move(parent->width() / 2 - width() / 2, parent->height() / 2 - height() / 2);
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

bool wxDialogQuestionBox::askFromThread(const std::string& title, const std::string& message,
                                        const std::string& confirm, const std::string& cancel)
{
    std::lock_guard<std::mutex> guard(m_askMutex);
    titleText = title;
    messageText = message;
    confirmText = confirm;
    cancelText = cancel;
    answerReady.exchange(false);

    if (QThread::currentThread() == thread()) {
        showDlg();
        return answerAccepted;
    }

    QMetaObject::invokeMethod(this, "showDlg", Qt::QueuedConnection);
    QThread* self = QThread::currentThread();
    while (!answerReady.load()) {
        if (self->isInterruptionRequested())
            return false;
        QThread::msleep(5);
    }
    return answerAccepted;
}

} // namespace oxel_train_gui
