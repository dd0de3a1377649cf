#pragma once
#include "server/Dto.h"
#include "server/RequestCatalogue.h"

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QSslCertificate>
#include <QSslError>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <QVector>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QNetworkReply;

namespace Http {

// Set by the audit screen while it adds test images: a reply without "result"
// then counts as success, for the add-image requests only.
extern bool forceReplySuccess;

// The main server may be reached over plain http:// only after the user has
// agreed to it; the login screen asks and sets this. Without it, main-server
// requests to an http:// base fail without being sent, and SetMainServerUrl
// always gives https://.
extern bool plainHttpMainServerConfirmed;

// The base URL of the server that issued the login token; set when a login
// (type 26) succeeds. The token is sent only to this server, only over https.
// Empty: the main server of the settings.
QString tokenServerUrl();
void setTokenServerUrl(const QString& baseUrl);

// Ends what was asked for the signed-in user (the log-out): replies to the
// requests sent before this call, of every client, are dropped without a
// signal when they come.
void dropRepliesOfThisLogin();

// Environment variable naming a PEM file of further certificate authorities
// to trust (a main server with a private CA).
inline constexpr const char* kCaFileVariable = "OXEL_CA_FILE";

// Environment variable: seconds (a decimal number) that a request may go
// without a byte sent or received before it ends with an error. The clock
// restarts with every byte, so a long transfer that keeps moving never runs
// out; a server that takes the request and never answers does.
inline constexpr const char* kRequestTimeoutVariable = "OXEL_HTTP_TIMEOUT";
inline constexpr int kDefaultRequestTimeoutMs = 30000;

// The time-out of the variable in milliseconds; the default when it is unset,
// not a number or not above zero.
int requestTimeoutMs();
std::string requestTimedOutMessage(int timeoutMs);

// Environment variable: seconds (a decimal number) that a whole request may
// take, from sending it to the last byte of the reply, however steadily the
// bytes come. Ends a server that trickles a reply forever.
inline constexpr const char* kRequestDeadlineVariable = "OXEL_HTTP_DEADLINE";
inline constexpr int kDefaultRequestDeadlineMs = 300000;
int requestDeadlineMs();
std::string requestDeadlineMessage(int deadlineMs);

// Environment variable: the largest reply body that is read, in MiB (a
// decimal number). A larger reply ends with an error before it is buffered:
// at once when its Content-Length says so, else when its bytes pass the limit.
inline constexpr const char* kReplyLimitVariable = "OXEL_HTTP_MAX_REPLY_MB";
inline constexpr qint64 kDefaultReplyLimitBytes = qint64(256) * 1024 * 1024;
qint64 replyLimitBytes();
std::string replyTooLargeMessage(qint64 limitBytes);
// The error of a compressed reply whose bytes do not inflate.
std::string replyCorruptMessage();

// The error of a request whose type is not in the catalogue.
std::string unknownRequestTypeMessage(RequestType type);

// The text of a TLS handshake that failed on these certificate errors:
// what is wrong with the server's certificate, and for an untrusted one,
// where a private CA is named (kCaFileVariable). caFileUnreadable: the
// variable names a file from which no certificate could be read.
std::string tlsFailureMessage(const QList<QSslError>& errors, bool caFileUnreadable = false);

// Outcome of the reply envelope for a reply that arrived without a network
// error: success with the value for the reader, or the error text.
struct EnvelopeResult
{
    bool success = false;
    QJsonValue value;
    std::string error;
};
EnvelopeResult readReplyEnvelope(RequestType type, const QByteArray& body);

// The error text of a failed reply: the body's string "error" if it has one,
// the network layer's own text otherwise.
std::string failedReplyMessage(const QByteArray& body, const QString& networkErrorText);

// "Connection refused by host:port", so that the user sees which of the
// servers (main, runtime, audit) is not listening.
QString connectionRefusedText(const QUrl& url);

// The one HTTP client: one completion signal, or SignalErrorOccured, per
// request. Owned by the screen that uses it; deleting it drops the requests in
// flight without a signal.
class HttpConnectionManager : public QObject
{
    Q_OBJECT
public:
    HttpConnectionManager();
    ~HttpConnectionManager() override;

