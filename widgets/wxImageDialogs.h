#pragma once
#include <QPixmap>
#include <QString>

#include "widgets/wxDialogs.h"

class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QVBoxLayout;

namespace oxel_gui {

class wxImage;
class wxImageButton;

// Frameless message box with a picture of the caller's size above the
// message, and no title. Results and lock release as wxFramelessDialog.
class wxFramelessImageDialog : public wxLockingDialog
{
    Q_OBJECT
public:
    // The title is accepted for symmetry with wxFramelessDialog and not shown.
    wxFramelessImageDialog(const QPixmap& picture, int pictureWidth, int pictureHeight,
                           const QString& title, const QString& message, QWidget* parent,
                           bool showClose, bool showCancel, bool showConfirm, QLayout* content);

protected:
    QVBoxLayout* m_mainLayout = nullptr;
    QLabel* m_messageLabel = nullptr;
    wxImage* m_picture = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    wxImageButton* m_closeButton = nullptr;
};

// One-line text prompt under a picture (server addresses and the like). No
// validator; the kept text is the field's text trimmed, whatever the result.
class wxDialogImageInput : public wxFramelessImageDialog
{
    Q_OBJECT
public:
    wxDialogImageInput(QWidget* parent, const QPixmap& picture, int pictureWidth,
                       int pictureHeight);

    // Does not ask for the lock: callers take it themselves.
    int run(const QString& message, const QString& initialText);
    QString text() const { return m_text; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void slotTextValueAccepted();

private:
    QString m_text;
    QVBoxLayout* m_contentLayout = nullptr;
    QLineEdit* m_lineEdit = nullptr;
};

} // namespace oxel_gui
