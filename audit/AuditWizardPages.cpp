/*
 * Builds two wizard pages: one takes a new audit's name and image source, the other lists the
 * runtime's pipelines so that one can be picked or deleted. Each page owns an HTTP client, points
 * it at the audit server before a request and handles the reply in its own slots. The pages reach
 * the wizard through signals alone, which switch the Next button, lock the wizard and show
 * notices. A fetch locks the wizard, so its reply slot and its error slot both have to unlock it
 * again.
 */
#include "audit/AuditWizardPages.h"

#include "audit/AuditLook.h"
#include "audit/AuditModals.h"
#include "audit/AuditServer.h"
#include "core/Fonts.h"
#include "core/Log.h"
#include "server/HttpClient.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxImage.h"
#include "widgets/wxSelectablePushButton.h"
#include "widgets/wxTextBox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

// Written by onRowSelected() together with the page's own m_selected. It keeps the last picked
// name when the rows are rebuilt.
std::string selectedAuditPipelineName;

// Works on its own copy, so the caller's list keeps its order. The comparison goes by character
// code: "cam10_1" comes before "cam2_1", and capitals before small letters.
QStringList audit::sortedNames(QStringList names)
{
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a < b; });
    return names;
}

namespace oxel_gui {

namespace {

const char* kLabelSheet =
    "QLabel { font-family: 'Inter'; font-style: normal; font-weight: 500;font-size: 15px; line-height: 18px; color: "
    "#FFFFFF; border: none;}";

} // namespace

// ---------------------------------------------------------------- AddNewAudit

AddNewAudit::AddNewAudit(QWidget* parent) : QWidget(parent), m_client(std::make_unique<Http::HttpConnectionManager>())
{
    // The fonts are loaded first because the style sheets and interFont() calls below use the
    // Inter family.
    loadInterFonts();
    IconRegistry::instance();
    setFixedSize(600, 500);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(25, 25, 25, 0);
    layout->setSpacing(0);

    auto* nameLabel = new QLabel(QStringLiteral("Audit Name"), this);
    nameLabel->setStyleSheet(QLatin1String(kLabelSheet));
    m_nameBox = new wxTextBox(this, QString(), QStringLiteral("white"), QStringLiteral("#56585b"));
    m_nameBox->setStyleSheet(
        QStringLiteral("background-color:#222529; color:#ffffff; border: none; border-radius: 5px;padding:12px;"));
    m_nameBox->setFont(audit::interFont(10, 50));
    m_nameBox->setAlignment(Qt::AlignTop);
    m_nameBox->setFixedSize(530, 48);
    m_nameBox->setValidator(audit::makeNameValidator(m_nameBox));
    // textChanged also fires for text set by code, so the name check covers the box being cleared
    // or rewritten as well as typing.
    connect(m_nameBox, &QLineEdit::textChanged, this, &AddNewAudit::onNameChanged);

    auto* typeLabel = new QLabel(QStringLiteral("Acquisition Type"), this);
    typeLabel->setStyleSheet(QLatin1String(kLabelSheet));
    m_folderCard = new wxSelectablePushButton(QPixmap(QStringLiteral(":/LiveView/Assets/Icons/LiveView/ic_folder.svg")),
                                              QStringLiteral("Folder Monitor"),
                                              QStringLiteral("Monitors input_data folder for images"), this);
    m_cameraCard = new wxSelectablePushButton(QPixmap(QStringLiteral(":/LiveView/Assets/Icons/LiveView/ic_camera.svg")),
                                              QStringLiteral("Camera"), QStringLiteral("Uses cameras for images"), this);
    // Auto-exclusive buttons with the same parent act like radio buttons: checking one card
    // unchecks the other, with no button group needed.
    for (wxSelectablePushButton* card : {m_folderCard, m_cameraCard}) {
        card->setCheckable(true);
        card->setAutoExclusive(true);
    }
    m_folderCard->setChecked(true);
    connect(m_folderCard, &QPushButton::clicked, this, &AddNewAudit::onFolderMonitorClicked);
    connect(m_cameraCard, &QPushButton::clicked, this, &AddNewAudit::onCameraClicked);

    layout->addSpacing(10);
    layout->addWidget(nameLabel);
    layout->addSpacing(10);
    layout->addWidget(m_nameBox);
    layout->addSpacing(30);
    layout->addWidget(typeLabel);
    layout->addSpacing(10);
    layout->addWidget(m_folderCard);
    layout->addWidget(m_cameraCard);
    layout->addStretch();

    audit::pointAtAuditServer(*m_client);
    // Replies come back as signals, so onCameraClicked() returns before the cameras are known and
    // these two slots finish its work.
    connect(m_client.get(), &Http::HttpConnectionManager::SignalGetAuditAcquisitionsCompleted, this,
            &AddNewAudit::onAcquisitionsCompleted);
    connect(m_client.get(), &Http::HttpConnectionManager::SignalErrorOccured, this, &AddNewAudit::onError);
}

AddNewAudit::~AddNewAudit() = default;

void AddNewAudit::setAudits(std::vector<Http::DtoAuditConfigs> audits)
{
    // The names are only compared when the text changes, so the list has to be set before the user
    // types; a later list does not recheck a name already accepted.
    m_audits = std::move(audits);
}

void AddNewAudit::onNameChanged(const QString& text)
{
    if (text.contains(QLatin1Char(' '))) {
        QString squeezed = text;
        squeezed.remove(QLatin1Char(' '));
        m_nameBox->setText(squeezed); // runs this handler again
        return;
    }
    if (text.isEmpty()) {
        emit setNextButtonEnabled(false);
        return;
    }
    const std::string name = text.toStdString();
    // The match is exact and case-sensitive: with "Line1" in the list, "line1" is still free.
    const bool taken = std::any_of(m_audits.begin(), m_audits.end(),
                                   [&name](const Http::DtoAuditConfigs& a) { return a.name == name; });
    if (taken) {
        emit signalDisplayNotification(QStringLiteral("Audit with this name exists"), false, 1000, QString());
        emit setNextButtonEnabled(false);
        return;
    }
    // Only an accepted name gets here. After an empty or taken one the member still holds the last
    // accepted name, so it matches the box only while Next is enabled.
    m_auditName = text;
    emit setNextButtonEnabled(true);
}

void AddNewAudit::fallBackToFolderMonitor()
{
    // setChecked() does not emit clicked(), so onFolderMonitorClicked() does not run and the type
    // and camera list have to be reset here.
    m_folderCard->setChecked(true);
    m_acquisitionType = 0;
    m_cameras.clear();
    // The empty list is sent on purpose: a receiver would otherwise keep the cameras from an
    // earlier Camera click.
    emit signalSendCamList(m_cameras);
}

void AddNewAudit::onFolderMonitorClicked()
{
    m_acquisitionType = 0;
    m_cameras.clear();
    emit signalSendCamList(m_cameras);
}

void AddNewAudit::onCameraClicked()
{
    emit signalDisplayNotification(QStringLiteral("Fetching Audit Info..."), true, -1, QString());
    // Stays locked until onAcquisitionsCompleted() or onError() releases it, which keeps the user
    // from moving on without a camera list.
    emit signalDisableWizard(true);
    // Lets the notice be painted before the request goes out. Other waiting events can run here
    // too.
    QApplication::processEvents();
    audit::pointAtAuditServer(*m_client);
    // The runtime gets no login token.
    m_client->SendRequest(Http::RequestType::GetAuditAcquisitions);
    // onError() reads this to tell a failed camera fetch, which must return to the folder choice,
    // from an error during a folder audit.
    m_acquisitionType = 1;
}

void AddNewAudit::onAcquisitionsCompleted(const Http::DtoAuditAcquisitions& acquisitions)
{
    emit signalDisableWizard(false);
    emit signalHideNotification();
    // A second Camera click starts from the reply alone.
    QStringList cameras;
    // Each name gets the suffix before sorting: a reply of "b" and "a" is sent on as "a_1", "b_1".
    for (const std::string& name : acquisitions.acquisitions)
        cameras.append(QString::fromStdString(name) + QStringLiteral("_1"));
    m_cameras = audit::sortedNames(cameras);
    if (!acquisitions.acquisitions.empty()) {
        emit signalDisplayNotification(
            QStringLiteral("There are ") + QString::number(acquisitions.acquisitions.size()) +
                QStringLiteral(" cameras available"),
            false, 2000, QString());
        emit signalSendCamList(m_cameras);
        return;
    }
    emit signalDisplayNotification(QLatin1String(audit::kNoCamerasNotice), false, 2000, QString());
    // With no cameras a camera audit could not run, so the page goes back to the folder card and
    // sends an empty list in place of this one.
    fallBackToFolderMonitor();
}

void AddNewAudit::onError(const std::string& message)
{
    emit signalDisableWizard(false);
    emit signalDisplayNotification(audit::serverMessage(message), false, 2000, QString());
    // Without the runtime's cameras the audit cannot be a camera audit.
    if (m_acquisitionType == 1)
        fallBackToFolderMonitor();
}

void AddNewAudit::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_nameBox->clear();
    // Called directly because clear() on a box that is already empty emits no textChanged, and
    // Next would then keep its old state.
    onNameChanged(QString());
    m_nameBox->setFocus();
    // A new run starts as a folder audit, whatever an earlier run chose.
    fallBackToFolderMonitor();
}