    void SetMainServerUrl();
    void SetHostUrl(const QString& host, int port);
    void SetBaseUrl(const QString& url);
    QString GetBaseUrl() const;
    bool IsBaseUrlEmpty() const;

    void SendRequest(RequestType type, const QByteArray& bodyOrKey = QByteArray(),
                     const QByteArray& token = QByteArray(), const QByteArray& secondKey = QByteArray());

    // Ends every request sent so far without a signal: their replies, and
    // outcomes not yet told, are dropped. For a job that stops, so that
    // what its earlier run asked for never reaches its next run.
    void abandonRequests();

    // Replies of at least this many bytes are decoded on a worker thread, so
    // the thread of the manager never waits for their parsing; their
    // signals, and those of the replies after them, still come in the order
    // the replies arrived.
    static constexpr int kDecodeElsewhereBytes = 512 * 1024;

signals:
    void SignalErrorOccured(const std::string& msg);

    void SignalGetUsersCompleted(const std::vector<DtoUser>& value);
    void SignalGetUserByKeyCompleted(const DtoUser& value);
    void SignalCreateUserCompleted(bool value);
    void SignalUpdateUserCompleted(bool value);
    void SignalDeleteUserByKeyCompleted(bool value);
    void SignalGetUserInfoCompleted(const DtoUser& value);
    void SignalGetGroupsCompleted(const std::vector<DtoGroup>& value);
    void SignalGetGroupByKeyCompleted(const DtoGroup& value);
    void SignalGetRoiGroupsByImagesetKey(const std::vector<DtoRoiGroup>& value);
    void SignalCreateGroupCompleted(bool value);
    void SignalUpdateGroupCompleted(bool value);
    void SignalDeleteGroupByKeyCompleted(bool value);
    void SignalGetClaimsCompleted(const std::vector<DtoClaim>& value);
    void SignalGetClaimByKeyCompleted(const DtoClaim& value);
    void SignalGetSessionsCompleted(const std::vector<DtoSession>& value);
    void SignalGetSessionByKeyCompleted(const DtoSession& value);
    void SignalGetSessionByUserCompleted(const std::vector<DtoSession>& value);
    void SignalCreateSessionCompleted(bool value);
    void SignalUpdateSessionCompleted(bool value);
    void SignalDeleteSessionByKeyCompleted(bool value);
    void SignalSynchSessionsCompleted(const DtoSynchSessionResult& value);
    void SignalGetRolesCompleted(const std::vector<DtoRole>& value);
    void SignalGetRoleByKeyCompleted(const DtoRole& value);
    void SignalCreateRoleCompleted(bool value);
    void SignalUpdateRoleCompleted(bool value);
    void SignalDeleteRoleByKeyCompleted(bool value);
    void SignalTokenCompleted(const DtoToken& value);
    void SignalGetImagesetsCompleted(const std::vector<DtoImageset>& value);
    void SignalGetImagesetByKeyCompleted(const DtoImageset& value);
    void SignalCreateImagesetCompleted(bool value);
    void SignalCreateOrUpdateImagesetCompleted(const std::string& value);
    void SignalCreateOrUpdateImagesetMetaCompleted(bool value);
    void SignalDeleteImagesetByKeyCompleted(bool value);
    void SignalGetImagesCompleted(const std::vector<DtoImageGet>& value);
    void SignalGetImageByKeyCompleted(const DtoImageGet& value);
    void SignalCreateImageCompleted(const std::string& value);
    void SignalUpdateImageCompleted(const std::string& value);
    void SignalDeleteImageByKeyCompleted(const std::string& value);
    void SignalGetRoiGroupsCompleted(const std::vector<DtoRoiGroup>& value);
    void SignalCreateOrUpdateRoiGroupCompleted(bool value);
    void SignalDeleteRoiGroupByKeyCompleted(bool value);
    void SignalGetRoisCompleted(const std::vector<DtoRoi>& value);
    void SignalAddTaskCompleted(bool value);
    void SignalGetIterationsCompleted(const std::vector<DtoIteration>& value);
    void SignalGetModelsCompleted(const std::vector<DtoModel>& value);
    void SignalGetModelsWithParamsCompleted(const std::vector<DtoModelWithParams>& value);
    void SignalGetPredictedRois(const std::vector<DtoPredictionRoi>& value);
    void SignalGetDatasetEvaluationResults(const std::vector<DtoDatasetEvaluationResult>& value);
    void SignalAbortTaskCompleted();
    void SignalGetPendingTasksCompleted(const std::vector<DtoPendingTask>& value);
    void SignalDeleteModelByKey(bool value);
    void SignalSynchImagesetCompleted(const DtoSynchImageResult& value);
    void SignalAddTaskCompletedAuditManager();
    void SignalDeployCompletedAuditManager();
    void SignalGetModelsWithParamsCompletedAuditManager(const std::vector<DtoModelWithParamsAudit>& value);
    void SignalChangeActiveModel();
    void SignalGetTasksFinished(const std::vector<DtoTaskAudit>& value);
    void SignalRetrieveImagesAuditManager(const RetrievedImages& value);
    void SignalDeleteModelAuditManagerCompleted();
    void SignalGetTypesFinished(const std::vector<DtoType>& value);
    void SignalExecutePipelineCompleted(const DtoPipelineResult& value);
    void SignalExportPipelineCompleted();
    void SignalGetPredictedRoisForPipeline(const std::vector<DtoPredictionRoi>& value);
    void SignalImportPipelineCompleted(const DtoPipelineImportResult& value);
    void SignalGetStatusCompleted(const DtoStatus& value);
    void SignalExportImagesAuditManager(const ExportedImages& value);
    void SignalGetActiveTasksCompleted(const std::vector<DtoPendingTask>& value);
    void SignalGetAuditConfigsCompleted(const std::vector<DtoAuditConfigs>& value);
    void SignalGetAvailableAuditPipelinesCompleted(const DtoAuditPipelines& value);
    void SignalGetAuditStatusCompleted(const DtoAuditStatus& value);
    void SignalDeleteAuditCompleted();
    void SignalGetAuditPipelineStatesCompleted(const DtoAuditPipelineStates& value);
    void SignalExtractAuditPipelineCompleted(const DtoAuditPipelineStates& value);
    void SignalAddAuditCompleted();
    void SignalUpdateAuditCompleted();
    void SignalDeleteAuditPipelineZipCompleted();
    void SignalGetInspectionPointsCompleted(const std::vector<DtoAuditPipelineInspectionPoint>& value);
    void SignalCheckAuditPipelineStatesCompleted(const QJsonValue& value);
    void SignalDeleteAuditHistoryCompleted();
    void SignalImportModelCompleted();
    void SignalExportModelCompleted();
    void SignalDeleteExportedModelZipCompleted();
    void SignalGetAuditAcquisitionsCompleted(const DtoAuditAcquisitions& value);
    void SignalGetStateColorsFromModelCompleted(const QMap<QString, QString>& value);
    void SignalGetDefectGenAICompleted(const std::vector<DtoDefectGenAI>& value);
    void SignalDeleteDefectGenAICompleted();
    void SignalImportPipelineRaroderCompleted(const QString& value);
    void SignalImportDefectCompleted();
    void SignalExportDefectCompleted();
    void SignalGetPipelineListCompleted(const std::vector<std::string>& value);
    void SignalGetPipelineJsonCompleted(const std::string& value);
    void SignalDiskGuardStatusCompleted(const DtoDiskGuardStatus& value);
    void SignalDiskGuardUpdateConfigCompleted();
    void SignalDiskGuardStartCompleted();
    void SignalDiskGuardStopCompleted();
    void SignalGetAvailCustomNodesCompleted(const QVector<DtoCustomNode>& value);
    void SignalNodeGenGenerateCompleted(const QString& value);
    void SignalNodeGenCodeValidateCompleted();
    void SignalNodeGenSaveCompleted();
    void SignalNodeGenDeleteCompleted();
    void SignalAuditExportCompleted();
    void SignalAuditImportCompleted();
    void SignalAuditZipDeleteAfterExportCompleted();
    void SignalNodeGenSyncCustomNodeStatesCompleted(const QString& value);
    void SignalInitAuditCompleted();
    void SignalStartAuditCompleted(int value);
    void SignalAuditAddImageCompleted();
    void SignalAuditLastResultCompleted(const DtoAuditResult& value);

private:
    struct ReplyContext
    {
        HttpConnectionManager* manager;
        QNetworkReply* reply;
        QByteArray* buffer;
        RequestType type;
        // The login the request was sent for (dropRepliesOfThisLogin).
        int login;
        // The manager's generation when it was sent (abandonRequests).
        int generation;
    };

