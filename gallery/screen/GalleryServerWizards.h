/*
 * Declares the holder of three wizards, of the pages inside them and of one retrieval job: getters
 * hand these out, while the build methods and the slots do the work. The pointers to them start as
 * null and the getters return them unchecked, so a caller has to be ready for null until a pointer
 * has been set. The types behind them are merely forward declared, so code that uses a page has to
 * include that page's own header.
 */
#pragma once
#include <QObject>

namespace oxel_gui {
class AuditImageRetrieval;
class AuditImagesStep;
class ImportAuditInspPointSelectStep;
class ImportAuditSelectStep;
class RemoteSessionImagesetStep;
class SetupDeployStep;
class wxGalleryFolder;
class wxVirtualWizard;
} // namespace oxel_gui

namespace oxel_train_gui {

class AuditImagesDownloadProgress;
class SynchData;
struct GalleryParts;

// The server wizards: a training-server imageset ("Remote Session"), an
// audit's images, and "Synchronize" of the folder menu.
class GalleryServerWizards : public QObject
{
    Q_OBJECT
public:
    GalleryServerWizards(GalleryParts& parts, QObject* parent);

    void buildRemoteSessionWizard();
    void buildAuditImportWizard();
    void buildSyncWizard();

    // The getters are const but return non-const pointers: a caller can change a page through
    // them, yet cannot swap the pointer kept here.
    oxel_gui::wxVirtualWizard* remoteWizard() const { return remoteSessionWizard; }
    oxel_gui::SetupDeployStep* remoteServerPage() const { return remoteServerStep; }
    oxel_gui::RemoteSessionImagesetStep* remoteImagesetPage() const { return remoteImagesetStep; }
    AuditImagesDownloadProgress* remoteProgressPage() const { return remoteProgressStep; }
    oxel_gui::wxVirtualWizard* auditWizard() const { return auditImportWizard; }
    oxel_gui::SetupDeployStep* auditServerPage() const { return auditServerStep; }
    oxel_gui::ImportAuditSelectStep* auditSelectPage() const { return auditSelectStep; }
    oxel_gui::ImportAuditInspPointSelectStep* auditPointsPage() const { return auditPointsStep; }
    oxel_gui::AuditImagesStep* auditDatesPage() const { return auditImagesStep; }
    AuditImagesDownloadProgress* auditProgressPage() const { return auditDownloadStep; }
    oxel_gui::AuditImageRetrieval* auditRetrieval() const { return auditRetrievalJob; }
    oxel_gui::wxVirtualWizard* synchronizationWizard() const { return syncWizard; }
    SynchData* synchronizationPage() const { return syncPage; }

public slots:
    void showRemoteSessionWizard();
    void slotImportOxelAudit();
    void startAuditImageRetrieval();
    // Uploads the tile's imageset.
    void slotSynchronizeFolder(oxel_gui::wxGalleryFolder* folder);

private:
    // A reference, not a copy: the GalleryParts object has to outlive this one, and a part
    // exchanged in it later is seen here at once.
    GalleryParts& p;
    // The class declares no destructor, so it has no code of its own that deletes what these raw
    // pointers point to; their lifetime has to be settled elsewhere, for instance by a Qt parent.
    oxel_gui::wxVirtualWizard* remoteSessionWizard = nullptr;
    oxel_gui::SetupDeployStep* remoteServerStep = nullptr;
    oxel_gui::RemoteSessionImagesetStep* remoteImagesetStep = nullptr;
    AuditImagesDownloadProgress* remoteProgressStep = nullptr;
    oxel_gui::wxVirtualWizard* auditImportWizard = nullptr;
    oxel_gui::SetupDeployStep* auditServerStep = nullptr;
    oxel_gui::ImportAuditSelectStep* auditSelectStep = nullptr;
    oxel_gui::ImportAuditInspPointSelectStep* auditPointsStep = nullptr;
    oxel_gui::AuditImagesStep* auditImagesStep = nullptr;
    AuditImagesDownloadProgress* auditDownloadStep = nullptr;
    oxel_gui::AuditImageRetrieval* auditRetrievalJob = nullptr;
    bool auditDisputedOnly = false;
    oxel_gui::wxVirtualWizard* syncWizard = nullptr;
    SynchData* syncPage = nullptr;
};

} // namespace oxel_train_gui
