/*
 * Sets up a runtime that already holds three audits, so a test that opens the screen finds them on
 * its first fetch. SetUp lets the base fixture prepare first, then stores the audits. Afterwards a
 * test reads sent request bodies through branchesOf and finds a displayed rule table through
 * widget.
 */
#pragma once
#include "tests/audit/AuditTestSupport.h"

#include "audit/AuditModals.h"
#include "audit/AuditRules.h"
#include "audit/AuditTestPages.h"
#include "audit/AuditWizardPages.h"
#include "audit/dialogAuditHistoryClear.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxTextBox.h"
#include "widgets/wxToggleButton.h"
#include "widgets/wxToolTip.h"
#include "widgets/wxVirtualWizard.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>

// The branches of an audit body's pipeline.
inline QJsonArray branchesOf(const QJsonObject& audit, int point, int pipeline)
{
    // Both indexes must exist, because QJsonArray's operator[] expects a valid position; check the
    // array sizes first when they are in doubt.
    return audit["inspection_points"].toArray()[point].toObject()["pipelines"].toArray()[pipeline].toObject()["branches"]
        .toArray();
}

// The screen against a runtime that holds three audits: Line1, Line2 (a
// camera audit) and Old (no rules, out of date).
class AuditScreen : public AuditScreenFixture
{
protected:
    void SetUp() override
    {
        AuditScreenFixture::SetUp();
        // Line1: cam_a runs inspect and measure, cam_b runs inspect.
        fake->putAudit(storedAudit(
            "Line1", "file_monitor",
            {{"cam_a",
              {{"inspect", {{"Good", {okRule("Ok", "=", 1)}, "|"}, {"Rest", {okRule("Ng", ">", 2)}}}},
               {"measure", {{"Size", {okRule("Big", "<", 3, "|")}}}}}},
             {"cam_b", {{"inspect", {{"Good", {okRule("Ok", "=", 4)}}}}}}}));
        fake->putAudit(storedAudit("Line2", "camera", {{"cam_1_1", {{"inspect", {{"Good", {okRule("Ok", "=", 1)}}}}}}}));
        fake->putAudit(storedAudit("Old", "file_monitor", {{"src", {{"inspect", {}}}}}));
    }

    // Matches all three names exactly, letter case included, among the rule tables the detail part
    // holds at the moment. Gives null when none matches, so check the result before using it.
    oxel_train_gui::AuditRulesTableWidget* widget(const QString& pipeline, const QString& source, const QString& branch) const
    {
        for (oxel_train_gui::AuditRulesTableWidget* w : detail().ruleWidgets())
            if (w->pipelineName() == pipeline && w->sourceName() == source && w->branchName() == branch)
                return w;
        return nullptr;
    }
};
