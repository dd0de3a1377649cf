/*
 * Builds the wizard page on which the user describes a node, attaches example images and has the
 * server write the code, with one variant for creating a node and one for refining it. Images come
 * from the session picker, a local file or the clipboard, and taking them from one source drops
 * the others. sendPrompt packs the prompt and images into one JSON body; the outcome returns
 * through onCompleted or onError, which unlock the wizard and set the Next button. A later edit of
 * the prompt clears codeGenerated, so Next goes off until code arrives again.
 */
#include "pipeline/exchange/customnode/CustomNodeDescriptionStep.h"

#include "core/Fonts.h"
#include "core/LoginState.h"
#include "gallery/GalleryState.h"
#include "models/PredictionWizardStepTwo.h"
#include "pipeline/exchange/customnode/CustomNodeLooks.h"
#include "server/HttpClient.h"
#include "session_exchange/ImagesetImageList.h"
#include "storage/ImageRows.h"
#include "widgets/FileDialogs.h"
#include "widgets/wxButtons.h"
#include "widgets/wxVirtualWizard.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace oxel_gui {

namespace {

QString outlineStyle(bool green)
{
    return green ? QStringLiteral("QPushButton { color: #43BD43; border: 1px solid #43BD43; background-color: "
                                  "rgba(67,189,67,0.12); border-radius: 5px; padding: 6px 12px; }")
                 : QStringLiteral("QPushButton { color: #9CA3AF; border: 1px solid #3A3D42; background-color: "
                                  "transparent; border-radius: 5px; padding: 6px 12px; }"
                                  "QPushButton:hover { color: #E0E0E0; }");
}

// Used both when an image is refused on attaching and when a local file fails the second check on
// sending. The figure is plain text, so it has to be changed together with
// kExampleImageLimitBytes.
QString tooLargeText()
{
    return QStringLiteral("The image is larger than 18 MB. Please choose a smaller image.");
}

// JSON cannot hold raw bytes, so they travel as Base64, which is pure ASCII and survives
// fromLatin1 unchanged. The text is a third longer than the data: 18 MB of image becomes 24 MB in
// the body.
QJsonObject imageEntry(const QString& name, const QByteArray& bytes)
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("data"), QString::fromLatin1(bytes.toBase64()));
    return o;
}

} // namespace

