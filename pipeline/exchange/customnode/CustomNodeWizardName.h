#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>

namespace oxel_gui {
class wxTextBox;

// Wizard page "Enter Custom Node Name". The name becomes the node's module
// and a key in request paths, so it follows the pipeline name rule; a name
// of the server's list in the same letter case is refused.
class CustomNodeWizardName : public QWidget
{
    Q_OBJECT
public:
    explicit CustomNodeWizardName(QWidget* parent = nullptr);

    QString getNodeName() const;
    void validateName();

    // The names of the server's custom nodes; the screen refills it before each run.
    QStringList existingNodeNames;

    wxTextBox* nameField() const { return m_nameField; }

signals:
    void setNextButtonEnabled(bool enabled);
    void signalDisplayNotification(QString text1, bool showProgress = false, int duration = 3000,
                                   QString text2 = QString());

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    wxTextBox* m_nameField = nullptr;
};

} // namespace oxel_gui
