#pragma once
#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QString>

class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QVBoxLayout;

namespace oxel_gui {

class wxButtonGreen;
class wxButtonRed;
class wxImage;

// What both frameless message boxes share: the screen lock around the dialog,
// the close-cross result, the Confirm/Cancel pair and the content slot.
class wxLockingDialog : public QDialog
{
    Q_OBJECT
public:
    // Asks for the lock, lets the overlay paint, then shows window-modal and
    // returns at once.
    void open() override;

    // An empty text hides Confirm, a non-empty one sets it and shows it.
    void setConfirmButtonText(const QString& text);
    // Only the first layout given (here or to the constructor) is kept.
    void setContentLayout(QLayout* layout);

public slots:
    void skipDialog();

signals:
    void signalRequestLockScreen(bool state);

protected:
    explicit wxLockingDialog(QWidget* parent);

    // A dialog shown inside its window (as the adopted question box is)
    // gets no window modality: it takes the focus itself as it opens, keeps
    // Tab among its own controls, lets no key or shortcut reach the window
    // behind it, and gives the focus back to where it was when it closes.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Creates the hidden Confirm and Cancel buttons, wired to accept and
    // reject, and returns them in a centred row.
    QHBoxLayout* createButtonRow();

    wxButtonGreen* m_confirmButton = nullptr;
    wxButtonRed* m_cancelButton = nullptr;
    QWidget* m_contentWidget = nullptr;

private:
    bool holdsKeyboard() const;
    bool contains(const QObject* object) const;
    // The dialog's controls that Tab stops at, in the window's Tab order.
    QList<QWidget*> tabStops() const;
    // The default button, else the first Tab stop.
    void focusFirstControl();

    QPointer<QWidget> m_focusBefore;
    bool m_guarding = false;
};

// Dark frameless message box: close cross, icon, title, message, optional
// content and up to two buttons. Results: Confirm 1, Cancel 0, close cross -1;
// only 1 means consent. The lock taken by open() (or by the caller before
// exec()) is released whenever the dialog finishes, however it ends.
class wxFramelessDialog : public wxLockingDialog
{
    Q_OBJECT
public:
    wxFramelessDialog(const QPixmap& icon, const QString& title, const QString& message,
                      QWidget* parent, bool showClose, bool showCancel, bool showConfirm,
                      QLayout* content);
    ~wxFramelessDialog() override;

    void setTitle(const QString& title);
    void setMessage(const QString& message);
    void setIcon(const QPixmap& icon);
    // Null leaves the current picture.
    void setIcon(const QPixmap* icon);
    // An empty text hides Cancel, a non-empty one sets it and shows it.
    void setCancelButtonText(const QString& text);
    void setConfirmButtonVisible(bool visible);
    void setCancelButtonVisible(bool visible);

    // Shown, the dialog is at least as high as its content needs (up to the
    // screen's height), so a list and boxes below it never overlap.
    void setVisible(bool visible) override;

protected:
    QLabel* m_messageLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    wxImage* m_icon = nullptr;
};

// One-line text prompt. The kept text is the field's text trimmed at both
// ends, taken whatever the result, so callers test the result first.
class wxDialogInput : public wxFramelessDialog
{
    Q_OBJECT
public:
    explicit wxDialogInput(QWidget* parent);

    // Does not ask for the lock: callers take it themselves.
    int run(const QString& title, const QString& message, const QString& initialText,
            bool password);
    QString text() const { return m_text; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void slotTextValueAccepted();

private:
    // False, with the reason shown, for a text longer than the program keeps.
    bool textFits();

    QString m_text;
    QVBoxLayout* m_contentLayout = nullptr;
    QLineEdit* m_lineEdit = nullptr;
};

} // namespace oxel_gui
