/*
 * Opens the first image of a source or generated imageset on the annotation tab, downloading the
 * imageset first when it is not stored locally. The wanted key waits in m_pendingImagesetKey while
 * the server's list is fetched, and the list reply carries on from there. viewSourceData can
 * finish at once from local rows, while checkGeneratedDataset always goes through the list,
 * because it has only the dataset's name to go by. connectParts must run before either of them, or
 * the list reply does not reach this object.
 */
#include "genai/GenAISourceData.h"

#include "core/LoginState.h"
#include "datasets/formats/ActiveSession.h"
#include "genai/GenAIParts.h"
#include "genai/GenAIWizards.h"
#include "genai/GenerateWizardPages.h"
#include "server/HttpClient.h"
#include "server/RemoteLists.h"
#include "session_exchange/ImagesetDownloadWizard.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/SessionRows.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace oxel_train_gui {

// The parts are held by reference, so they must outlive this object. Their host and notices are
// used right here and must already be set; the client and the wizards are first read later.
GenAISourceData::GenAISourceData(const GenAIParts& parts, QObject* parent) : QObject(parent), m_parts(parts)
{
    m_downloadWizard = new oxel_gui::ImagesetDownloadWizard(m_parts.host);
    GenAINotices* notices = m_parts.notices;
    forwardPageNotifications(notices, m_downloadWizard);
    connect(m_downloadWizard, &oxel_gui::ImagesetDownloadWizard::signalDisplayNotificationWithPercentage, notices,
            &GenAINotices::signalDisplayNotificationWithPercentage);
    connect(m_downloadWizard, &oxel_gui::ImagesetDownloadWizard::signalHideNotification, notices,
            &GenAINotices::signalHideNotification);
}

void GenAISourceData::connectParts()
{
    connect(m_parts.client, &Http::HttpConnectionManager::SignalGetImagesetsCompleted, this,
            &GenAISourceData::slotGetImagesetsCompleted);
}

// The first image by one row: a source imageset may hold many thousands.
int GenAISourceData::firstImageIdOf(const std::string& imagesetKey)
{
    // Both lookups return rows the caller must free, hence the unique_ptrs. An unknown key and an
    // imageset without images both end as 0.
    std::unique_ptr<ImagesetRecord> imageset(selectImagesetByKey(imagesetKey));
    std::unique_ptr<ImageRecord> first(imageset ? selectFirstImageOfImageset(imageset->id) : nullptr);
    return first ? first->id : 0;
}

void GenAISourceData::openFirstImageOf(const std::string& imagesetKey)
{
    const int first = firstImageIdOf(imagesetKey);
    if (first <= 0)
        return;
    // Dropped before the tab changes, so a list arriving later does not start a download for an
    // imageset that is already open.
    m_pendingImagesetKey.clear();
    emit m_parts.notices->signalGoToAnnotateTabImage(first, false);
}

void GenAISourceData::viewSourceData(const std::string& sourceImagesetKey)
{
    // Stored before the empty check on purpose of order: an empty key thereby also cancels an
    // earlier wait.
    m_pendingImagesetKey = QString::fromStdString(sourceImagesetKey);
    if (sourceImagesetKey.empty())
        return;
    std::unique_ptr<ImagesetRecord> local(selectImagesetByKey(sourceImagesetKey));
    if (!local) {
        // The window stays locked past this return; slotGetImagesetsCompleted unlocks it once the
        // list has been handled.
        m_parts.notices->lock(true);
        m_parts.notices->notify(QStringLiteral("Downloading the source imageset from the server."), true, -1);
        m_parts.client->SetMainServerUrl();
        m_parts.client->SendRequest(Http::RequestType::GetImagesets, QByteArray(),
                                    QByteArray::fromStdString(LoginState.token));
        return;
    }
    m_pendingImagesetKey.clear();
    std::unique_ptr<ImageRecord> firstImage(selectFirstImageOfImageset(local->id));
    if (!firstImage) {
        m_parts.notices->notify(QStringLiteral("No images found in the imageset. Try syncing it in the gallery"), false,
                                2000);
        return;
    }
    const int first = firstImage->id;
    const ActiveSession session = activeSession();
    // With no active session, or no row for the imageset's session, there is nothing to compare
    // and the call ends without a notice.
    if (session.key.empty())
        return;
    std::unique_ptr<SessionRecord> owner(selectSessionById(local->session_id));
    if (!owner)
        return;
    // The image is opened only inside its own session; for another one the user is told that
    // session's name instead.
    if (owner->key == session.key)
        emit m_parts.notices->signalGoToAnnotateTabImage(first, false);
    else
        m_parts.notices->notify(QStringLiteral("Source imageset is in another session (") +
                                    QString::fromStdString(owner->name) + QStringLiteral(")"),
                                false, 2000);
}

void GenAISourceData::checkGeneratedDataset()
{
    // A marker rather than a key: the list slot swaps it for the key of the dataset named in the
    // wizard.
    m_pendingImagesetKey = QStringLiteral("tobefilled");
    m_parts.notices->notify(QStringLiteral("Getting the imageset..."), true, -1);
    m_parts.notices->lock(true);
    // Lets the pending events run, so that the notice and the lock can take effect before the
    // request goes out.
    QCoreApplication::processEvents();
    m_parts.client->SetMainServerUrl();
    m_parts.client->SendRequest(Http::RequestType::GetImagesets, QByteArray(),
                                QByteArray::fromStdString(LoginState.token));
}

void GenAISourceData::slotGetImagesetsCompleted(const std::vector<Http::DtoImageset>& imagesets)
{
    // Sorted on a copy, as the argument is const. Case is ignored, so "beta", "Alpha" becomes
    // "Alpha", "beta", and equal names keep the server's order. The sorted list is published even
    // when no imageset is waiting.
    std::vector<Http::DtoImageset> sorted = imagesets;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Http::DtoImageset& a, const Http::DtoImageset& b) {
        return QString::fromStdString(a.name).compare(QString::fromStdString(b.name), Qt::CaseInsensitive) < 0;
    });
    remoteImagesets = sorted;
    if (m_pendingImagesetKey.isEmpty())
        return;
    std::string resolved;
    if (m_pendingImagesetKey == QLatin1String("tobefilled")) {
        // The loop runs to the end, so among several datasets with this exact name the one the
        // server listed last is taken.
        const std::string wanted = m_parts.wizards->datasetNamePage()->datasetName().toStdString();
        for (const Http::DtoImageset& imageset : remoteImagesets)
            if (imageset.name == wanted)
                resolved = imageset.key;
    }
    if (resolved.empty()) {
        for (const Http::DtoImageset& imageset : remoteImagesets)
            if (imageset.key == m_pendingImagesetKey.toStdString())
                resolved = imageset.key;
    }
    // One attempt per request: a key that did not resolve must not come back
    // with every later library load.
    m_pendingImagesetKey.clear();
    if (resolved.empty()) {
        m_parts.notices->notify(QStringLiteral("Source imageset cannot be found in the server"), false, 2000);
        m_parts.notices->lock(false);
        return;
    }
    QTimer::singleShot(2000, this, [this] {
        m_parts.notices->notify(QStringLiteral("Downloading the source imageset from the server."), true, 1000);
    });
    m_parts.notices->lock(true);
    // Either way the call returns only when the outcome is known. The image is then looked up in
    // the local store again, which is where the download puts the imageset.
    const bool downloaded = downloadRunner ? downloadRunner(resolved) : m_downloadWizard->download(resolved);
    m_parts.notices->lock(false);
    if (downloaded)
        openFirstImageOf(resolved);
}

} // namespace oxel_train_gui
