#pragma once
#include "server/DtoRuntime.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>
#include <string>

class Mbroker;

namespace oxel_gui {
class AuditResultDialog;
class AuditTestImageSelectionStep;
class wxVirtualWizard;
} // namespace oxel_gui

namespace oxel_train_gui {

struct AuditParts;

// The test audit: one image per data source uploaded to the file store and
// added to a run of the audit on the runtime; the run's end comes on the
// runtime's results queue, then its result is fetched and shown.
class AuditTestRun : public QObject
{
    Q_OBJECT
public:
    AuditTestRun(const AuditParts& parts, QObject* parent);
    ~AuditTestRun() override;

    // Connects the client's replies.
    void connectParts();

    // The file store's folder of the test images.
    static QString testImageFolder();

    oxel_gui::wxVirtualWizard* testAuditWizard() const { return m_testWizard; }
    oxel_gui::AuditTestImageSelectionStep* testImagePage() const { return m_testImagePage; }
    oxel_gui::wxVirtualWizard* resultWizard() const { return m_resultWizard; }
    oxel_gui::AuditResultDialog* resultPage() const { return m_resultPage; }
    Mbroker* resultsBroker() const { return m_resultsBroker.get(); }
    int pendingAddImages() const { return int(m_addImageBodies.size()); }
    int addImagesTotal() const { return m_addImagesTotal; }
    // The runtime's results queue ("oxel_audit.results"); a test broker
    // shared by several runtimes names its own. Takes effect on the next
    // consumer, which it makes at once.
    void setResultsQueue(const std::string& name);
    // How long a started audit may go without its end message (120000 ms).
    void setResultWaitMs(int ms) { m_resultWaitMs = ms; }

    // The current test image is on the file store.
    void onTestImageUploaded();
    // Drops the run: a late reply or timer of it does nothing.
    void resetTestRun();

public slots:
    void slotTestAudit();
    void slotAuditTaskFinishedMessage(const std::string& message);

private:
    void startResultsConsumer();
    void stopResultsConsumer();
    void initTestAudit();
    void onInitAuditCompleted();
    void onStartAuditCompleted(int id);
    void uploadNextTestImage();
    void addTestImagesToAudit();
    void sendNextAddImage();
    void onAddImageCompleted();
    void onAuditLastResult(const Http::DtoAuditResult& result);
    void endTestRun(const QString& text);

    const AuditParts& m_parts;
    oxel_gui::wxVirtualWizard* m_testWizard = nullptr;
    oxel_gui::AuditTestImageSelectionStep* m_testImagePage = nullptr;
    oxel_gui::wxVirtualWizard* m_resultWizard = nullptr;
    oxel_gui::AuditResultDialog* m_resultPage = nullptr;
    std::shared_ptr<Mbroker> m_resultsBroker;
    std::string m_resultsQueue = "oxel_audit.results";
    int m_auditId = -1;
    // Each test image is uploaded under a name of its own; its add_image
    // names that upload. Pairs of data source and local path, in order.
    QList<QPair<std::string, QString>> m_testImages;
    QList<QPair<std::string, QString>> m_uploadedTestImages; // data source, remote name
    QString m_uploadingName;
    int m_testImagesTotal = 0;
    int m_testImagesUploaded = 0;
    QList<QByteArray> m_addImageBodies;
    int m_addImagesTotal = 0;
    int m_addImagesDone = 0;
    bool m_awaitingResult = false; // consuming: the end message of m_auditId
    bool m_fetchingResult = false;
    int m_resultFetches = 0;
    int m_resultWaitMs = 120000;
    quint64 m_runGeneration = 0; // a time-out of an earlier run does nothing
    QString m_resultMessage;
};

} // namespace oxel_train_gui
