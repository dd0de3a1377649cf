/*
 * Works out addresses, file paths and pipeline names for moving pipelines between trainer and
 * runtime, with no transfer of its own. A name or answer that fails its check comes back as an
 * empty QString, so callers have to test for that before use. Export paths add a suffix to the
 * pipeline name, and importedPipelineName strips it again when such a zip returns. The exchange
 * settings are the one shared state.
 */
#include "pipeline/editor/screen/PipelineExchangeRules.h"

#include "core/SafePaths.h"
#include "pipeline/exchange/PipelineNames.h"
#include "storage/PipelineRows.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace oxel_train_gui {

PipelineExchangeTarget& pipelineExchangeTarget()
{
    // Built at the first call and shared from then on; the reference lets a caller change it for
    // all later readers.
    static PipelineExchangeTarget target;
    return target;
}

QString runtimeHostGateway()
{
    const QString value = qEnvironmentVariable(kRuntimeHostGatewayVariable).trimmed();
    return value.isEmpty() ? QString::fromLatin1(kDefaultRuntimeHostGateway) : value;
}

// With trainer and runtime both on "localhost" the gateway is the answer. With only the trainer on
// "localhost", that name would mean the runtime's own machine, so the user is asked. Any other
// trainer host passes unchanged.
RuntimeTrainerAddress runtimeTrainerAddress(const QString& trainerHost, const QString& runtimeHost,
                                            const QString& gateway)
{
    RuntimeTrainerAddress address;
    const QString local = QStringLiteral("localhost");
    if (trainerHost == local && runtimeHost == local)
        address.serverIp = gateway; // the runtime runs in a container beside the trainer
    else if (trainerHost == local)
        address.askUser = true;
    else
        address.serverIp = trainerHost;
    return address;
}

QString acceptedLocalIp(const QString& answer, QString* refusal)
{
    const QString text = answer.trimmed();
    if (text.isEmpty()) {
        *refusal = QStringLiteral("Server URL can't be empty");
        return QString();
    }
    if (text.contains(QLatin1String("http://")) || text.contains(QLatin1String("https://"))) {
        *refusal = QStringLiteral("Please provide the server IP without http:// or port");
        return QString();
    }
    // Clears a refusal left from an earlier answer, so an empty refusal means acceptance.
    refusal->clear();
    return text;
}

QString deployButtonStyle(bool ready)
{
    if (ready)
        return QStringLiteral("QPushButton { background-color: #2E7D32; color: white; border-radius: 4px; "
                              "font-family: 'Inter'; font-size: 12px; }"
                              "QPushButton:hover { background-color: #388E3C; }"
                              "QPushButton:pressed { background-color: #1B5E20; }");
    return QStringLiteral("QPushButton { background-color: rgba(49, 52, 55, 1); color: rgba(189, 189, 189, 1); "
                          "border: 1px outset rgba(189, 189, 189, 1); font-family: 'Inter'; font-size: 12px; }"
                          "QPushButton:hover { background-color: #2D2F33; }"
                          "QPushButton:checked { background-color: #BDBDBD; }");
}

QByteArray buildPipelineImportBody(const QString& server_ip, int port, const QString& pipeline_name)
{
    const QJsonObject body{{"server_ip", server_ip}, {"port", port}, {"pipeline_name", pipeline_name}};
    return QJsonDocument(body).toJson();
}

QString exportedZipRemotePath(const QString& name)
{
    // The name is checked before it joins the path, as a slash in it would lead to another folder.
    if (!isValidPipelineName(name))
        return QString();
    return pipelineExchangeTarget().folder + name + QStringLiteral(".zip");
}

QString exportedZipLocalPath(const QString& folder, const QString& name, bool forAudit)
{
    // The suffix follows the name directly: "Crack" for the audit gives "Crackfor_OxelAudit.zip".
    const QString file = name + (forAudit ? QStringLiteral("for_OxelAudit") : QStringLiteral("for_OxelTrain"))
                         + QStringLiteral(".zip");
    if (folder.isEmpty() || !isValidPipelineName(name) || !isSafeFileNameComponent(file))
        return QString();
    const QString path = QDir(folder).filePath(file);
    return pathLiesInside(path, folder) ? path : QString();
}

QString importedPipelineName(const QString& zipBaseName)
{
    QString name = zipBaseName;
    // Removes each occurrence, wherever it stands: "Crackfor_OxelAudit" becomes "Crack", while a
    // bare "for_OxelTrain" leaves nothing and becomes "ImportedPipeline".
    name.remove(QStringLiteral("for_OxelAudit"));
    name.remove(QStringLiteral("for_OxelTrain"));
    return name.isEmpty() ? QStringLiteral("ImportedPipeline") : name;
}

QString uniquePipelineName(const QString& name, const std::function<bool(const QString&)>& taken)
{
    // Each try numbers the original name, so suffixes don't pile up: with "A" and "A (1)" taken,
    // the result is "A (2)".
    QString candidate = name;
    for (int n = 1; taken(candidate); ++n)
        candidate = QStringLiteral("%1 (%2)").arg(name).arg(n);
    return candidate;
}

QString uniquePipelineName(const QString& name)
{
    // Names key the trainer's exchange zip, so they are unique across sessions.
    return uniquePipelineName(name, [](const QString& candidate) {
        return pipelineNameUse(candidate.toStdString(), std::string()) != PipelineNameUse::Free;
    });
}

} // namespace oxel_train_gui
