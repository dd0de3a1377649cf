#pragma once
#include <QImage>
#include <QWidget>

#include "server/Dto.h"
#include "shell/ScreenInterface.h"

class QLabel;

namespace oxel_gui {
class wxButtonGreen;
class wxLineEdit;
class wxTextButton;
} // namespace oxel_gui

namespace oxel_train_gui {


// Full-window page shown instead of the login screen for a forgotten
// password: a request page (e-mail or user name) and a confirmation page
// that leads back to the login screen. It sends and stores nothing.
class ForgotPasswordScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ForgotPasswordScreen(QWidget* parent, const BottomBarMaker& bottomBar = BottomBarMaker());

    bool isSent() const { return m_sent; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QWidget* errorBox() const { return m_errorBox; }
    QLabel* errorLabel() const { return m_errorLabel; }
    oxel_gui::wxLineEdit* input() const { return m_input; }
    oxel_gui::wxButtonGreen* mainButton() const { return m_mainButton; }
    oxel_gui::wxTextButton* resendButton() const { return m_resendButton; }

    void resetForm();

signals:
    void signalPasswordChangeSuccessfull();
    void signalBackToLoginPage();

public slots:
    void slotButtonForgotClicked();
    void slotButtonResendRequest();
    void TokenCompleted(Http::DtoToken token);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_background;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_errorBox = nullptr;
    QLabel* m_errorLabel = nullptr;
    oxel_gui::wxLineEdit* m_input = nullptr;
    oxel_gui::wxButtonGreen* m_mainButton = nullptr;
    oxel_gui::wxTextButton* m_resendButton = nullptr;
    BottomBarBase* m_bottomBar = nullptr;
    bool m_sent = false;
};

} // namespace oxel_train_gui
