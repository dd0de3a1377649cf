/*
 * Provides the wizard steps for exporting and importing a pipeline. The two type steps share a
 * base page with a pair of exclusive cards: releasing a card passes the choice to the subclass and
 * then enables Next. The select step asks the training server for its pipeline names at each show,
 * locks the wizard meanwhile, and fills a list when the answer comes. A failed request unlocks the
 * wizard too, but leaves Next disabled.
 */
#include "pipeline/exchange/PipelineExchangeSteps.h"

#include "core/Fonts.h"
#include "core/Log.h"
#include "core/LoginState.h"
#include "server/HttpClient.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxImage.h"
#include "widgets/wxSelectablePushButton.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace oxel_train_gui {

// A cardHeight of 0 leaves the cards at their own height; a positive one fixes both.
PipelineTypeChoiceStep::PipelineTypeChoiceStep(QWidget* parent, const QString& firstTitle, const QString& firstText,
                                               const QString& secondTitle, const QString& secondText, int cardHeight)
    : QWidget(parent)
{
    setFixedSize(580, 450);
    const QPixmap picture = *IconRegistry::instance()->trainingPixmap();
    auto makeCard = [&](const QString& title, const QString& text, const char* name) {
        auto* card = new oxel_gui::wxSelectablePushButton(picture, title, text, this);
        card->setObjectName(QLatin1String(name));
        card->setCheckable(true);
        // Cards with the same parent form one exclusive group, so checking one unchecks the other.
        // It also means the checked card cannot be unchecked by code alone, which
        // askBothToUncheck() runs into.
        card->setAutoExclusive(true);
        if (cardHeight > 0)
            card->setFixedHeight(cardHeight);
        return card;
    };
    m_first = makeCard(firstTitle, firstText, "firstChoice");
    m_second = makeCard(secondTitle, secondText, "secondChoice");
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("messageLabel"));
    m_message->setStyleSheet(QStringLiteral("background-color:transparent; color:#ef4040; font-family:'Inter'; "
                                            "font-size:15px; font-weight:400; padding: 5px;"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addSpacing(18);
    layout->addWidget(m_first, 0, Qt::AlignHCenter);
    layout->addWidget(m_second, 0, Qt::AlignHCenter);
    layout->addStretch();
    auto* messageRow = new QHBoxLayout;
    messageRow->addSpacing(20);
    messageRow->addWidget(m_message);
    layout->addLayout(messageRow);
    layout->addSpacing(5);

    // Listens to released rather than toggled, so the setChecked() calls in this class never count
    // as a choice by the user.
    connect(m_first, &QAbstractButton::released, this, [this] { released(m_first, m_second, false); });
    connect(m_second, &QAbstractButton::released, this, [this] { released(m_second, m_first, true); });
}

void PipelineTypeChoiceStep::released(oxel_gui::wxSelectablePushButton*, oxel_gui::wxSelectablePushButton* other,
                                      bool second)
{
    // Takes the focus back from the card, so that keys reach keyPressEvent() of the page.
    setFocus();
    other->setChecked(false);
    // The subclass stores the choice before Next is enabled, so whoever reacts to the signal
    // already reads the new value.
    choose(second);
    emit setNextButtonEnabled(true);
}

void PipelineTypeChoiceStep::askBothToUncheck()
{
    // A checked exclusive card keeps its check: the earlier choice stays.
    m_first->setChecked(false);
    m_second->setChecked(false);
}

void PipelineTypeChoiceStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus();
    askBothToUncheck();
    m_first->update();
    m_second->update();
    m_message->clear();
    // On the first show neither card is checked and Next is off. When the user comes back, the
    // earlier card is still checked and Next is on at once; choose() is not called again, as the
    // subclass still holds that choice.
    emit setNextButtonEnabled(m_first->isChecked() || m_second->isChecked());
}

void PipelineTypeChoiceStep::hideEvent(QHideEvent* event)
{
    askBothToUncheck();
    QWidget::hideEvent(event);
}

// Enter is handed to QWidget, which ignores it, so it travels on to the parent. Other keys, Escape
// among them, are accepted and end here.
void PipelineTypeChoiceStep::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        qDebug() << "Enter key pressed in" << metaObject()->className();
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// The second card stands for OxelAudit, so choosing it sets forAudit to true.
ExportPipelineTypeSelectionStep::ExportPipelineTypeSelectionStep(QWidget* parent)
    : PipelineTypeChoiceStep(parent, QStringLiteral("Export Pipeline for OxelTrain"),
                             QStringLiteral("Export pipeline as zip compatible for OxelTrain. \nYou can import the "
                                            "output zip with the other OxelUI instances."),
                             QStringLiteral("Export Pipeline for OxelAudit"),
                             QStringLiteral("Export pipeline as zip compatible for OxelAudit. \nYou can use the "
                                            "output zip to configure audits in OxelAudit."),
                             120)
{
}

