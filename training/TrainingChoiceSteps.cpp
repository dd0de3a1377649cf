/*
 * Builds three wizard pages that gather the fine-tuning scenario, the training type and the model
 * name, and report through setNextButtonEnabled whether Next is open. The scenario page holds its
 * pick only in its cards, the type page announces a click with a signal of its own, and the name
 * page writes an accepted name to the shared trainingModelName. Names already taken are requested
 * from the main server whenever the name page is shown, and the reply arrives later in a slot. The
 * shared fineTuningSelected flag changes how the type and name pages behave, so it has to be set
 * before they are shown.
 */
#include "training/TrainingChoiceSteps.h"

#include "core/Fonts.h"
#include "core/LoginState.h"
#include "models/PredictionContext.h"
#include "server/HttpClient.h"
#include "training/TrainingState.h"
#include "widgets/wxSelectablePushButton.h"
#include "widgets/wxTextBox.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Qt reports the main Return key and the keypad's Enter as two different keys, so both are tested.
bool isEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Return and Enter go on to the wizard (which presses Next); every other key
// stays on the page. True when the key goes on.
bool passesOn(QKeyEvent* event, const char* line)
{
    // On true the callers run QWidget::keyPressEvent, which ignores the key and so lets Qt offer
    // it to the parent widget.
    if (isEnter(event)) {
        qDebug() << line;
        return true;
    }
    // An accepted key is not propagated, so the parent never sees it.
    event->accept();
    return false;
}

// Auto-exclusive buttons refuse to uncheck the last checked one.
void uncheckAll(const std::vector<oxel_gui::wxSelectablePushButton*>& cards)
{
    for (oxel_gui::wxSelectablePushButton* card : cards) {
        card->setAutoExclusive(false);
        card->setChecked(false);
        // Exclusivity is restored at once, so that the next pick again unchecks the card's
        // siblings.
        card->setAutoExclusive(true);
    }
}

} // namespace

namespace oxel_train_gui {

TrainingFineTuningScenarioSelection::TrainingFineTuningScenarioSelection(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(580, 450);
    setFocusPolicy(Qt::StrongFocus);
    const QPixmap picture(QStringLiteral(":/Main/Assets/Icons/Training/training.svg"));
    // choice() numbers the cards by their place in this table, so reordering the rows changes what
    // its callers get.
    const struct
    {
        const char* title;
        const char* description;
        int height;
    } cards[] = {
        {"Continue Training Beyond Initial Epochs", "Resume training by selecting <b>your existing dataset</b>.", 120},
        {"Add New Data to an Existing Model",
         "<b>Fine-tune your existing model</b> with the disputed images imported <br>from OxelUI.", 120},
        {"Adapt a Trained Model to a New Dataset",
         "<b>Adapt your existing model</b> to a new but related dataset, leveraging<br> the existing knowledge to "
         "speed up learning.",
         130},
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addSpacing(18);
    for (const auto& c : cards) {
        auto* card = new oxel_gui::wxSelectablePushButton(picture, QString::fromUtf8(c.title),
                                                          QString::fromUtf8(c.description), this);
        card->setFixedHeight(c.height);
        layout->addWidget(card, 0, Qt::AlignHCenter);
        m_cards.push_back(card);
        connect(card, &QPushButton::released, this, [this, card] {
            // The page takes the focus back from the clicked card, so that the next key press
            // lands in this page's keyPressEvent.
            setFocus();
            // Checked by hand so that an open Next goes together with a checked card, which
            // choice() can then find.
            card->setChecked(true);
            emit setNextButtonEnabled(true);
        });
    }
    layout->addStretch();
    layout->addSpacing(5);
}

// Turns the zero-based position into a one-based number: with the second card checked, i is 1 and
// the result is 2. Exclusive cards leave at most one match.
int TrainingFineTuningScenarioSelection::choice() const
{
    for (size_t i = 0; i < m_cards.size(); ++i)
        if (m_cards[i]->isChecked())
            return int(i) + 1;
    return -1;
}

void TrainingFineTuningScenarioSelection::clearChoice()
{
    uncheckAll(m_cards);
}

void TrainingFineTuningScenarioSelection::keyPressEvent(QKeyEvent* event)
{
    if (passesOn(event, "Enter key pressed in TrainingFineTuningScenarioSelection!"))
        QWidget::keyPressEvent(event);
}

// Each showing starts without a pick and with Next closed, even when the user only steps back to
// this page.
void TrainingFineTuningScenarioSelection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus();
    clearChoice();
    emit setNextButtonEnabled(false);
}

void TrainingFineTuningScenarioSelection::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Once the page is hidden choice() returns -1, so the number has to be read while the page is
    // still showing.
    clearChoice();
}

} // namespace oxel_train_gui

