#pragma once
#include <QString>
#include <QStringList>
#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {
class CustomNodeDescriptionStep;
class CustomNodeWizardCodeEditor;
class CustomNodeWizardDescription;
class CustomNodeWizardName;
class wxVirtualWizard;

// How the creation and the refine wizard join a description page to the code
// page after it: the generated code goes to the code page, Next follows the
// page shown, and a request of either page disables the whole wizard.
void connectDescriptionToCode(wxVirtualWizard* wizard, CustomNodeDescriptionStep* description,
                              CustomNodeWizardCodeEditor* code, QObject* context);
// A page that is being left reports too; only the page shown decides Next.
void setNextFromShownPage(wxVirtualWizard* wizard, QWidget* page, bool enabled);

// The wizard that creates a custom node: name, description with the
// server's generation, review and validation of the code; "Create" saves the
// node on the server. A page drives Next only while it is the one shown.
class CustomNodeCreateWizard : public QObject
{
    Q_OBJECT
public:
    explicit CustomNodeCreateWizard(QWidget* parent);
    ~CustomNodeCreateWizard() override;

    // Runs the wizard for a new node; existingNames are the server's nodes.
    void start(const QStringList& existingNames);
    // What "Create" runs.
    void saveNewCustomNode();

    using Runner = std::function<void(wxVirtualWizard* wizard)>;
    void setRunnerForTests(Runner runner) { m_runner = std::move(runner); }

    wxVirtualWizard* wizard() const { return m_wizard; }
    CustomNodeWizardName* namePage() const { return m_name; }
    CustomNodeWizardDescription* descriptionPage() const { return m_description; }
    CustomNodeWizardCodeEditor* codePage() const { return m_code; }

signals:
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalHideNotification();
    void signalRequestLockScreen(bool lock);
    // The server stored the node.
    void customNodeSaved(QString name);

private:
    wxVirtualWizard* m_wizard = nullptr;
    CustomNodeWizardName* m_name = nullptr;
    CustomNodeWizardDescription* m_description = nullptr;
    CustomNodeWizardCodeEditor* m_code = nullptr;
    std::unique_ptr<Http::HttpConnectionManager> m_http;
    QString m_savingName;
    Runner m_runner;
};

} // namespace oxel_gui
