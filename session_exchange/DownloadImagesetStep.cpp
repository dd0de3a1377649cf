/*
 * Puts the progress view on a fixed-size page and ties it to an ImagesetDownload made for a known
 * key. The view's button signals start or stop the download; the download's progress, failure and
 * notification signals go back to the view or out through the page's own signals. The key has to
 * be set before the start delay runs out, otherwise the automatic start does nothing.
 */
#include "session_exchange/DownloadImagesetStep.h"

#include "session_exchange/AuditImagesDownloadProgress.h"
#include "session_exchange/ImagesetDownload.h"
#include "widgets/wxButtons.h"

#include <QDebug>
#include <QTimer>
#include <QVBoxLayout>

namespace oxel_gui {

using oxel_train_gui::AuditImagesDownloadProgress;

DownloadImagesetStep::DownloadImagesetStep(QWidget* parent) : QWidget(parent)
{
    setFixedSize(570, 450);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The look and the buttons of the audit image download page.
    m_view = new AuditImagesDownloadProgress(this, false);
    layout->addWidget(m_view);
    m_download = new ImagesetDownload(this, ImagesetDownload::Variant::ByKey);

    // The lambda reads m_key when the signal arrives, so a key set after construction is the one
    // used.
    connect(m_view, &AuditImagesDownloadProgress::startGettingImages, this, [this] { m_download->start(m_key); });
    connect(m_view, &AuditImagesDownloadProgress::stopImagesetSynch, this, [this](bool stop) {
        if (stop)
            m_download->stop();
    });
    connect(m_view, &AuditImagesDownloadProgress::setCloseButtonDisabled, this,
            &DownloadImagesetStep::setCloseButtonDisabled);
    connect(m_view, &AuditImagesDownloadProgress::setNextButtonEnabled, this,
            &DownloadImagesetStep::setNextButtonEnabled);
    ImagesetDownload* d = m_download;
    connect(d, &ImagesetDownload::setProgressBarDownload, m_view, &AuditImagesDownloadProgress::setProgressBarDownload);
    connect(d, &ImagesetDownload::setProgressBarImageProcessing, m_view,
            &AuditImagesDownloadProgress::setProgressBarImageProcessing);
    connect(d, &ImagesetDownload::signalFileDownloadFiled, m_view, &AuditImagesDownloadProgress::fileDownloadFailed);
    connect(d, &ImagesetDownload::signalSwitchSyncButtonState, m_view, &AuditImagesDownloadProgress::switchButtonState);
    connect(d, &ImagesetDownload::setNextButtonEnabled, this, &DownloadImagesetStep::setNextButtonEnabled);
    connect(d, &ImagesetDownload::signalDisplayNotification, this, &DownloadImagesetStep::signalDisplayNotification);
    connect(d, &ImagesetDownload::signalDisplayNotificationWithPercentage, this,
            &DownloadImagesetStep::signalDisplayNotificationWithPercentage);
    connect(d, &ImagesetDownload::signalHideNotification, this, &DownloadImagesetStep::signalHideNotification);
    connect(d, &ImagesetDownload::downloadDone, this, [this] {
        m_view->startButton()->hide();
        m_view->stopButton()->hide();
        emit setCloseButtonDisabled(false);
        emit signalDownloadDone();
    });
    // Second connection on the failure signal: Qt calls slots in connection order, so the view has
    // handled the failure before the close button is released.
    connect(d, &ImagesetDownload::signalFileDownloadFiled, this, [this] { emit setCloseButtonDisabled(false); });
}

void DownloadImagesetStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    qDebug() << "void DownloadImagesetStep::showEvent(QShowEvent*)";
    m_download->recreateSftpClient();
    emit signalDisplayNotification(QStringLiteral("Starting the download..."), true, -1, QString());
    // With the step as context, the call is dropped if the page is destroyed during the pause. Key
    // and running state are checked when the timer fires, so a run started by hand in the meantime
    // is not started again.
    QTimer::singleShot(m_startDelayMs, this, [this] {
        emit signalHideNotification();
        if (!m_key.empty() && !m_download->isRunning())
            m_view->slotBtnSynchClicked();
    });
}

} // namespace oxel_gui
