#pragma once
#include <QDialog>
#include <QPixmap>
#include <QString>

class QLabel;
class QUrl;
class QVBoxLayout;

namespace oxel_gui {
class wxButtonGreen;
class wxButtonRed;
class wxImage;
} // namespace oxel_gui

namespace oxel_train_gui {

// The maker's web address shown and opened by the About box: OXEL_ABOUT_URL
// when set, else the built-in address.
QString aboutWebAddress();
// The legal notice of the About box: OXEL_ABOUT_NOTICE when set, else the
// built-in notice.
QString aboutLegalNotice();
// True for http and https addresses with a host; nothing else is handed to
// the system browser.
bool isBrowsableUrl(const QUrl& url);

// Question about running tasks with their count. Ends with 1 (Confirm),
// 0 (Cancel) or -1 (close cross); every end releases the screen lock.
class dialogAboutTasks : public QDialog
{
    Q_OBJECT
public:
    explicit dialogAboutTasks(QWidget* parent);

    // Asks for the lock, fills the texts and runs modally. An empty button
    // text hides that button; a null icon keeps the picture already shown.
    int run(const QString& title, const QString& message, const QString& confirmText,
            const QString& cancelText, int activeTaskCount, const QPixmap* icon);

signals:
    void signalRequestLockScreen(bool state);

private:
    QVBoxLayout* m_layout = nullptr;
    oxel_gui::wxButtonGreen* m_confirmButton = nullptr;
    oxel_gui::wxButtonRed* m_cancelButton = nullptr;
    QLabel* m_messageLabel = nullptr;
    QLabel* m_countLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    oxel_gui::wxImage* m_icon = nullptr;
};

// The About box: logo, name, version, a link line set by the title bar, the
// legal notice and the maker's web address. Run with exec(); the close cross
// ends it with 0.
class dialogAbout : public QDialog
{
    Q_OBJECT
public:
    explicit dialogAbout(QWidget* parent);

    // Shown as plain text: the address comes from the server.
    void setLinkText(const QString& text);

private:
    QLabel* m_linkLabel = nullptr;
};

} // namespace oxel_train_gui
