/*
 * Fills a searchable list with the server's models and turns the user's action on a row into
 * shared wizard values, a deletion on the server or a download. Requests leave through one HTTP
 * client and come back as signals, so a slot starts an action and a reply handler finishes it.
 * m_busy admits one deletion or download at a time. A download has two stages: the server exports
 * the model, then the transfer object fetches the archive once it is connected. Showing the page
 * reloads the list, so code that holds a row across a dialog or a reply has to guard the pointer.
 */
#include "models/PredictionWizardStepOne.h"

#include "core/Fonts.h"
#include "core/LoginState.h"
#include "models/ModelArchiveTransfer.h"
#include "models/ModelDialogs.h"
#include "models/PredictionContext.h"
#include "models/PredictionSelectionItems.h"
#include "server/HttpClient.h"
#include "server/RemoteLists.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxWidgetList.h"
#include "widgets/PlainToolTip.h"

#include <QCoreApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <iostream>

namespace oxel_gui {

namespace {

// Sort key that ignores case: by raw bytes "Beta" (B is 66) would come before "alpha" (a is 97),
// while lowered it comes after. The lambda takes unsigned char because std::tolower is undefined
// for negative values, which bytes of UTF-8 text can be where char is signed.
std::string lowerBytes(const std::string& text)
{
    std::string out = text;
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

const QString kRowToolTipStyle = QStringLiteral(
    "QToolTip{ background-color: #22252A; color: #E0E0E0; border: 1px solid #393C36; border-radius: 5px; "
    "padding: 5px; font-size: 14px;}");

} // namespace

PredictionWizardStepOne::PredictionWizardStepOne(QWidget* parent) : QWidget(parent)
{
    setFixedSize(570, 450);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addSpacing(20);

    m_searchBox = new wxSearchBox(this, QSize(20, 20));
    m_searchBox->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 12));
    m_searchBox->setMinimumSize(550, 48);
    m_searchBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_searchBox->setTextMargins(20, 0, 0, 0);
    layout->addWidget(m_searchBox);
    layout->addSpacing(2);

    m_scroll = new QScrollArea(this);
    // The list follows the width of the viewport, which is why the horizontal scroll bar can be
    // switched off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_list = new wxWidgetList(m_scroll);
    m_scroll->setWidget(m_list);
    layout->addWidget(m_scroll);
    layout->addSpacing(9);

    connect(m_searchBox, &QLineEdit::textChanged, this, &PredictionWizardStepOne::filterImagesByName);
    // After the event or reply that caused the selection has been handled.
    connect(m_list, &wxWidgetList::selected, this, &PredictionWizardStepOne::onSelected, Qt::QueuedConnection);
    connect(m_list, &wxWidgetList::signalItemRightClicked, this, &PredictionWizardStepOne::showContextMenu);

    m_client = new Http::HttpConnectionManager();
    // Parenting the client to the page ties its lifetime to the page, so no explicit delete is
    // needed.
    m_client->setParent(this);
    m_client->SetMainServerUrl();
    connect(m_client, &Http::HttpConnectionManager::SignalGetModelsWithParamsCompleted, this,
            &PredictionWizardStepOne::slotGetModelsWithParamsCompleted);
    connect(m_client, &Http::HttpConnectionManager::SignalDeleteModelByKey, this,
            &PredictionWizardStepOne::onDeleteReply);
    // One error signal serves all requests of this client, so the handler cannot tell which of
    // them failed and has to reset everything that might be pending.
    connect(m_client, &Http::HttpConnectionManager::SignalErrorOccured, this,
            &PredictionWizardStepOne::onHttpError);
    connect(m_client, &Http::HttpConnectionManager::SignalExportModelCompleted, this,
            &PredictionWizardStepOne::onExportReply);

    m_transfer = new ModelArchiveTransfer(this);
    // Pumping the event loop lets the progress display repaint during the transfer. It also
    // delivers other events in the middle of it, which is why the list is disabled and m_busy is
    // set before a transfer starts.
    connect(m_transfer, &ModelArchiveTransfer::progressReport, this, [this](float fraction) {
        emit signalDisplayNotificationWithPercentage(QStringLiteral("Downloading Model"), QString(), fraction, 2);
        QCoreApplication::processEvents();
    });
    connect(m_transfer, &ModelArchiveTransfer::downloadCompleted, this, &PredictionWizardStepOne::onDownloaded);
    connect(m_transfer, &ModelArchiveTransfer::downloadFailed, this, &PredictionWizardStepOne::onDownloadFailed);
    connect(m_transfer, &ModelArchiveTransfer::noConnection, this, [this] {
        emit lockParentWidget(false);
        emit signalDisplayNotification(kNoSftpConnectionText, false, 3000);
        endBusy();
    });
    // Connected when a model is downloaded, not before anyone asks for one.
}

