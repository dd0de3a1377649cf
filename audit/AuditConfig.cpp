/*
 * Turns audits into the JSON body sent to the runtime and keeps the "_NULL" entries by which the
 * client marks a branch that is not judged. A branch editor's result enters a pipeline's map
 * through mergeBranchResult, which adds the marker when there are no rules; auditConfigJson later
 * walks points, pipelines and branches, and branchObject takes the marker off again. The functions
 * keep no state apart from the constant sign list, so callers may use them in any order.
 */
#include "audit/AuditConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace audit {

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

QJsonObject branchObject(const QString& key, const std::vector<AuditRule>& rules)
{
    QJsonObject branch;
    // Checked first, or the placeholder would go out as a real criterion. "Lid_NULL" with only the
    // placeholder becomes name "Lid" and result "Status_NULL", with no criteria key.
    if (isNullBranchEntry(key, rules)) {
        branch.insert("name", branchNameOfEntry(key, rules));
        branch.insert("result", "Status_NULL");
        return branch;
    }
    QJsonArray criteria;
    for (const AuditRule& rule : rules) {
        QJsonObject c;
        c.insert("combine_operator", qs(rule.combine_operator));
        c.insert("operator", qs(rule.operator_));
        c.insert("state", qs(rule.state));
        c.insert("value", rule.value);
        criteria.append(c);
    }
    // The branch-wide operator is read from the last rule. An empty list under an ordinary key
    // falls back to "&" and sends an empty criteria array with "Status_NULL".
    branch.insert("combine_operator", rules.empty() ? QStringLiteral("&") : qs(rules.back().branch_combine_operator));
    branch.insert("criteria", criteria);
    branch.insert("name", key);
    branch.insert("result", rules.empty() ? "Status_NULL" : "Status_OK");
    return branch;
}

} // namespace

AuditRule nullPlaceholderRule()
{
    AuditRule rule;
    rule.state = "NO_STATE";
    rule.operator_ = "=";
    rule.value = 0;
    return rule;
}

bool isNullPlaceholderRule(const AuditRule& rule)
{
    return rule.state == "NO_STATE" && rule.operator_ == "=" && rule.value == 0 && rule.combine_operator.empty() &&
           rule.branch_combine_operator.empty();
}

QString nullBranchKey(const QString& branchName)
{
    return branchName + QLatin1String(kNullSuffix);
}

bool isNullBranchEntry(const QString& key, const std::vector<AuditRule>& rules)
{
    const QLatin1String suffix(kNullSuffix);
    // The strict size test leaves a key that is only "_NULL" ordinary, so cutting the marker never
    // yields an empty name.
    return key.size() > suffix.size() && key.endsWith(suffix) && rules.size() == 1 &&
           isNullPlaceholderRule(rules.front());
}

QString branchNameOfEntry(const QString& key, const std::vector<AuditRule>& rules)
{
    if (!isNullBranchEntry(key, rules))
        return key;
    return key.left(key.size() - int(qstrlen(kNullSuffix)));
}

void mergeBranchResult(AuditBranchRules& into, const AuditPipelineConfig& result, const QString& branchName)
{
    if (result.branches.isEmpty()) {
        into.insert(nullBranchKey(branchName), {nullPlaceholderRule()});
        return;
    }
    for (auto it = result.branches.cbegin(); it != result.branches.cend(); ++it) {
        // A new key starts as an empty list here, so first and later results are appended alike:
        // two held rules plus one make three.
        std::vector<AuditRule>& held = into[it.key()];
        held.insert(held.end(), it.value().begin(), it.value().end());
    }
}

QByteArray auditConfigJson(const Http::DtoAuditConfigs& audit)
{
    QJsonArray points;
    for (const AuditInspectionPoint& point : audit.inspection_points) {
        QJsonArray pipelines;
        for (const AuditPipelineConfig& pipeline : point.pipelines) {
            QJsonArray branches;
            for (auto it = pipeline.branches.cbegin(); it != pipeline.branches.cend(); ++it)
                branches.append(branchObject(it.key(), it.value()));
            QJsonObject p;
            p.insert("branches", branches);
            p.insert("name", qs(pipeline.name));
            pipelines.append(p);
        }
        QJsonObject o;
        o.insert("name", qs(point.name));
        o.insert("pipelines", pipelines);
        points.append(o);
    }
    QJsonObject top;
    top.insert("acquisition_type", qs(audit.acquisition_type));
    top.insert("inspection_points", points);
    top.insert("name", qs(audit.name));
    top.insert("user_name", qs(audit.user_name));
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

int auditRuleCount(const Http::DtoAuditConfigs& audit)
{
    int count = 0;
    // Adds map entries, not criteria: two branches with three criteria each count 2. NULL entries
    // count too, so an audit with only unjudged branches is not out of date.
    for (const AuditInspectionPoint& point : audit.inspection_points)
        for (const AuditPipelineConfig& pipeline : point.pipelines)
            count += pipeline.branches.size();
    return count;
}

bool isAuditOutOfDate(const Http::DtoAuditConfigs& audit)
{
    return auditRuleCount(audit) == 0;
}

const QStringList& operatorSigns()
{
    static const QStringList signs = {QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<"),
                                      QString(QChar(0x2265)), QString(QChar(0x2264))};
    return signs;
}

int operatorIndex(const std::string& text)
{
    return operatorSigns().indexOf(QString::fromStdString(text));
}

// The pointer leads into the caller's vector and is valid only until that vector changes.
const Http::DtoAuditConfigs* findAudit(const std::vector<Http::DtoAuditConfigs>& audits, const std::string& name)
{
    for (const Http::DtoAuditConfigs& a : audits)
        if (a.name == name)
            return &a;
    return nullptr;
}

} // namespace audit