CustomNodeDescriptionStep::CustomNodeDescriptionStep(const Texts& texts, QWidget* parent)
    : QWidget(parent), m_texts(texts), m_http(std::make_unique<Http::HttpConnectionManager>())
{
    loadInterFonts();
    setFocusPolicy(Qt::StrongFocus);
    // The side margins of 24 leave 572 of the 620 pixels, enough for the prompt, note and status
    // line at 560. Widening those means widening the page too, at least on the refine page, which
    // has no horizontal scroll bar.
    setFixedSize(620, texts.refine ? 650 : 450);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("descriptionContent"));
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(texts.refine ? 16 : 12);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The refine page scrolls because its history cards can make the column taller than the page.
    // The creation page has a fixed set of widgets and puts the content straight into the outer
    // layout.
    if (texts.refine) {
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(content);
        outer->addWidget(scroll);
    } else {
        content->setParent(this);
        outer->addWidget(content);
    }

    auto* header = new QLabel(texts.header, content);
    header->setProperty("color", QStringLiteral("white"));
    header->setStyleSheet(QStringLiteral("color: white;"));
    header->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 10));
    m_column->addWidget(header);

    m_prompt = new QPlainTextEdit(content);
    m_prompt->setObjectName(QStringLiteral("promptEdit"));
    m_prompt->setFixedSize(560, 150);
    m_prompt->setPlaceholderText(texts.placeholder);
    m_prompt->setStyleSheet(QStringLiteral(
        "background-color:#222529; color:#ffffff; border: none; border-radius: 5px; padding:12px;"));
    m_prompt->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 10));
    m_prompt->setContextMenuPolicy(Qt::NoContextMenu);
    m_column->addWidget(m_prompt);

    auto* note = new QLabel(QStringLiteral("Generated code may not compile as intended. The user is responsible "
                                           "for testing and verifying the node generated."),
                            content);
    note->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 8));
    note->setStyleSheet(QStringLiteral("color: #9CA3AF;"));
    note->setWordWrap(true);
    note->setFixedWidth(560);
    m_column->addWidget(note);

    m_status = makeStatusLine(content, 560, "statusLine");
    m_column->addWidget(m_status);
    // Takes up the spare height, so the button row stays at the bottom whether or not the status
    // line is shown.
    m_column->addStretch();

    auto* buttons = new QHBoxLayout;
    m_attach = new QPushButton(content);
    m_attach->setObjectName(QStringLiteral("attachButton"));
    m_attach->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 10));
    m_attach->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(m_attach);
    m_clear = new QPushButton(QStringLiteral("X"), content);
    m_clear->setObjectName(QStringLiteral("clearImagesButton"));
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setStyleSheet(QStringLiteral("QPushButton { color: #E2574C; border: 1px solid #E2574C; "
                                          "background: transparent; border-radius: 5px; padding: 6px 10px; }"));
    buttons->addWidget(m_clear);
    buttons->addStretch();
    m_generate = new wxButtonGreen(QStringLiteral("Generate"), content);
    m_generate->setObjectName(QStringLiteral("generateButton"));
    m_generate->setStyleSheet(QStringLiteral("QPushButton { background-color: #43BD43; color: white; border: none; "
                                             "border-radius: 5px; }"
                                             "QPushButton:disabled { background-color: #36393C; color: #808080; }"));
    buttons->addWidget(m_generate);
    m_column->addLayout(buttons);

    // The session picker: imageset, then its images.
    m_picker = new wxVirtualWizard(this);
    m_picker->setFinishButtonText(QStringLiteral("Done"));
    m_imagesetPage = new PredictionWizardStepTwo(m_picker);
    m_imagesetPage->setFixedSize(570, 450);
    m_imageList = new ImagesetImageList(m_picker);
    m_picker->addStep(m_imagesetPage, QStringLiteral("Select Imageset"));
    m_picker->addStep(m_imageList, texts.imagePageTitle);
    // The image list has to know which imageset to show before Next can lead to it, so the id is
    // handed over first and the button enabled after. Without an active imageset the id stays as
    // it was.
    connect(m_imagesetPage, &PredictionWizardStepTwo::setNextButtonEnabled, this, [this](bool enabled) {
        if (activeImageset)
            m_imageList->requestedImagesetId = activeImageset->id;
        m_picker->setNextButtonEnabled(enabled);
    });
    connect(m_imageList, &ImagesetImageList::setNextButtonEnabled, m_picker, &wxVirtualWizard::setNextButtonEnabled);
    connect(m_imageList, &ImagesetImageList::signalDisplayNotification, this,
            &CustomNodeDescriptionStep::signalDisplayNotification);
    connect(m_imageList, &ImagesetImageList::signalHideNotification, this,
            &CustomNodeDescriptionStep::signalHideNotification);
    // A finished session pick replaces a pasted image. The local file needs no clearing here,
    // since attachFromSession drops it before the picker opens.
    connect(m_picker, &wxVirtualWizard::finished, this, [this](QStackedWidget*) {
        m_pastedImage = QImage();
        m_pastedPng.clear();
        m_hasPastedImage = false;
        updateAttachButton();
    });

    connect(m_attach, &QPushButton::clicked, this, &CustomNodeDescriptionStep::showAttachMenu);
    connect(m_clear, &QPushButton::clicked, this, &CustomNodeDescriptionStep::clearAttachedImages);
    connect(m_generate, &QPushButton::clicked, this, &CustomNodeDescriptionStep::sendPrompt);
    // Code belongs to the prompt it was made from, so an edit takes back Next and the status line.
    // It also enables Generate again, which setStatus switches off after a success. generatedCode
    // keeps its old text, so codeGenerated is what tells whether it still counts.
    connect(m_prompt, &QPlainTextEdit::textChanged, this, [this] {
        codeGenerated = false;
        emit setNextButtonEnabled(false);
        m_status->hide();
        m_generate->setEnabled(true);
    });

    m_http->SetMainServerUrl();
    connect(m_http.get(), &Http::HttpConnectionManager::SignalNodeGenGenerateCompleted, this,
            &CustomNodeDescriptionStep::onCompleted);
    connect(m_http.get(), &Http::HttpConnectionManager::SignalErrorOccured, this, &CustomNodeDescriptionStep::onError);

    // The filter sits on the application, so it sees a paste before the focused widget does, the
    // prompt included. It is installed last because eventFilter can reach m_imageList and the
    // buttons, which must exist by then.
    qApp->installEventFilter(this);
    updateAttachButton();
}

// The filter goes before the members are destroyed, so no application event can reach them through
// eventFilter.
CustomNodeDescriptionStep::~CustomNodeDescriptionStep()
{
    qApp->removeEventFilter(this);
}

QString CustomNodeDescriptionStep::promptText() const
{
    return m_prompt->toPlainText();
}