// ---------------------------------------------------------- pipeline rows

PipelineWizardPipelineSelectionItem::PipelineWizardPipelineSelectionItem(const QString& pipelineName,
                                                                         wxWidgetList* parent)
    : wxWidgetListItem(parent), m_name(pipelineName.toStdString())
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(24);
    layout->addWidget(new wxImage(this, *IconRegistry::instance()->pipelineEditorPixmap(), 42, 42));
    layout->addSpacing(9);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    m_label = audit::plainLabel(pipelineName, this);
    m_label->setProperty("color", "white");
    m_label->setFont(audit::interFont(11, 50));
    column->addStretch();
    column->addWidget(m_label);
    column->addStretch();
    layout->addLayout(column);
    // The stretch takes up the free width, which pushes the delete button to the right edge
    // whatever the length of the name.
    layout->addStretch();
    m_delete = new wxTextButton(this, QStringLiteral("Delete  "), Qt::AlignRight, QStringLiteral("rgb(79,160,216)"));
    m_delete->setFont(audit::interFont(9, 50));
    m_delete->setFixedSize(130, 25);
    layout->addWidget(m_delete);
    setFixedHeight(95);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The row only passes on its name; the page asks for confirmation, sends the request and
    // removes the row.
    connect(m_delete, &QPushButton::clicked, this, [this] { emit deletePipelineZip(m_name); });
}

