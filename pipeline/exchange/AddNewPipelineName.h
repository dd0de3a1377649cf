#pragma once
#include <QString>
#include <QWidget>

class QLabel;

namespace oxel_gui {
class wxTextBox;

// Wizard page for the name and purpose of a new pipeline. Next follows the
// name alone: enabled while the name field holds text; emptying it clears
// the name held, so a stale name never reaches the wizard's finish.
class AddNewPipelineName : public QWidget
{
    Q_OBJECT
public:
    explicit AddNewPipelineName(QWidget* parent = nullptr);

    QString getPipelineName() const { return m_name; }
    QString getPurpose() const { return m_purpose; }

    wxTextBox* nameField() const { return m_nameField; }
    wxTextBox* purposeField() const { return m_purposeField; }
    // Shown once blanks were dropped from the name, with the name kept.
    QLabel* blanksNote() const { return m_blanksNote; }

signals:
    void setNextButtonEnabled(bool enabled);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onNameChanged(const QString& text);
    void onPurposeChanged(const QString& text);

    QString m_name;
    QString m_purpose;
    wxTextBox* m_nameField = nullptr;
    wxTextBox* m_purposeField = nullptr;
    QLabel* m_blanksNote = nullptr;
};

} // namespace oxel_gui
