#pragma once
#include <QByteArray>
#include <QString>

#include <functional>

namespace oxel_train_gui {

// Where the trainer keeps exported and uploaded pipeline zips, reached over
// SFTP. Tests point it at a folder and port of their own server.
struct PipelineExchangeTarget
{
    QString folder = QStringLiteral("/home/data/export_import/raroder/");
    int sftpPort = 5002;
    // How long a new SFTP client may take to open its channel.
    int channelWaitMs = 30000;
    // No progress of an upload within this time counts as a refused upload.
    int uploadSilenceMs = 5000;
};
PipelineExchangeTarget& pipelineExchangeTarget();

// Environment variable naming the host by which an inspection runtime in a
// container reaches the machine it runs on; see kDefaultRuntimeHostGateway.
inline constexpr const char* kRuntimeHostGatewayVariable = "OXEL_RUNTIME_HOST_GATEWAY";
inline constexpr const char* kDefaultRuntimeHostGateway = "host.docker.internal";
QString runtimeHostGateway();

// How the runtime is told to reach the trainer.
struct RuntimeTrainerAddress
{
    QString serverIp; // when askUser is false
    bool askUser = false;
};
RuntimeTrainerAddress runtimeTrainerAddress(const QString& trainerHost, const QString& runtimeHost,
                                            const QString& gateway);
// The user's answer to the local-IP prompt: the address, or the refusal
// text in refusal.
QString acceptedLocalIp(const QString& answer, QString* refusal);

// The looks of "Move to OxelAudit": ready (every branch ends) or not.
QString deployButtonStyle(bool ready);

QByteArray buildPipelineImportBody(const QString& server_ip, int port, const QString& pipeline_name);

// exchange folder + name + ".zip"; empty for a name that is no valid
// pipeline name.
QString exportedZipRemotePath(const QString& name);
// folder/<name><"for_OxelAudit" or "for_OxelTrain">.zip, checked to lie
// inside the folder; empty when it would not.
QString exportedZipLocalPath(const QString& folder, const QString& name, bool forAudit);

// The pipeline name that an uploaded zip's base name gives: the suffixes
// "for_OxelAudit" and "for_OxelTrain" removed, "ImportedPipeline" for an
// empty result.
QString importedPipelineName(const QString& zipBaseName);
// The name itself, or "name (1)", "name (2)", ... : the first that is not
// taken.
QString uniquePipelineName(const QString& name, const std::function<bool(const QString&)>& taken);
// The same against every pipeline of every session.
QString uniquePipelineName(const QString& name);

} // namespace oxel_train_gui