PredictionWizardStepOne::~PredictionWizardStepOne() = default;

// Includes rows the search has hidden; list entries of another type are skipped by the cast.
std::vector<PredictionModelSelectionItem*> PredictionWizardStepOne::rows() const
{
    std::vector<PredictionModelSelectionItem*> out;
    for (wxWidgetListItem* item : m_list->items())
        if (auto* row = qobject_cast<PredictionModelSelectionItem*>(item))
            out.push_back(row);
    return out;
}

QString PredictionWizardStepOne::rowToolTip(const Http::DtoModelWithParams& model)
{
    QString tip = QStringLiteral("Name: ") + QString::fromStdString(model.name) + QStringLiteral("\nResX: ") +
                  QString::number(model.res_x) + QStringLiteral(" - ResY: ") + QString::number(model.res_y) +
                  QStringLiteral("\nArchitecture: ") + QString::fromStdString(model.model_arch);
    // The tiling line is left out for classification models. A detection model with tile_use set
    // ends in "Tiling: ON".
    if (model.model_type != "classification")
        tip += QStringLiteral("\nTiling: ") + (model.tile_use ? QStringLiteral("ON") : QStringLiteral("OFF"));
    return tip;
}

void PredictionWizardStepOne::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Takes the keyboard focus so that key presses arrive at keyPressEvent of this page.
    setFocus();
    // The wizard stays disabled until the request is answered: slotGetModelsWithParamsCompleted
    // enables it again on success and onHttpError on failure. A new way out of the request must do
    // the same.
    emit signalDisableWizard(true);
    emit signalDisplayNotification(QStringLiteral("Loading Models"), true, 3000);
    m_client->SetMainServerUrl();
    m_client->SendRequest(Http::RequestType::GetModelsWithParams, QByteArray(),
                          QByteArray::fromStdString(LoginState.token));
}

// QWidget's default handler ignores the event, so Enter travels on to the parent widget. Other
// keys are accepted here and stop, so Escape, for example, does not reach an enclosing dialog.
void PredictionWizardStepOne::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        qDebug() << "Enter key pressed in PredictionWizardStepOne!";
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PredictionWizardStepOne::slotGetModelsWithParamsCompleted(std::vector<Http::DtoModelWithParams> models)
{
    m_list->clear();
    // A pending deletion refers to a row of the old list, so it is dropped together with those
    // rows.
    m_pendingDelete = nullptr;
    // Sorted before anything is distributed, so the remoteModels lists and the visible rows share
    // the same order.
    std::sort(models.begin(), models.end(), [](const Http::DtoModelWithParams& a, const Http::DtoModelWithParams& b) {
        return lowerBytes(a.name) < lowerBytes(b.name);
    });

    remoteModels.classification.clear();
    remoteModels.detection.clear();
    remoteModels.semseg.clear();
    remoteModels.anomaly_detection.clear();
    // ofType gives null for a type it has no list for. Such a model is missing from remoteModels
    // but can still get a row below.
    for (const auto& model : models)
        if (auto* list = remoteModels.ofType(model.model_type))
            list->push_back(model);
    std::cout << "REMOTE MODELS (CLASSIFICATION) : " << remoteModels.classification.size() << std::endl;
    std::cout << "REMOTE MODELS (DETECTION) : " << remoteModels.detection.size() << std::endl;
    std::cout << "REMOTE MODELS (SEMSEG) : " << remoteModels.semseg.size() << std::endl;
    std::cout << "REMOTE MODELS (ANOMALY) : " << remoteModels.anomaly_detection.size() << std::endl;

    const std::string fineTuningType = modelTypeOfTrainingType(trainingTypeName);
    for (const auto& model : models) {
        // Only the rows are narrowed to the type being fine-tuned; remoteModels above keeps the
        // other types too. In prediction mode no model is skipped.
        if (fineTuningSelected && model.model_type != fineTuningType)
            continue;
        auto* row = new PredictionModelSelectionItem(model.key, model.name, model.model_type, model.model_arch,
                                                     model.res_x, model.res_y, model.date, model.tile_use,
                                                     model.state_names, model.is_retrainable, m_list);
        row->setToolTip(oxel_gui::plainToolTip(rowToolTip(model)));
        row->setStyleSheet(kRowToolTipStyle);
        m_list->addItem(row);
        connect(row, &PredictionModelSelectionItem::deleteItem, this, &PredictionWizardStepOne::deleteItem);
        connect(row, &PredictionModelSelectionItem::downloadModel, this, &PredictionWizardStepOne::downloadModel);
    }
    // A lone model is selected for the user. As onSelected is connected through the queue, it runs
    // after this slot has returned.
    if (m_list->items().size() == 1)
        m_list->selectItem(m_list->items().first());
    // The rows are new and know nothing of a search text left from an earlier visit, so the filter
    // is applied again.
    if (!m_searchBox->text().isEmpty())
        filterImagesByName(m_searchBox->text());
    emit signalDisableWizard(false);
    emit signalHideNotification();
    // Preliminary for an automatic selection: the queued onSelected runs later and switches the
    // button off if the model cannot be fine-tuned.
    emit setNextButtonEnabled(m_list->hasSelection());
}

