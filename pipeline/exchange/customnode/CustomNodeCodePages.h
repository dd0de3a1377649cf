#pragma once
#include "server/DtoPipelines.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <string>

class PythonCodeEditor;
class QLabel;
class QPushButton;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {
class wxButtonGreen;

// What both code pages share: the editor, the status line, Validate and
// the server client that validates the code. The server's answer counts
// for exactly the text it was sent: the finish button is enabled only
// while the editor still holds that text.
class CustomNodeCodePage : public QWidget
{
    Q_OBJECT
public:
    ~CustomNodeCodePage() override;

    QString getCode() const;
    void validateCode();
    // Whether the server validated the editor's current text.
    bool currentTextValidated() const;

    PythonCodeEditor* codeEditor() const { return m_editor; }
    QLabel* statusLine() const { return m_status; }
    wxButtonGreen* validateButton() const { return m_validate; }

signals:
    void setNextButtonEnabled(bool enabled);
    void signalDisplayNotification(QString text1, bool showProgress = false, int duration = 3000,
                                   QString text2 = QString());
    void signalHideNotification();
    void signalDisableWizard(bool disable);

protected:
    explicit CustomNodeCodePage(QWidget* parent);

    // Hooks of the pages: the status line while validating, after a
    // success and after a failure; an edit of the code.
    virtual void showValidating() = 0;
    virtual void showValidated() = 0;
    virtual void showFailed(const QString& message) = 0;
    virtual void onCodeEdited() = 0;
    // The empty-code refusal; the code page also disables its finish.
    virtual void refuseEmptyCode() = 0;

    void setEditorText(const QString& code);
    void forgetValidation() { m_validatedText.clear(); m_hasValidated = false; }

    PythonCodeEditor* m_editor = nullptr;
    QLabel* m_status = nullptr;
    wxButtonGreen* m_validate = nullptr;

private:
    void onValidateCompleted();
    void onValidateError(const std::string& message);

    std::unique_ptr<Http::HttpConnectionManager> m_http;
    QString m_sentText;
    QString m_validatedText;
    bool m_hasValidated = false;
    bool m_loading = false;
};

// "Edit Code", the last page of the creation and the refine wizard.
class CustomNodeWizardCodeEditor : public CustomNodeCodePage
{
    Q_OBJECT
public:
    explicit CustomNodeWizardCodeEditor(QWidget* parent = nullptr);

    // Puts the generated code into the editor, unless it is the code given
    // last: then the user's edits of it stay.
    void setCode(const QString& code);
    void setCodeVisible(bool visible);
    bool codeShown() const { return m_codeShown; }
    int statusKind() const { return m_statusKind; }

    QLabel* introLabel() const { return m_intro; }
    QPushButton* toggleButton() const { return m_toggle; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    void showValidating() override;
    void showValidated() override;
    void showFailed(const QString& message) override;
    void onCodeEdited() override;
    void refuseEmptyCode() override;

private:
    void setStatusKind(int kind, const QString& message = QString());
    void updateStatus();

    QLabel* m_intro = nullptr;
    QPushButton* m_toggle = nullptr;
    QString m_givenCode;
    bool m_hasGivenCode = false;
    bool m_codeShown = false;
    int m_statusKind = 0;
    QString m_statusMessage;
};

// The only page of the wizard that edits an existing node's code; saving
// is possible only after the edited code was validated.
class CustomNodeUpdateCodeEditor : public CustomNodeCodePage
{
    Q_OBJECT
public:
    explicit CustomNodeUpdateCodeEditor(QWidget* parent = nullptr);

    void setCustomNode(const Http::DtoCustomNode& node);
    Http::DtoCustomNode customNode;

protected:
    void showEvent(QShowEvent* event) override;

    void showValidating() override;
    void showValidated() override;
    void showFailed(const QString& message) override;
    void onCodeEdited() override;
    void refuseEmptyCode() override;
};

} // namespace oxel_gui