namespace oxel_gui {

TrainingTypeSelection::TrainingTypeSelection(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The inner widget follows the width of the viewport, which matters because the horizontal
    // scroll bar is switched off.
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* inner = new QWidget(scroll);
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(26, 18, 0, 12);
    layout->setSpacing(6);
    scroll->setWidget(inner);

    const struct
    {
        const char* title;
        const char* description;
        const char* picture;
    } cards[] = {
        {"Detection", "Used for ROI detection", ":/Icons/Assets/Icons/Training/detection.svg"},
        {"Classification", "Used for ROI classification", ":/Icons/Assets/Icons/Training/feather.svg"},
        {"Segmentation", "Detects and outlines object boundaries", ":/Icons/Assets/Icons/Training/compass.svg"},
        {"Anomaly Detection", "Used for detecting anomalies", ":/Icons/Assets/Icons/Training/lifeBuoy.svg"},
        {"Instance Segmentation", "Detects exact count and shape of objects",
         ":/Icons/Assets/Icons/Training/lifeBuoy.svg"},
    };
    for (const auto& c : cards) {
        auto* card = new wxSelectablePushButton(QPixmap(QString::fromUtf8(c.picture)), QString::fromUtf8(c.title),
                                                QString::fromUtf8(c.description), inner);
        layout->addWidget(card);
        // Read before the push, the size is the index of the new card: the third row gets 2, which
        // is Segmentation. The table must keep the order of the Card enum, because card() and the
        // other lookups index m_cards by it.
        const Card which = Card(m_cards.size());
        m_cards.push_back(card);
        connect(card, &QPushButton::clicked, this, [this, which] { picked(which); });
    }
    layout->addStretch();
    // The instance card is built for the signal's sake and never offered.
    m_cards[InstanceSegmentation]->hide();
}

// Runs on clicked, so checking a card from code announces nothing. The type goes out before Next
// opens, so listeners in the same thread know it by then.
void TrainingTypeSelection::picked(Card c)
{
    setFocus();
    switch (c) {
    case Detection:
        emit setTrainingTypeDetection();
        emit setNextButtonEnabled(true);
        break;
    case Classification:
        emit setTrainingTypeClassification();
        emit setNextButtonEnabled(true);
        break;
    case Segmentation:
        emit setTrainingTypeSemanticSegmentation();
        emit setNextButtonEnabled(true);
        break;
    case AnomalyDetection:
        // A fine-tuning offers no anomaly detection: the pick closes Next and is not announced as
        // a type.
        if (fineTuningSelected) {
            emit setNextButtonEnabled(false);
            break;
        }
        emit setTrainingTypeAnomalyDetection();
        emit setNextButtonEnabled(true);
        break;
    // This type is announced like the others, yet Next stays closed.
    case InstanceSegmentation:
        emit setTrainingTypeInstanceSegmentation();
        emit setNextButtonEnabled(false);
        break;
    }
}

void TrainingTypeSelection::keyPressEvent(QKeyEvent* event)
{
    if (passesOn(event, "Enter key pressed in TrainingTypeSelection!"))
        QWidget::keyPressEvent(event);
}

// Unlike the scenario page, a pick survives leaving and returning. It is only reflected in Next
// here; the type signal is not sent again.
void TrainingTypeSelection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus();
    bool anyChecked = false;
    for (const wxSelectablePushButton* card : m_cards)
        anyChecked = anyChecked || card->isChecked();
    if (!anyChecked) {
        // The Next state stays as the previous page set it.
        m_cards[AnomalyDetection]->setVisible(!fineTuningSelected);
        return;
    }
    // Opened first for the kept pick, then closed again below if that pick is the anomaly card and
    // a fine-tuning has been chosen since. Hiding a card does not uncheck it, so isChecked() still
    // tells.
    emit setNextButtonEnabled(true);
    if (fineTuningSelected) {
        m_cards[AnomalyDetection]->hide();
        if (m_cards[AnomalyDetection]->isChecked())
            emit setNextButtonEnabled(false);
    } else {
        m_cards[AnomalyDetection]->show();
    }
}