// Runs from the event queue, so it reads the list's current selection instead of relying on the
// one that raised the signal; that may be gone by now, hence the null check. Depending on
// fineTuningSelected it fills either the prediction values or the base model values, and leaves
// the other set untouched.
void PredictionWizardStepOne::onSelected()
{
    auto* row = qobject_cast<PredictionModelSelectionItem*>(m_list->selectedItem());
    if (!row)
        return;
    if (!fineTuningSelected) {
        predictionModelKey = row->key();
        predictionName = row->name();
        predictionModelType = row->modelType();
        predictionModelArch = row->modelArch();
        predictionModelResolution = {row->resX(), row->resY()};
        predictionModelTiling = row->tileUse();
        emit setNextButtonEnabled(true);
        return;
    }
    baseModelKey = row->key();
    baseModelArch = row->modelArch();
    baseModelName = row->name();
    baseModelType = row->modelType();
    baseModelResolution = {row->resX(), row->resY()};
    baseModelStateNames = row->stateNames();
    baseModelTiling = row->tileUse();
    // The training takes over the architecture of its base model.
    trainingModelArch = row->modelArch();
    // The row stays selected, and the disabled Next button is what stops the user from continuing
    // with it.
    if (!row->isRetrainable()) {
        emit signalDisplayNotification(QStringLiteral("This model does not support fine-tuning (below version 4.0.0)"),
                                       false, 2000);
        emit setNextButtonEnabled(false);
        return;
    }
    emit setNextButtonEnabled(true);
}

// Only toggles visibility. The selection is left alone, so a selected row can be hidden by the
// search and still count as chosen.
void PredictionWizardStepOne::filterImagesByName(QString text)
{
    for (wxWidgetListItem* item : m_list->items())
        if (auto* row = qobject_cast<PredictionModelSelectionItem*>(item))
            row->setVisible(oxel_gui::wxSearchBox::matches(QString::fromStdString(row->name()), text));
}

void PredictionWizardStepOne::showContextMenu(wxWidgetListItem*, QPoint) {}

// sender() is set only while a slot runs in response to a signal. Calling deleteItem or
// downloadModel directly therefore yields null here, and both return without doing anything. Going
// by the sending object and not by the name in the signal keeps models with equal names apart.
PredictionModelSelectionItem* PredictionWizardStepOne::senderRow() const
{
    return qobject_cast<PredictionModelSelectionItem*>(sender());
}

// First half of a deletion: confirm, remember the row, send the request. onDeleteReply or
// onHttpError does the rest.
void PredictionWizardStepOne::deleteItem(std::string)
{
    PredictionModelSelectionItem* row = senderRow();
    if (m_busy || !row)
        return;
    // Becomes null if the row is destroyed while the dialog is open, for instance by a reload of
    // the list. Without it the code after the dialog could use a dangling pointer.
    QPointer<PredictionModelSelectionItem> guard(row);
    wxFramelessDialog dialog(*IconRegistry::instance()->signDeletePixmap(), QStringLiteral("Delete Model"),
                             QStringLiteral("This will permanently delete the selected model"), this, true, true,
                             true, nullptr);
    dialog.setStyleSheet(QStringLiteral("QDialog{background-color: rgb(26,29,33);}"));
    dialog.setConfirmButtonText(QStringLiteral("Delete"));
    emit lockParentWidget(true);
    const int result = modelDialogs().runDialog(&dialog);
    // Only the result 1 counts as confirmation. The parent was locked before the dialog, so this
    // early exit has to unlock it.
    if (result != 1 || !guard) {
        emit lockParentWidget(false);
        return;
    }
    // The row goes when the server has deleted the model; an error keeps it.
    m_busy = true;
    // From here the parent stays locked and m_busy stays set until the server answers.
    m_pendingDelete = guard;
    m_client->SetMainServerUrl();
    m_client->SendRequest(Http::RequestType::DeleteModelByKey, QByteArray::fromStdString(row->key()),
                          QByteArray::fromStdString(LoginState.token));
}

