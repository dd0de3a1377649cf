#pragma once
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace oxel_gui {

class dialogInfo;
class wxButtonGreen;
class wxCheckBox;
class wxIconButton;
class wxTextBox;

// Names of generated datasets always begin with this prefix.
inline const QString kGeneratedDatasetPrefix = QStringLiteral("GenAI_");

// "Give a Name to Generated Dataset": the user types what follows the fixed
// prefix; Next only for a full name that no known imageset has.
class GenerateWizardDatasetName : public QWidget
{
    Q_OBJECT
public:
    explicit GenerateWizardDatasetName(QWidget* parent = nullptr);

    // The prefix followed by the typed text.
    QString datasetName() const;
    void setExistingDatasetNames(const std::vector<std::string>& names);
    void clearName();

    wxTextBox* nameField() const { return m_name; }
    QLabel* prefixLabel() const { return m_prefix; }

signals:
    void setNextButtonEnabled(bool enabled);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);

public slots:
    void validateName(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_prefix = nullptr;
    wxTextBox* m_name = nullptr;
    std::vector<std::string> m_existingNames;
};

// "Set Parameters": output image count, defects per image (hidden, kept at
// its default), colour preservation and blending strength.
class GenerateWizardParameters : public QWidget
{
    Q_OBJECT
public:
    explicit GenerateWizardParameters(QWidget* parent = nullptr);

    int outputImageCount() const;
    int defectsPerImage() const;
    bool preserveColor() const;
    double blendingStrength() const;

    // True when every field holds a valid value; sets "Invalid input!" otherwise.
    bool validateInputs();
    void revalidate();
    void loadDefaults();

    QLineEdit* outputImagesField() const { return m_outputImages; }
    QLineEdit* defectsPerImageField() const { return m_defectsPerImage; }
    QLineEdit* blendingField() const { return m_blending; }
    wxCheckBox* preserveColorBox() const { return m_preserveColor; }
    QLabel* errorLabel() const { return m_error; }
    wxButtonGreen* loadDefaultsButton() const { return m_loadDefaults; }
    wxIconButton* chevronButton() const { return m_chevron; }
    QWidget* advancedPanel() const { return m_panel; }
    dialogInfo* infoDialog() const { return m_info; }

signals:
    void setNextButtonEnabled(bool enabled);
    void lockParentWidget(bool lock);

public slots:
    void leInputValidator(const QString& text);
    void setAdvancedSettingsVisible(bool expanded);
    void showParameterInfo(const QString& title, const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_outputImages = nullptr;
    QLineEdit* m_defectsPerImage = nullptr;
    QLineEdit* m_blending = nullptr;
    wxCheckBox* m_preserveColor = nullptr;
    wxIconButton* m_chevron = nullptr;
    QPushButton* m_advancedButton = nullptr;
    QWidget* m_panel = nullptr;
    QLabel* m_error = nullptr;
    wxButtonGreen* m_loadDefaults = nullptr;
    dialogInfo* m_info = nullptr;
};

} // namespace oxel_gui