// The second card stands for the local drive and makes isLocal true. Passing 0 keeps the cards at
// their own height.
ImportPipelineTypeSelectionStep::ImportPipelineTypeSelectionStep(QWidget* parent)
    : PipelineTypeChoiceStep(parent, QStringLiteral("Import Pipeline from OxelTrain"),
                             QStringLiteral("Import pipeline which is already defined in OxelTrain."),
                             QStringLiteral("Import Pipeline from Local Drive"),
                             QStringLiteral("Import a pipeline zip file from the local drive."), 0)
{
}

void ImportPipelineTypeSelectionStep::choose(bool second)
{
    // Stored before the signal goes out, so a slot reading the member and one using the argument
    // see the same value.
    isLocal = second;
    emit setType(isLocal);
}

} // namespace oxel_train_gui

namespace oxel_gui {

// Keeps the full name beside the label, so the selection is read from the row itself and not from
// what is displayed.
ImportPipelineSelectionItem::ImportPipelineSelectionItem(const QString& name, QWidget* parent)
    : wxWidgetListItem(parent), m_name(name.toStdString())
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addSpacing(24);
    row->addWidget(new wxImage(this, *IconRegistry::instance()->pipelineEditorPixmap(), 42, 42));
    row->addSpacing(9);
    auto* label = new QLabel(name, this);
    label->setObjectName(QStringLiteral("pipelineName"));
    label->setProperty("color", QStringLiteral("white"));
    label->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 11));
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch();
    setFixedHeight(95);
    setSizePolicy(QSizePolicy::Minimum, sizePolicy().verticalPolicy());
}

ImportPipelineSelectStep::ImportPipelineSelectStep(QWidget* parent) : QWidget(parent)
{
    setFixedSize(580, 450);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 0, 25, 0);

    m_empty = new QLabel(QStringLiteral("No pipeline available in OxelTrain."), this);
    m_empty->setObjectName(QStringLiteral("emptyLabel"));
    m_empty->setProperty("color", QStringLiteral("white"));
    m_empty->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 10));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Stays hidden until an answer arrives with no names; otherwise the page would claim there are
    // none while still fetching.
    m_empty->hide();
    layout->addWidget(m_empty);

    m_list = new wxWidgetList(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setMinimumSize(20, 20);
    m_scroll->setFixedWidth(570);
    m_scroll->setWidget(m_list);
    layout->addSpacing(2);
    layout->addWidget(m_scroll);
    layout->addSpacing(9);

    connect(m_list, &wxWidgetList::selected, this, &ImportPipelineSelectStep::rowSelected);

    m_http = new Http::HttpConnectionManager();
    // The page owns the connection manager and uses the same one for each fetch.
    m_http->setParent(this);
    m_http->SetMainServerUrl();
    connect(m_http, &Http::HttpConnectionManager::SignalErrorOccured, this, &ImportPipelineSelectStep::requestFailed);
    connect(m_http, &Http::HttpConnectionManager::SignalGetPipelineListCompleted, this,
            &ImportPipelineSelectStep::pipelinesArrived);
    consoleLog("PipelineWizardSelectStep initialized", 0);
}

// Starts a fetch and returns with the wizard locked. One of the two handlers, pipelinesArrived()
// or requestFailed(), has to run to unlock it. Rows from an earlier show stay in the list until
// new names arrive.
void ImportPipelineSelectStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_empty->hide();
    emit signalDisableWizard(true);
    emit signalDisplayNotification(QStringLiteral("Fetching Pipelines..."), true, -1, QString());
    // Set again before each request, not just in the constructor, since the page can be shown many
    // times during its life.
    m_http->SetMainServerUrl();
    m_http->SendRequest(Http::RequestType::GetPipelines, QByteArray(), QByteArray::fromStdString(LoginState.token));
}

// No names shows the empty label and leaves Next off. One name is selected straight away, so Next
// comes on. With three names, Next waits until the user picks a row.
void ImportPipelineSelectStep::pipelinesArrived(const std::vector<std::string>& names)
{
    // The names replace the old rows; without this, a second show would list each pipeline twice.
    m_list->clear();
    for (const std::string& name : names)
        m_list->addItem(new ImportPipelineSelectionItem(QString::fromStdString(name), m_list));
    if (m_list->items().size() == 1)
        m_list->selectItem(m_list->items().front());
    if (m_list->items().isEmpty())
        m_empty->show();
    emit setNextButtonEnabled(m_list->hasSelection());
    emit signalDisableWizard(false);
    emit signalHideNotification();
}

// Does not send signalHideNotification, which would take away the message just shown. Next goes
// off even if a row from an earlier fetch is still selected.
void ImportPipelineSelectStep::requestFailed(const std::string& message)
{
    qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(message);
    emit signalDisplayNotification(QString::fromStdString(message), false, 2000, QString());
    emit setNextButtonEnabled(false);
    emit signalDisableWizard(false);
}

void ImportPipelineSelectStep::rowSelected()
{
    auto* row = qobject_cast<ImportPipelineSelectionItem*>(m_list->selectedItem());
    // The cast gives null when no row is selected or the row is of another kind; the last stored
    // name and the state of Next then stay as they were.
    if (!row)
        return;
    m_selected = row->getPipelineName();
    emit setNextButtonEnabled(true);
}

} // namespace oxel_gui
