#pragma once
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QPushButton;

namespace oxel_gui {

class wxCheckBox;
class wxIconButton;
class wxTextBox;

// "Provide Defect Details" of the Add New Defect wizard: the new defect's
// name and description and the two advanced options of the embedding task.
// Next only for a name that is not empty and not taken.
class DefectWizardSetName : public QWidget
{
    Q_OBJECT
public:
    explicit DefectWizardSetName(QWidget* parent = nullptr);

    QString defectName() const;
    QString defectDescription() const;
    // 77 with several tokens, otherwise 1.
    int tokenCount() const;
    bool isPreprocessingEnabled() const;
    void setExistingDefectNames(const std::vector<std::string>& names);
    // Empty fields, both options on, panel collapsed.
    void reset();

    wxTextBox* nameField() const { return m_name; }
    wxTextBox* descriptionField() const { return m_description; }
    wxCheckBox* multipleTokensBox() const { return m_multipleTokens; }
    wxCheckBox* preprocessingBox() const { return m_preprocessing; }
    wxIconButton* chevronButton() const { return m_chevron; }
    QPushButton* advancedButton() const { return m_advancedButton; }
    QWidget* advancedPanel() const { return m_panel; }

signals:
    void setNextButtonEnabled(bool enabled);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);

public slots:
    void validateName();
    void setAdvancedSettingsVisible(bool expanded);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    wxTextBox* m_name = nullptr;
    wxTextBox* m_description = nullptr;
    wxIconButton* m_chevron = nullptr;
    QPushButton* m_advancedButton = nullptr;
    QWidget* m_panel = nullptr;
    wxCheckBox* m_multipleTokens = nullptr;
    wxCheckBox* m_preprocessing = nullptr;
    std::vector<std::string> m_existingNames;
};

} // namespace oxel_gui