// Adds up the three sources. A local file and a pasted image count as one each, while a session
// pick counts every selected image.
int CustomNodeDescriptionStep::attachedImageCount() const
{
    return int(m_imageList->selectedImageIds().size()) + m_localFiles.size() + (m_hasPastedImage ? 1 : 0);
}

// Has to be called after each change to a source, as nothing else refreshes the count. With two
// session images the text ends in (2) and the clear button shows; at zero both the number and that
// button go.
void CustomNodeDescriptionStep::updateAttachButton()
{
    const int count = attachedImageCount();
    if (count > 0) {
        m_attach->setText(QStringLiteral("📎  Attach Image (%1)").arg(count));
        m_attach->setStyleSheet(outlineStyle(true));
        m_clear->show();
    } else {
        m_attach->setText(QStringLiteral("📎  Attach Image"));
        m_attach->setStyleSheet(outlineStyle(false));
        m_clear->hide();
    }
}

void CustomNodeDescriptionStep::showAttachMenu()
{
    QMenu menu(this);
    QAction* session = menu.addAction(QStringLiteral("From Session..."));
    QAction* local = menu.addAction(QStringLiteral("From Local Folder..."));
    // exec blocks until the menu closes and returns null when it is dismissed, which matches
    // neither action, so the attached images stay as they are.
    QAction* chosen = menu.exec(m_attach->mapToGlobal(m_attach->rect().bottomLeft()));
    if (chosen == session)
        attachFromSession();
    else if (chosen == local)
        attachFromLocalFolder();
}

// The local file is dropped before the picker opens, and the button is refreshed at once so that
// it no longer counts it. The picker's finished handler refreshes it again with the new selection.
void CustomNodeDescriptionStep::attachFromSession()
{
    m_localFiles.clear();
    updateAttachButton();
    emit signalRequestLockScreen(true);
    if (m_pickerRunner)
        m_pickerRunner(m_picker);
    else
        m_picker->run();
}

void CustomNodeDescriptionStep::refuseTooLarge()
{
    emit signalDisplayNotification(tooLargeText(), false, 3000, QString());
}

// Replaces the other sources with one file, but only after the path and the size have passed. A
// cancelled dialog or a file that is too large leaves the earlier attachments in place.
void CustomNodeDescriptionStep::attachFromLocalFolder()
{
    const QString path = chooseOpenFile(this, QStringLiteral("Select Image"), QString(),
                                        QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff)"));
    if (path.isEmpty())
        return;
    // Only the size is looked at: the file is read when the request goes.
    if (QFileInfo(path).size() > kExampleImageLimitBytes) {
        refuseTooLarge();
        return;
    }
    m_imageList->clearSelection();
    m_pastedImage = QImage();
    m_pastedPng.clear();
    m_hasPastedImage = false;
    m_localFiles = QStringList{path};
    updateAttachButton();
}

// Clears what this class holds itself, the pasted image and the local file. The session selection
// and the attach button are left to the callers, which treat the picker's list differently.
void CustomNodeDescriptionStep::dropAllImages()
{
    m_pastedImage = QImage();
    m_pastedPng.clear();
    m_hasPastedImage = false;
    m_localFiles.clear();
}

void CustomNodeDescriptionStep::clearAttachedImages()
{
    m_imageList->clearSelection();
    dropAllImages();
    updateAttachButton();
}

// Returns whether the paste has been dealt with, not whether an image was attached. False means
// the clipboard holds no usable image, and the key press then goes on to the focused widget as an
// ordinary paste.
bool CustomNodeDescriptionStep::takePastedImage()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasImage())
        return false;
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull())
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The limit applies to the encoded PNG, since those are the bytes that get sent, not to the
    // size of the pixels in memory. An image of exactly the limit is accepted. A refusal still
    // returns true, as the user has been told and the paste is finished.
    if (png.size() > kExampleImageLimitBytes) {
        refuseTooLarge();
        return true;
    }
    // The other sources are given up only now, so a refused paste does not cost the user an
    // earlier choice.
    m_imageList->clearSelection();
    m_localFiles.clear();
    m_pastedImage = image;
    m_pastedPng = png;
    m_hasPastedImage = true;
    updateAttachButton();
    return true;
}

// Sees the events of the whole application, so the cheap tests come first and the clipboard is
// read only for a paste shortcut while this page is visible. The type test also has to precede the
// cast to QKeyEvent. Returning true stops the event, so the prompt does not handle the same paste.
bool CustomNodeDescriptionStep::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && isVisible() &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) && takePastedImage())
        return true;
    return QWidget::eventFilter(watched, event);
}