TrainingSetModelName::TrainingSetModelName(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(450);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* caption = new QLabel(QStringLiteral("Set Model Name"), this);
    caption->setStyleSheet(QStringLiteral("color: white;"));
    caption->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 10));
    caption->setContentsMargins(24, 24, 24, 0);
    layout->addWidget(caption);

    m_name = new wxTextBox(this, QString(), QStringLiteral("#ffffff"), QStringLiteral("#56585b"));
    m_name->setFixedSize(530, 48);
    m_name->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 10));
    m_name->setStyleSheet(QStringLiteral(
        "background-color:#222529; color:#ffffff; border: none; border-radius: 5px;padding:12px;"));
    // Accepts 1 to 50 characters, none of them from the excluded set. An empty field counts as
    // unfinished input, not as forbidden, so it can still be cleared and checkName has to handle
    // it.
    m_name->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[^*?<>|\"/:%&]{1,50}$")), m_name));
    auto* fieldRow = new QHBoxLayout();
    fieldRow->setContentsMargins(24, 12, 24, 0);
    fieldRow->addWidget(m_name);
    fieldRow->addStretch();
    layout->addLayout(fieldRow);
    layout->addStretch();
    // textChanged also fires for changes made by code, so clearName() and the prefill in showEvent
    // pass through checkName as well.
    connect(m_name, &QLineEdit::textChanged, this, &TrainingSetModelName::checkName);

    m_client = new Http::HttpConnectionManager();
    // The page becomes the owner and deletes the client with itself.
    m_client->setParent(this);
    m_client->SetMainServerUrl();
    connect(m_client, &Http::HttpConnectionManager::SignalGetModelsWithParamsCompleted, this,
            &TrainingSetModelName::slotGetModelsWithParamsCompleted);
    // A failed request leaves m_existing as it was, so names go on being compared with the last
    // list received, or with an empty one before the first reply.
    connect(m_client, &Http::HttpConnectionManager::SignalErrorOccured, this, [this](const std::string& msg) {
        qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(msg);
        emit signalDisplayNotification(QString::fromStdString(msg), false, 2000, QString());
    });
}

void TrainingSetModelName::checkName(const QString& text)
{
    if (text.isEmpty()) {
        emit setNextButtonEnabled(false);
        return;
    }
    // Case counts: an existing "Gear" blocks "Gear" but not "gear".
    if (m_existing.contains(text, Qt::CaseSensitive)) {
        emit signalDisplayNotification(QStringLiteral("Model name already exists!"), false, 2000, QString());
        emit setNextButtonEnabled(false);
        return;
    }
    // Written only for an accepted name. After a refusal the variable still holds the previous
    // accepted one, and the closed Next keeps the wizard from going on with it.
    trainingModelName = text.toStdString();
    emit setNextButtonEnabled(true);
}

void TrainingSetModelName::clearName()
{
    m_name->clear();
    // clear() sends no textChanged when the field is already empty, so Next is closed explicitly.
    emit setNextButtonEnabled(false);
}

// Replaces the whole list and then only ever closes Next. A name that is still free needs nothing,
// because checkName has already dealt with it.
void TrainingSetModelName::slotGetModelsWithParamsCompleted(std::vector<Http::DtoModelWithParams> models)
{
    m_existing.clear();
    for (const Http::DtoModelWithParams& model : models)
        m_existing << QString::fromStdString(model.name);
    // A name typed before the list arrived must not slip through when taken.
    if (!m_name->text().isEmpty() && m_existing.contains(m_name->text(), Qt::CaseSensitive)) {
        emit signalDisplayNotification(QStringLiteral("Model name already exists!"), false, 2000, QString());
        emit setNextButtonEnabled(false);
    }
}

void TrainingSetModelName::keyPressEvent(QKeyEvent* event)
{
    if (passesOn(event, "Enter key pressed in TrainingSetModelName!"))
        QWidget::keyPressEvent(event);
}

void TrainingSetModelName::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_name->setFocus();
    // A name left from an earlier visit opens Next at once; the reply to the request below may
    // close it again.
    emit setNextButtonEnabled(!m_name->text().isEmpty());
    if (fineTuningSelected) {
        m_name->setText(QString::fromStdString(baseModelName));
        // Must follow setText, whose textChanged can make checkName open Next. The prefilled base
        // name thus leaves Next closed until an edit passes checkName.
        emit setNextButtonEnabled(false);
    }
    // The list is requested at each showing, so models added since the last visit are taken into
    // account.
    m_client->SetMainServerUrl();
    m_client->SendRequest(Http::RequestType::GetModelsWithParams, QByteArray(),
                          QByteArray::fromStdString(LoginState.token));
}

} // namespace oxel_gui