void PredictionWizardStepOne::onDeleteReply()
{
    if (PredictionModelSelectionItem* row = m_pendingDelete.data()) {
        m_pendingDelete = nullptr;
        m_list->removeItem(row);
        // Destruction is left to the event loop, so events already on their way to the row do not
        // meet a deleted object.
        row->deleteLater();
        m_busy = false;
        emit setNextButtonEnabled(false);
        emit lockParentWidget(false);
    }
    emit signalDisplayNotification(QStringLiteral("Model is deleted"), false, 2000);
}

// First half of a download: choose a folder, check the name, lock the page and ask the server for
// an export. onExportReply starts the actual transfer.
void PredictionWizardStepOne::downloadModel(std::string)
{
    PredictionModelSelectionItem* row = senderRow();
    if (m_busy || !row)
        return;
    // Copied before the folder dialog opens, because the row may no longer exist when it closes.
    const std::string key = row->key();
    const std::string name = row->name();
    // The last folder is offered as the starting point. Cancelling stores an empty path, so the
    // next dialog starts without one.
    m_downloadFolder = modelDialogs().chooseFolder(this, QStringLiteral("Select a folder"), m_downloadFolder);
    if (m_downloadFolder.isEmpty())
        return;
    if (!isUsableModelName(QString::fromStdString(name))) {
        emit signalDisplayNotification(kUnusableModelNameText, false, 2000);
        return;
    }
    emit lockParentWidget(true);
    m_list->setEnabled(false);
    emit setNextButtonEnabled(false);
    // Set before processEvents below, so that a click delivered there finds the page busy and is
    // turned away.
    m_busy = true;
    m_downloadKey = key;
    m_downloadName = name;
    qDebug() << "downloadModel KEY: " << QString::fromStdString(key);
    emit signalDisplayNotification(QStringLiteral("Preparing the model..."), true, -1);
    QCoreApplication::processEvents();
    // Connecting is requested before the export, so both can proceed while the user waits;
    // onExportReply then brings the two together through whenConnected.
    m_transfer->reconnect();
    m_client->SetMainServerUrl();
    m_client->SendRequest(Http::RequestType::ExportModel, QByteArray::fromStdString(key),
                          QByteArray::fromStdString(LoginState.token));
}

void PredictionWizardStepOne::onExportReply()
{
    qDebug() << "SignalExportModelCompleted";
    // A deletion sets m_busy as well but leaves m_downloadName empty, so both are tested to be
    // sure a download is waiting for this reply.
    if (!m_busy || m_downloadName.empty())
        return;
    // The callback may run later, after endBusy has cleared the members, so it captures copies by
    // value.
    const QString name = QString::fromStdString(m_downloadName);
    const QString folder = m_downloadFolder;
    m_transfer->whenConnected([this, name, folder] { m_transfer->download(name, folder); });
}

void PredictionWizardStepOne::onDownloaded(const QString& savedPath, const QString& serverKey)
{
    qDebug() << "Model saved as" << savedPath;
    emit signalDisplayNotification(QStringLiteral("Model is downloaded"), false, 1000);
    endBusy();
    // The archive the server made for the export is no longer needed once it is saved locally. The
    // page is already released at this point, so the user does not wait for this cleanup.
    m_client->SetMainServerUrl();
    m_client->SendRequest(Http::RequestType::DeleteExportedModelZip, serverKey.toUtf8(),
                          QByteArray::fromStdString(LoginState.token));
}

void PredictionWizardStepOne::onDownloadFailed(const QString& message)
{
    endBusy();
    emit signalDisplayNotification(message, false, 2000);
}

// Common end for any failed request. A failed deletion forgets its row, which stays in the list; a
// failed download is released by endBusy; a failed model query needs the wizard enabled again.
// Resets that do not apply to the request are harmless repeats.
void PredictionWizardStepOne::onHttpError(const std::string& message)
{
    qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(message);
    emit signalDisplayNotification(QString::fromStdString(message), false, 2000);
    m_pendingDelete = nullptr;
    endBusy();
    emit signalDisableWizard(false);
}

// Shared exit of the download paths and of request errors. Clearing m_downloadName also makes
// onExportReply ignore an export reply that comes in late.
void PredictionWizardStepOne::endBusy()
{
    m_list->setEnabled(true);
    m_busy = false;
    m_downloadName.clear();
    m_downloadKey.clear();
    emit setNextButtonEnabled(m_list->hasSelection());
    emit lockParentWidget(false);
}

} // namespace oxel_gui