// Appends session images first, then the pasted one, then the local file. On false the array may
// already hold entries, so the caller must discard it, as sendPrompt does by returning.
bool CustomNodeDescriptionStep::exampleImagesJson(QJsonArray* images, QString* refusal) const
{
    std::vector<int> ids = m_imageList->selectedImageIds();
    // Sorting makes the request order independent of the order of selection: picks 9, 2, 5 are
    // sent as 2, 5, 9.
    std::sort(ids.begin(), ids.end());
    for (int id : ids) {
        // The record is owned here and freed on each turn. An image whose row is gone or whose
        // file cannot be opened is left out without a message, so fewer images may be sent than
        // the button counts.
        std::unique_ptr<ImageRecord> row(selectImageById(id));
        if (!row)
            continue;
        QFile file(QString::fromStdString(row->path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        images->append(imageEntry(QString::fromStdString(row->name), file.readAll()));
    }
    if (m_hasPastedImage && !m_pastedImage.isNull())
        images->append(imageEntry(QStringLiteral("clipboard_image.png"), m_pastedPng));
    for (const QString& path : m_localFiles) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The file was measured when chosen but is read only now, so it may have grown in between.
        // The pasted PNG is held in memory and needs no second check.
        if (file.size() > kExampleImageLimitBytes) {
            *refusal = tooLargeText();
            return false;
        }
        images->append(imageEntry(QFileInfo(path).fileName(), file.readAll()));
    }
    return true;
}

// The message matters for kinds 2 and 3 only: a success without one shows the page's own success
// text, and a failure puts the page's mark in front of it. Any other kind hides the line.
void CustomNodeDescriptionStep::setStatus(int kind, const QString& message)
{
    switch (kind) {
    case 1:
        showStatusLine(m_status, StatusLook::Neutral, QStringLiteral("⏳  Generating… this can take up to a minute."));
        break;
    case 2:
        showStatusLine(m_status, StatusLook::Success,
                       QStringLiteral("✓  ") + (message.isEmpty() ? m_texts.successText : message));
        // Blocks a second request for an unchanged prompt; the next edit of the prompt enables the
        // button again.
        m_generate->setEnabled(false);
        break;
    case 3:
        showStatusLine(m_status, StatusLook::Failure, m_texts.failureMark + message);
        break;
    default:
        m_status->hide();
    }
}

// A prompt of nothing but white space is refused, though an accepted one is sent untrimmed. Both
// refusals return before anything is locked, so the page stays usable.
void CustomNodeDescriptionStep::sendPrompt()
{
    if (m_prompt->toPlainText().trimmed().isEmpty()) {
        emit setNextButtonEnabled(false);
        emit signalDisplayNotification(QStringLiteral("Description cannot be empty!"), false, 2000, QString());
        return;
    }
    QJsonArray images;
    QString refusal;
    if (!exampleImagesJson(&images, &refusal)) {
        emit signalDisplayNotification(refusal, false, 3000, QString());
        return;
    }
    emit signalDisplayNotification(QStringLiteral("Generating..."), true, -1, QString());
    emit signalDisableWizard(true);
    m_generate->setEnabled(false);
    setStatus(1);
    // Lets the notification, the disabled button and the status line be painted before the body is
    // encoded, which can take a while with large images.
    QCoreApplication::processEvents();

    QJsonObject body;
    body.insert(QStringLiteral("node_name"), nodeName);
    body.insert(m_texts.promptKey, m_prompt->toPlainText());
    body.insert(QStringLiteral("images"), images);
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // The cut keeps megabytes of Base64 image data out of the log.
    if (m_texts.refine)
        qDebug().noquote() << QString::fromUtf8(json.left(4096));
    m_http->SetMainServerUrl();
    m_http->SendRequest(m_texts.request, json, QByteArray::fromStdString(LoginState.token));
}

void CustomNodeDescriptionStep::onCompleted(const QString& code)
{
    codeGenerated = true;
    generatedCode = code;
    emit signalDisableWizard(false);
    emit signalHideNotification();
    // The order counts: setStatus(2) disables Generate, so enabling it afterwards would undo that.
    // The button therefore ends up disabled until the prompt changes.
    m_generate->setEnabled(true);
    setStatus(2);
    emit setNextButtonEnabled(true);
}

// Undoes the same locks as onCompleted but leaves Generate enabled, so the same prompt can be sent
// again. The raw text is logged for the creation page only; the status line shows what
// assistantErrorText makes of it.
void CustomNodeDescriptionStep::onError(const std::string& message)
{
    const QString text = QString::fromStdString(message);
    if (!m_texts.refine)
        qDebug() << "Error Occured in HTTP request:" << text;
    emit signalDisableWizard(false);
    emit signalHideNotification();
    m_generate->setEnabled(true);
    setStatus(3, assistantErrorText(text));
    emit setNextButtonEnabled(false);
}

void CustomNodeDescriptionStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_texts.refine)
        setFixedSize(620, 450);
    m_prompt->setFocus();
    // Reports the state anew each time the page appears, so coming back to it with code still
    // valid leaves Next enabled.
    emit setNextButtonEnabled(codeGenerated);
    m_status->hide();
}