// ---------------------------------------------------- PipelineWizardSelectStep

PipelineWizardSelectStep::PipelineWizardSelectStep(QWidget* parent)
    : QWidget(parent), m_client(std::make_unique<Http::HttpConnectionManager>())
{
    loadInterFonts();
    IconRegistry::instance();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(600, 450);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 0, 25, 0);

    m_emptyLabel = new QLabel(QStringLiteral("No pipeline available in OxelAudit.\nDeploy a pipeline from the "
                                             "pipeline screen first to proceed."),
                              this);
    m_emptyLabel->setProperty("color", "white");
    m_emptyLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_emptyLabel->setFont(audit::interFont(10, 50));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    // Starts hidden; setPipelines() and showEvent() show it when there are no rows.
    m_emptyLabel->hide();

    m_scroll = new QScrollArea(this);
    // Lets the scroll area size the list to its viewport, so the rows fill the width and only
    // vertical scrolling is left.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_scroll->setMinimumSize(20, 20);
    m_scroll->setFixedWidth(570);
    m_list = new wxWidgetList(m_scroll);
    m_scroll->setWidget(m_list);

    layout->addWidget(m_emptyLabel);
    layout->addSpacing(2);
    layout->addWidget(m_scroll);
    layout->addSpacing(9);

    connect(m_list, &wxWidgetList::selected, this, &PipelineWizardSelectStep::onRowSelected);
    audit::pointAtAuditServer(*m_client);
    // The list is fetched again once the server confirms a deletion, so the rows end up showing
    // what the server holds rather than what was removed locally.
    connect(m_client.get(), &Http::HttpConnectionManager::SignalDeleteAuditPipelineZipCompleted, this, [this] {
        audit::pointAtAuditServer(*m_client);
        m_client->SendRequest(Http::RequestType::GetAvailableAuditPipelines);
    });
    connect(m_client.get(), &Http::HttpConnectionManager::SignalGetAvailableAuditPipelinesCompleted, this,
            &PipelineWizardSelectStep::onPipelinesReceived);
    connect(m_client.get(), &Http::HttpConnectionManager::SignalErrorOccured, this,
            &PipelineWizardSelectStep::onError);
    consoleLog("PipelineWizardSelectStep initialized", 0);
}

PipelineWizardSelectStep::~PipelineWizardSelectStep() = default;

