#pragma once
#include "server/DtoRuntime.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// An audit as the client holds it is the record of the runtime's audit list.
// A pipeline's `branches` map holds its OK criteria per branch key, in key
// order; its `rules` list is a pipeline-level list that nothing fills.
using AuditInspectionPoint = Http::DtoAuditConfigInspectionPoint;
using AuditPipelineConfig = Http::DtoAuditConfigPipeline;
using AuditRule = Http::DtoAuditRule;
using AuditBranchRules = QMap<QString, std::vector<AuditRule>>;

namespace audit {

// The marker the client appends to a branch name for a branch that is not
// judged. The entry under such a key holds exactly the placeholder rule.
inline constexpr const char* kNullSuffix = "_NULL";

// State "NO_STATE", operator "=", value 0, both combine operators empty.
AuditRule nullPlaceholderRule();
bool isNullPlaceholderRule(const AuditRule& rule);

// branchName + "_NULL".
QString nullBranchKey(const QString& branchName);
// A NULL entry is one the client made: the key ends in "_NULL" and the list
// is the single placeholder rule. A branch that merely holds "_NULL" in its
// name (or at its end, with criteria of its own) is an ordinary branch.
bool isNullBranchEntry(const QString& key, const std::vector<AuditRule>& rules);
// The branch name a key stands for: a NULL entry loses its marker, every
// other key is the name itself.
QString branchNameOfEntry(const QString& key, const std::vector<AuditRule>& rules);

// Merges the result of one branch editor into a pipeline's map: rules are
// appended under their keys; a result without rules (a NULL branch) puts the
// placeholder under branchName + "_NULL", replacing what was there.
void mergeBranchResult(AuditBranchRules& into, const AuditPipelineConfig& result, const QString& branchName);

// The body of add_audit and update_audit: indented JSON, keys in ascending
// order, `last_modified`, views, results and pipeline-level rules left out.
QByteArray auditConfigJson(const Http::DtoAuditConfigs& audit);

// Branch entries over every pipeline of every inspection point.
int auditRuleCount(const Http::DtoAuditConfigs& audit);
// Written before rules per branch existed: not a single branch entry.
bool isAuditOutOfDate(const Http::DtoAuditConfigs& audit);

// The comparison signs in the order of the editor's list:
// "=", ">", "<", U+2265, U+2264.
const QStringList& operatorSigns();
// The index of the sign in that list, -1 for any other text.
int operatorIndex(const std::string& text);

// The first audit with exactly that name, or null.
const Http::DtoAuditConfigs* findAudit(const std::vector<Http::DtoAuditConfigs>& audits, const std::string& name);

} // namespace audit
