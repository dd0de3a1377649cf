/*
 * Checks the form of a pipeline name against one shared pattern, looks for the name in the stored
 * rows of the sessions, and words the messages a user gets.
 */
#include "pipeline/exchange/PipelineNames.h"

#include "storage/PipelineRows.h"
#include "storage/SessionRows.h"

#include <QRegularExpression>


const QString& pipelineNamePattern()
{
    static const QString pattern = QStringLiteral("[^*?<>|\"/\\\\:%&\\x00-\\x1F\\x7F]{1,50}");
    return pattern;
}

bool isValidPipelineName(const QString& name)
{
    // Anchoring makes the pattern cover the whole name, so 51 characters fail instead of matching
    // on their first 50.
    static const QRegularExpression whole(QRegularExpression::anchoredPattern(pipelineNamePattern()));
    return name != QLatin1String(".") && name != QLatin1String("..") && whole.match(name).hasMatch();
}

PipelineNameUse pipelineNameUse(const std::string& name, const std::string& sessionKey, const std::string& exceptKey)
{
    // A hit in the caller's own session outranks one elsewhere, whatever the order of the rows:
    // OtherSession replaces only Free, while ThisSession replaces either. The loops do not stop at
    // a hit, since each record is deleted as it is passed.
    PipelineNameUse use = PipelineNameUse::Free;
    std::vector<SessionRecord*> sessions = selectSessionsByColumn("id");
    for (SessionRecord* session : sessions) {
        std::vector<PipelineRecord*> rows = selectPipelinesBySession(session->id);
        for (PipelineRecord* row : rows) {
            if (row->name == name && row->key != exceptKey) {
                if (session->key == sessionKey)
                    use = PipelineNameUse::ThisSession;
                else if (use == PipelineNameUse::Free)
                    use = PipelineNameUse::OtherSession;
            }
            delete row;
        }
        delete session;
    }
    return use;
}

QString blanksDroppedText(const QString& kept)
{
    return QStringLiteral("Pipeline names hold no blanks: the name is \"%1\".").arg(kept);
}

QString pipelineNameUseText(PipelineNameUse use)
{
    switch (use) {
    case PipelineNameUse::ThisSession:
        return QStringLiteral("Pipeline with this name exists. Use another name.");
    case PipelineNameUse::OtherSession:
        return QStringLiteral("Pipeline with this name exists in another session. Use another name.");
    case PipelineNameUse::Free:
        break;
    }
    return QString();
}