void PipelineWizardSelectStep::setPipelines(const std::vector<std::string>& names)
{
    m_list->clear();
    for (const std::string& name : names) {
        auto* row = new PipelineWizardPipelineSelectionItem(QString::fromStdString(name), m_list);
        // Connected for each new row, since every refresh throws the old rows away together with
        // their connections.
        connect(row, &PipelineWizardPipelineSelectionItem::deletePipelineZip, this,
                &PipelineWizardSelectStep::onDeletePipelineZip);
        m_list->addItem(row);
    }
    m_emptyLabel->setVisible(names.empty());
    // A single pipeline leaves nothing to choose, so it is selected for the user. With none, or
    // with two or more, Next depends on whether the list reports a selection.
    if (m_list->items().size() == 1)
        m_list->selectItem(m_list->items().first());
    emit setNextButtonEnabled(m_list->hasSelection());
}

void PipelineWizardSelectStep::onRowSelected()
{
    // The cast gives null both for no selection and for an item of another type, so the last
    // picked name is left as it was.
    auto* row = qobject_cast<PipelineWizardPipelineSelectionItem*>(m_list->selectedItem());
    if (!row)
        return;
    m_selected = row->pipelineName();
    selectedAuditPipelineName = m_selected;
    emit setNextButtonEnabled(true);
}

void PipelineWizardSelectStep::onPipelinesReceived(const Http::DtoAuditPipelines& pipelines)
{
    // The rows are rebuilt before the wizard is unlocked, so the user cannot act on the old list
    // in between.
    setPipelines(pipelines.pipelines);
    emit setNextButtonEnabled(m_list->hasSelection());
    emit signalDisableWizard(false);
    emit signalHideNotification();
}

void PipelineWizardSelectStep::onError(const std::string& message)
{
    qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(message);
    emit signalDisplayNotification(audit::serverMessage(message), false, 2000, QString());
    // Next is switched off even if a row is still selected; picking a row or a later successful
    // fetch can enable it again.
    emit setNextButtonEnabled(false);
    emit signalDisableWizard(false);
}

void PipelineWizardSelectStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only a page that already has rows refreshes itself when shown; the first names have to come
    // through setPipelines().
    if (m_list->items().isEmpty()) {
        m_emptyLabel->show();
    } else {
        m_emptyLabel->hide();
        emit signalDisableWizard(true);
        emit signalDisplayNotification(QStringLiteral("Fetching Pipelines..."), true, -1, QString());
        audit::pointAtAuditServer(*m_client);
        m_client->SendRequest(Http::RequestType::GetAvailableAuditPipelines);
    }
    // Sets the button for the rows shown now; the reply to the fetch sets it again for the new
    // ones.
    emit setNextButtonEnabled(m_list->hasSelection());
}

// The name is taken by value, so it stays valid for the request below whatever happens to the row
// that sent it.
void PipelineWizardSelectStep::onDeletePipelineZip(std::string pipeline_name)
{
    PipelineWizardPipelineSelectionItem* target = nullptr;
    for (wxWidgetListItem* item : m_list->items()) {
        auto* row = qobject_cast<PipelineWizardPipelineSelectionItem*>(item);
        // The signal carries only a name, so the row is looked up again; the first match is the
        // one removed.
        if (row && row->pipelineName() == pipeline_name) {
            target = row;
            break;
        }
    }
    if (!target)
        return;
    IconRegistry* icons = IconRegistry::instance();
    wxFramelessDialog dialog(*icons->warningCirclePixmap(), QStringLiteral("Delete Pipeline"),
                             QStringLiteral("This will permanently delete the selected pipeline from the server"),
                             this, true, true, true, nullptr);
    dialog.setStyleSheet(QStringLiteral("QDialog{background-color: rgb(34,37,41);}"));
    dialog.setConfirmButtonText(QStringLiteral("Delete"));
    dialog.setIcon(*icons->signDeletePixmap());
    connect(&dialog, &wxLockingDialog::signalRequestLockScreen, this,
            &PipelineWizardSelectStep::signalRequestLockScreen);
    emit signalRequestLockScreen(true);
    // Waits for the user's answer. Anything but a confirmation leaves before the request, with the
    // row still in the list.
    if (audit::runDialog(&dialog) != QDialog::Accepted)
        return;
    emit signalDisplayNotification(QStringLiteral("Deleting Pipeline..."), true, -1, QString());
    QJsonObject body;
    body.insert("zip_name", QString::fromStdString(pipeline_name));
    audit::pointAtAuditServer(*m_client);
    m_client->SendRequest(Http::RequestType::RemoveAuditPipelineZip, QJsonDocument(body).toJson(QJsonDocument::Indented));
    // The row goes at once, without waiting for the reply. It must not be deleted directly: this
    // slot was called from the click of the row's own button, which is still being handled.
    // deleteLater() waits until control is back in the event loop.
    m_list->removeItem(target);
    target->deleteLater();
}
} // namespace oxel_gui
