#pragma once
#include <QDialog>

class QLabel;

namespace oxel_gui {

class wxButton;
class wxImage;
class wxImageButton;

// The "Training Error!" pop-up: a failed training ran out of memory. Built
// once by the training screen and run again, unchanged, for every failure.
class TrainingPopupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TrainingPopupDialog(QWidget* parent);
    ~TrainingPopupDialog() override;

    wxImageButton* closeButton() const { return m_closeButton; }
    wxButton* doneButton() const { return m_doneButton; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* messageLabel() const { return m_messageLabel; }

signals:
    void stopImport();

private:
    wxImageButton* m_closeButton = nullptr;
    wxImage* m_picture = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_messageLabel = nullptr;
    wxButton* m_doneButton = nullptr;
};

} // namespace oxel_gui
