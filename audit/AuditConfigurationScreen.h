#pragma once
#include "audit/AuditParts.h"
#include "shell/ScreenInterface.h"

namespace oxel_train_gui {

// The audits of one inspection runtime: the audit list, the detail view of
// one audit (its pipelines per data source and the OK criteria of every
// branch), creating, duplicating, deleting and saving audits, adding and
// removing pipelines, pipeline updates and clearing audit history, the
// runtime's settings, audit export and import, and the test audit.
//
// Every request the user starts locks the window until its last reply or its
// error; the runtime gets no login token. The screen lays its parts out and
// offers the main window its entry points; each part does its own work (see
// AuditParts.h for the list).
class AuditConfigurationScreen : public ShellScreen
{
    Q_OBJECT
public:
    explicit AuditConfigurationScreen(QWidget* parent = nullptr);
    ~AuditConfigurationScreen() override;

    // The parts.
    const AuditParts& parts() const { return m_parts; }

public slots:
    void activate(bool alreadyCurrent) override;
    void slotOnLogOut() override;
    void slotOnApplicationQuit() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AuditParts m_parts;
};

} // namespace oxel_train_gui