// Texts is filled by position, so the values must keep the order of its fields. The last two set
// the body key of the prompt and the creation layout.
CustomNodeWizardDescription::CustomNodeWizardDescription(QWidget* parent)
    : CustomNodeDescriptionStep(
          Texts{QStringLiteral("Provide a detailed node description for automated code generation"),
                QStringLiteral("e.g. Filters objects with confidence score"), QStringLiteral("Select Image"),
                QStringLiteral("Generation successful — code generated."), QStringLiteral("✕  "),
                Http::RequestType::GenerateCustomNode, QStringLiteral("prompt"), false},
          parent)
{
}

// Unlike clearAttachedImages, this empties the picker's list itself and not just the selection in
// it.
void CustomNodeWizardDescription::clearExampleImages()
{
    imageList()->clearList();
    dropAllImages();
    updateAttachButton();
}

CustomNodeWizardDescriptionRefine::CustomNodeWizardDescriptionRefine(QWidget* parent)
    : CustomNodeDescriptionStep(
          Texts{QStringLiteral("Provide a detailed node description for automated code refinement"),
                QStringLiteral("e.g. Change the filtering threshold to 0.8..."), QStringLiteral("Select Images"),
                QStringLiteral("Generation successful - code generated."), QStringLiteral("?  "),
                Http::RequestType::RefineCustomNode, QStringLiteral("refine_prompt"), true},
          parent)
{
    m_historyBox = new QWidget;
    m_historyBox->setObjectName(QStringLiteral("historyBox"));
    auto* box = new QVBoxLayout(m_historyBox);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(4);
    auto* caption = new QLabel(QStringLiteral("Previous Descriptions"), m_historyBox);
    caption->setFont(loadInterFonts()->interFontFamily(QFont::Medium, 9));
    caption->setStyleSheet(QStringLiteral("color: #9CA3AF;"));
    box->addWidget(caption);
    m_historyScroll = new QScrollArea(m_historyBox);
    m_historyScroll->setObjectName(QStringLiteral("historyScroll"));
    m_historyScroll->setWidgetResizable(true);
    m_historyScroll->setFrameShape(QFrame::NoFrame);
    m_historyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Holds only until showHistory sets a fixed height, which replaces this maximum.
    m_historyScroll->setMaximumHeight(250);
    auto* cards = new QWidget;
    m_cardColumn = new QVBoxLayout(cards);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(8);
    // Stays the last item of the column and keeps the cards packed at the top; showHistory inserts
    // in front of it.
    m_cardColumn->addStretch();
    m_historyScroll->setWidget(cards);
    box->addWidget(m_historyScroll);
    // The base constructor has already filled the column, so the box is inserted at index 0 to
    // stand above the header.
    column()->insertWidget(0, m_historyBox);
    column()->insertSpacing(1, 5);
    m_historyBox->hide();
}

QWidget* CustomNodeWizardDescriptionRefine::historyScrollArea() const
{
    return m_historyScroll;
}

void CustomNodeWizardDescriptionRefine::setCustomNode(const Http::DtoCustomNode& node)
{
    nodeName = QString::fromStdString(node.name);
    // Deleting a card also takes it out of its layout. The list is cleared right after, as its
    // pointers no longer lead anywhere, and the box is hidden because showHistory leaves it alone
    // when the history is empty.
    for (QWidget* card : m_cards)
        delete card;
    m_cards.clear();
    m_historyBox->hide();
    showHistory(node.history);
}

void CustomNodeWizardDescriptionRefine::showHistory(const std::vector<Http::DtoCustomNodeHistory>& history)
{
    if (history.empty())
        return;
    m_historyBox->show();
    // One card gets 75 pixels and two or more share 150, with the rest reached by scrolling.
    m_historyScroll->setFixedHeight(history.size() == 1 ? 75 : 150);
    for (const Http::DtoCustomNodeHistory& entry : history) {
        QWidget* card = makeHistoryCard(entry, m_historyScroll->widget());
        // Inserts before the closing stretch, which keeps the cards in history order: with two
        // cards present the count is 3, so the third goes to index 2.
        m_cardColumn->insertWidget(m_cardColumn->count() - 1, card);
        m_cards.push_back(card);
    }
}

} // namespace oxel_gui
