#pragma once
#include "server/DtoPipelines.h"
#include "server/RequestCatalogue.h"

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {
class ImagesetImageList;
class PredictionWizardStepTwo;
class wxButtonGreen;
class wxVirtualWizard;

// What the creation and the refine page share: a description of the node in
// plain words, example images from one source at a time (images of the
// session, one local file or a pasted image) and a request that has the
// server's assistant write the code. Next is enabled exactly while code has
// arrived since the last edit of the prompt.
class CustomNodeDescriptionStep : public QWidget
{
    Q_OBJECT
public:
    // Largest example image taken from a local file or the clipboard, the
    // limit the session picks have too; bigger ones are refused at once.
    static constexpr qint64 kExampleImageLimitBytes = 18LL * 1024 * 1024;

    ~CustomNodeDescriptionStep() override;

    QString nodeName;
    QString generatedCode;
    bool codeGenerated = false;

    QString promptText() const;

    // The attach menu's entries, and the clear button.
    void showAttachMenu();
    void attachFromSession();
    void attachFromLocalFolder();
    void clearAttachedImages();
    void updateAttachButton();
    int attachedImageCount() const;
    bool hasPastedImage() const { return m_hasPastedImage; }
    QStringList localFiles() const { return m_localFiles; }

    // The "images" of the request body, in request order; false (with the
    // reason) when a local file has grown beyond the limit since it was chosen.
    bool exampleImagesJson(QJsonArray* images, QString* refusal) const;

    // kind 0 hides the line, 1 in progress, 2 success, 3 failure.
    void setStatus(int kind, const QString& message = QString());

    // Tests run the picker themselves; by default it runs modally.
    using PickerRunner = std::function<void(wxVirtualWizard* picker)>;
    void setPickerRunnerForTests(PickerRunner runner) { m_pickerRunner = std::move(runner); }

    QPlainTextEdit* promptEdit() const { return m_prompt; }
    QLabel* statusLine() const { return m_status; }
    wxButtonGreen* generateButton() const { return m_generate; }
    QPushButton* attachButton() const { return m_attach; }
    QPushButton* clearButton() const { return m_clear; }
    wxVirtualWizard* picker() const { return m_picker; }
    PredictionWizardStepTwo* imagesetPage() const { return m_imagesetPage; }
    ImagesetImageList* imageList() const { return m_imageList; }

signals:
    void setNextButtonEnabled(bool enabled);
    void signalDisplayNotification(QString text1, bool showProgress = false, int duration = 3000,
                                   QString text2 = QString());
    void signalHideNotification();
    void signalRequestLockScreen(bool lock);
    void signalDisableWizard(bool disable);

protected:
    struct Texts
    {
        QString header;
        QString placeholder;
        QString imagePageTitle;
        QString successText;
        QString failureMark;
        Http::RequestType request;
        QString promptKey;
        bool refine;
    };
    CustomNodeDescriptionStep(const Texts& texts, QWidget* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // Sends the prompt with the example images; what Generate runs.
    void sendPrompt();
    void onCompleted(const QString& code);
    void onError(const std::string& message);
    void dropAllImages();

    // The column of the page, for what a page adds above its header.
    QVBoxLayout* column() const { return m_column; }

private:
    bool takePastedImage();
    void refuseTooLarge();

    Texts m_texts;
    QVBoxLayout* m_column = nullptr;
    QPlainTextEdit* m_prompt = nullptr;
    QLabel* m_status = nullptr;
    wxButtonGreen* m_generate = nullptr;
    QPushButton* m_attach = nullptr;
    QPushButton* m_clear = nullptr;

    QImage m_pastedImage;
    QByteArray m_pastedPng;
    bool m_hasPastedImage = false;
    QStringList m_localFiles;

    wxVirtualWizard* m_picker = nullptr;
    PredictionWizardStepTwo* m_imagesetPage = nullptr;
    ImagesetImageList* m_imageList = nullptr;
    PickerRunner m_pickerRunner;
    std::unique_ptr<Http::HttpConnectionManager> m_http;
};

// "Enter Description" of the creation wizard.
class CustomNodeWizardDescription : public CustomNodeDescriptionStep
{
    Q_OBJECT
public:
    explicit CustomNodeWizardDescription(QWidget* parent = nullptr);

    QString getPrompt() const { return promptText(); }
    // Empties the session picker's list, the pasted image and the local file.
    void clearExampleImages();
    void generateCode() { sendPrompt(); }
};

// "Enter Description" of the refine wizard: what should change in an
// existing node, above the node's earlier descriptions.
class CustomNodeWizardDescriptionRefine : public CustomNodeDescriptionStep
{
    Q_OBJECT
public:
    explicit CustomNodeWizardDescriptionRefine(QWidget* parent = nullptr);

    void setCustomNode(const Http::DtoCustomNode& node);
    QString getRefinePrompt() const { return promptText(); }
    void refineCode() { sendPrompt(); }

    QWidget* historyBox() const { return m_historyBox; }
    const std::vector<QWidget*>& historyCards() const { return m_cards; }
    QWidget* historyScrollArea() const;

private:
    void showHistory(const std::vector<Http::DtoCustomNodeHistory>& history);

    QWidget* m_historyBox = nullptr;
    QScrollArea* m_historyScroll = nullptr;
    QVBoxLayout* m_cardColumn = nullptr;
    std::vector<QWidget*> m_cards;
};

} // namespace oxel_gui