    // What a finished reply tells, in the order the replies finished.
    struct Outcome
    {
        RequestType type;
        int login = 0;
        int generation = 0;
        bool failed = false;
        std::string error;
        QByteArray body;
        // A large body is decoded elsewhere: set when the decoding is done.
        bool decoding = false;
        bool decoded = false;
        std::function<void(HttpConnectionManager&)> deliver;
    };

    void BuildUrl(RequestType type, const QByteArray& bodyOrKey, const QByteArray& secondKey);
    void OnReplyFinished(const ReplyContext& context);
    void DispatchReply(RequestType type, const QJsonValue& value);
    // Queues the outcome behind those still being decoded, or tells it now.
    void tell(const std::shared_ptr<Outcome>& outcome);
    // Tells the outcomes at the front that are ready; false when a receiver
    // deleted the manager.
    bool tellReady();
    void tellOne(const Outcome& outcome);
    bool mayCarryToken(RequestType type) const;
    // Why a request was cut off by the client, if it was.
    enum class CutOff { Silence, Deadline, TooLarge, Corrupt };

    void watchForSilence(QNetworkReply* reply);
    void watchTheDeadline(QNetworkReply* reply);
    void watchTheSize(QNetworkReply* reply, QByteArray* buffer);
    // A compressed body is inflated here, under the limit and in short
    // slices, not by the network layer.
    struct Inflating;
    void inflateSome(QNetworkReply* reply, QByteArray* buffer);
    bool finishAfterInflating(const ReplyContext& context);
    void cutOff(QNetworkReply* reply, CutOff reason);
    std::string cutOffMessage(CutOff reason) const;
    void failLater(const std::string& message);
    // Forgets a reply of an earlier login: no signal, nothing read.
    void dropReply(QNetworkReply* reply);

    QNetworkAccessManager networkManager;
    QString baseUrl;
    QString fullUrl;
    int method = 0;
    QList<QSslCertificate> extraCaCertificates;
    std::unique_ptr<QSslConfiguration> tlsConfiguration;
    bool caFileUnreadable = false;
    int timeoutMs = kDefaultRequestTimeoutMs;
    int deadlineMs = kDefaultRequestDeadlineMs;
    qint64 replyLimit = kDefaultReplyLimitBytes;
    QSet<QNetworkReply*> inFlight;
    QHash<QNetworkReply*, CutOff> cutOffs;
    QHash<QNetworkReply*, QList<QSslError>> tlsErrors;
    QHash<QNetworkReply*, std::shared_ptr<Inflating>> inflating;
    std::deque<std::shared_ptr<Outcome>> outcomes;
    // Counts abandonRequests(); an outcome of an earlier count is dropped.
    int generation = 0;
};

} // namespace Http
