#pragma once
#include "server/DtoRuntime.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {
class AuditSettings;
class wxVirtualWizard;
} // namespace oxel_gui

namespace oxel_train_gui {

struct AuditParts;

// "OxelAudit Settings": the runtime's address and the disk guard's settings,
// read from the disk guard, edited in the settings wizard and saved (the
// address to the settings file, the rest to the disk guard, which is stopped
// and started again as its box says).
class AuditServerSettings : public QObject
{
    Q_OBJECT
public:
    AuditServerSettings(const AuditParts& parts, QObject* parent);
    ~AuditServerSettings() override;

    oxel_gui::wxVirtualWizard* settingsWizard() const { return m_settingsWizard; }
    oxel_gui::AuditSettings* settingsPage() const { return m_settingsPage; }

    // The disk guard's refusal of a save, shown once the list has come.
    void showSettingsRefusal();
    // The list after a refused save failed too: both are told, and true
    // answered. False when no refusal waits.
    bool showRefusalAfter(const QString& listError);

public slots:
    void slotSetIP();

private:
    void onDiskGuardStatus(const Http::DtoDiskGuardStatus& status);
    void onDiskGuardError(const std::string& message);
    void runSettingsWizard();
    void saveAuditServerSettings();
    void onDiskGuardConfigUpdated();
    void onDiskGuardStopped();
    void refreshPipelinesAndAudits();

    const AuditParts& m_parts;
    std::unique_ptr<Http::HttpConnectionManager> m_diskGuardHttp;
    oxel_gui::wxVirtualWizard* m_settingsWizard = nullptr;
    oxel_gui::AuditSettings* m_settingsPage = nullptr;
    bool m_settingsFinished = false;
    bool m_restartDiskGuard = false;
    // A saved address waits for the disk guard's replies (97, 98, 99).
    bool m_settingsSaving = false;
    // Which of them is awaited: a refusal says what was saved and what failed.
    enum class SaveStep { Config, Stop, Start };
    SaveStep m_saveStep = SaveStep::Config;
    QString m_settingsRefusal;
    QString m_settingsRefusalDetail;
};

} // namespace oxel_train_gui
