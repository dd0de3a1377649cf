#pragma once
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <string>
#include <vector>

#include "server/Dto.h"
#include "shell/ScreenInterface.h"

class QAction;
class QComboBox;
class QScrollArea;
class QLabel;
class QStackedWidget;
class QPushButton;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {
class wxButton;
class wxButtonGreen;
class wxCheckBox;
class wxImage;
class wxLineEdit;
class wxProgressChart;
} // namespace oxel_gui

// Set when the user declined to stop a running training task at login; the
// training screen reads and clears it.
extern bool activeTrainingAtLogin;

namespace oxel_train_gui {

class ServerUrlDelegate;
class dialogAboutTasks;

// What the server page makes of the URL the user typed.
struct ServerAddress
{
    bool valid = false;
    QString scheme; // "https" or "http"
    QString host;   // as the settings keep it (an IPv6 address in brackets)
    int port = 0;
    // scheme://host:port: the base URL of the login and of every later
    // request to the main server.
    QString baseUrl() const;
};
// Parses with QUrl; no scheme means https, no port the scheme's default.
// Anything beyond scheme, host and port (a path, a query, user info) and
// schemes other than http and https make it invalid.
ServerAddress parseServerAddress(const QString& text);

// The first screen: the server page (which main server) and the user page
// (user name and password), the login requests and the remembered login.
class LoginScreen : public QWidget
{
    Q_OBJECT
public:
    // The bottom bar comes from the maker (an empty strip without one).
    explicit LoginScreen(QWidget* parent, const BottomBarMaker& bottomBar = BottomBarMaker());
    ~LoginScreen() override;

    // Texts of the screen.
    static const char* const kWrongCredentialsText;
    static const char* const kCannotConnectText;
    static const char* const kInvalidUrlText;
    static const char* const kTrainerNotInitializedText;
    static const char* const kNoTokenText;

    // For the main window and the tests.
    QStackedWidget* pages() const { return m_pages; }
    QComboBox* urlBox() const { return m_urlBox; }
    oxel_gui::wxButtonGreen* nextButton() const { return m_nextButton; }
    QWidget* serverErrorBox() const { return m_serverErrorBox; }
    QLabel* serverErrorLabel() const { return m_serverErrorLabel; }
    QWidget* userErrorBox() const { return m_userErrorBox; }
    QLabel* userErrorLabel() const { return m_userErrorLabel; }
    oxel_gui::wxLineEdit* userNameField() const { return m_userNameField; }
    oxel_gui::wxLineEdit* passwordField() const { return m_passwordField; }
    QAction* passwordAction() const { return m_passwordAction; }
    oxel_gui::wxCheckBox* rememberMeBox() const { return m_rememberMe; }
    oxel_gui::wxButtonGreen* loginButton() const { return m_loginButton; }
    oxel_gui::wxButton* backButton() const { return m_backButton; }
    QWidget* waitBox() const { return m_waitBox; }
    QLabel* pictureLabel() const { return m_pictureLabel; }
    oxel_gui::wxImage* logo() const { return m_logo; }
    BottomBarBase* bottomBar() const { return m_bottomBar; }
    Http::HttpConnectionManager* httpClient() const { return m_http; }
    ServerUrlDelegate* urlDelegate() const { return m_urlDelegate; }
    bool isPasswordVisible() const { return m_passwordVisible; }
    // True while the password field stands for the remembered password.
    bool usesRememberedPassword() const { return m_usesRememberedPassword; }

signals:
    void signalLoginSuccessfull();
    void signalForgotPassword();
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    void signalHideNotification();
    void signalRequestLockScreen(bool state);

public slots:
    void slotButtonLoginClicked();
    void slotButtonForgotClicked();
    void TokenCompleted(Http::DtoToken token);
    void GetUserInfoCompleted(Http::DtoUser user);
    void slotGetImagesetsCompleted(std::vector<Http::DtoImageset> imagesets);
    void slotGetModelsWithParamsCompleted(std::vector<Http::DtoModelWithParams> models);
    void ErrorOccured(std::string msg);
    void slotGetActiveTasksCompleted(std::vector<Http::DtoPendingTask> tasks);

    void fitToParent();
    void enableCredentialFields();
    // Log-out: the next login over plain http asks for consent again.
    void slotOnLogOut();
    void connectToServer();
    void showUserPage();
    void showServerPage();
    void slotBackClicked();
    void onAbortTaskCompleted();
    void ShowErrorMessage(std::string text);

private slots:
    void slotTogglePasswordVisibility();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QWidget* buildServerPage();
    QWidget* buildUserPage();
    static QLabel* makeErrorLabel(const QString& objectName);
    QWidget* buildErrorBox(QLabel* label, int margins);
    void createHttpClient();
    void dropHttpClient();
    void updateNextEnabled();
    bool isPlainHttpServer() const;
    void deleteUrlRow(int row);
    bool confirmPlainHttp();
    void writeServerToSettings(const ServerAddress& address);
    void fillFromRememberedLogin();
    void forgetRememberedPassword(bool clearField);
    void setPasswordVisible(bool visible);
    void abortTasks(const std::vector<Http::DtoPendingTask>& tasks);
    void finishLoginWhenDone();
    void failLogin();
    void setUserInputsEnabled(bool enabled);
    void fitUserErrorBox();
    void focusFirstMissingField();

    QImage m_background;
    QPixmap m_sidePicture;
    oxel_gui::wxImage* m_logo = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_pictureLabel = nullptr;
    BottomBarBase* m_bottomBar = nullptr;
    Http::HttpConnectionManager* m_http = nullptr;

    // Server page.
    QWidget* m_serverErrorBox = nullptr;
    QLabel* m_serverErrorLabel = nullptr;
    QLabel* m_urlLabel = nullptr;
    QComboBox* m_urlBox = nullptr;
    ServerUrlDelegate* m_urlDelegate = nullptr;
    oxel_gui::wxButtonGreen* m_nextButton = nullptr;

    // User page.
    QWidget* m_userErrorBox = nullptr;
    QLabel* m_userErrorLabel = nullptr;
    QScrollArea* m_userErrorScroll = nullptr;
    float m_formScale = 1.0f;
    oxel_gui::wxLineEdit* m_userNameField = nullptr;
    oxel_gui::wxLineEdit* m_passwordField = nullptr;
    QAction* m_passwordAction = nullptr;
    oxel_gui::wxCheckBox* m_rememberMe = nullptr;
    oxel_gui::wxButtonGreen* m_loginButton = nullptr;
    oxel_gui::wxButton* m_backButton = nullptr;
    QWidget* m_waitBox = nullptr;
    oxel_gui::wxProgressChart* m_waitSpinner = nullptr;

    bool m_passwordVisible = false;
    int m_tasksToAbort = 0;
    int m_abortedCount = 0;
    dialogAboutTasks* m_tasksDialog = nullptr;

    // The server chosen on the server page.
    ServerAddress m_server;
    // The remembered password stays here, never in the field in clear.
    std::string m_rememberedPassword;
    std::string m_rememberedUserName;
    bool m_usesRememberedPassword = false;
    bool m_rememberMeBeforeHttp = false;
    // The login in progress: what it waits for, and what it will remember.
    bool m_loginRunning = false;
    bool m_imagesetsDone = false;
    bool m_modelsDone = false;
    bool m_tasksDone = false;
    std::string m_loginUserName;
    std::string m_loginPassword;
};

} // namespace oxel_train_gui
