#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace oxel_gui {

class wxButton;
class wxImageButton;

// "Dataset Generated": after a completed generation, look at the new dataset
// or stay on the screen.
class GenerateFinalDialog : public QDialog
{
    Q_OBJECT
public:
    explicit GenerateFinalDialog(QWidget* parent);

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    wxButton* stayButton() const { return m_stay; }
    wxButton* checkButton() const { return m_check; }
    wxImageButton* closeButton() const { return m_close; }

signals:
    void signalGoToGalleryScreen();

private:
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    wxButton* m_stay = nullptr;
    wxButton* m_check = nullptr;
    wxImageButton* m_close = nullptr;
};

// "Server Warning": a GenAI task failed; the server's error text stands
// under the fixed first line.
class GenAITaskFailedPopup : public QDialog
{
    Q_OBJECT
public:
    explicit GenAITaskFailedPopup(QWidget* parent);

    // The server's text is shown as typed, never as markup.
    void setErrorMessage(const QString& message);

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    wxButton* okButton() const { return m_ok; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    wxButton* m_ok = nullptr;
};

} // namespace oxel_gui
