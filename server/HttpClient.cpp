#include "server/HttpClient.h"

#include "core/Log.h"
#include "core/Settings.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace Http {

bool forceReplySuccess = false;
bool plainHttpMainServerConfirmed = false;

namespace {

QString g_tokenServerUrl;

QString mainServerUrl()
{
    const char* scheme = plainHttpMainServerConfirmed ? "http://" : "https://";
    return QString::fromLatin1(scheme) + QString::fromStdString(g_settings.base_url) + ":" +
           QString::number(g_settings.base_port);
}

bool isHttps(const QString& url)
{
    return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Scheme, host and port name the server; a path or letter case does not.
bool sameServer(const QString& a, const QString& b)
{
    const QUrl ua(a, QUrl::TolerantMode), ub(b, QUrl::TolerantMode);
    return ua.isValid() && ub.isValid() && !ua.host().isEmpty() &&
           ua.scheme().compare(ub.scheme(), Qt::CaseInsensitive) == 0 &&
           ua.host().compare(ub.host(), Qt::CaseInsensitive) == 0 && ua.port(443) == ub.port(443);
}

bool isPlainHttp(const QString& url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

QJsonObject topLevelObject(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject())
        return doc.object();
    if (doc.isArray()) {
        const QJsonArray a = doc.array();
        if (!a.isEmpty() && a.first().isObject())
            return a.first().toObject();
    }
    return QJsonObject();
}

std::string valueText(const QJsonValue& value)
{
    return value.isString() ? value.toString().toStdString() : std::string();
}

QString compactObjectText(const QJsonValue& value)
{
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

int auditId(const QJsonValue& value)
{
    if (!value.isObject())
        return -1;
    const QJsonValue id = value.toObject().value("audit_id");
    return id.isDouble() ? id.toInt() : 0;
}

// The types whose own reader needs a reply that says "ERROR" (the runtime
// pipeline import carries its message that way).
bool errorWordIsReply(RequestType type)
{
    return type == 66;
}

// The audit screen's force flag applies to its add-image requests only.
bool forcedSuccessApplies(RequestType type)
{
    return forceReplySuccess && type == 113;
}

} // namespace

QString tokenServerUrl()
{
    return g_tokenServerUrl.isEmpty() ? QString("https://") + QString::fromStdString(g_settings.base_url) + ":" +
                                            QString::number(g_settings.base_port)
                                      : g_tokenServerUrl;
}

void setTokenServerUrl(const QString& baseUrl)
{
    g_tokenServerUrl = baseUrl;
}

EnvelopeResult readReplyEnvelope(RequestType type, const QByteArray& body)
{
    const QJsonObject r = topLevelObject(body);
    QString e = QStringLiteral("Empty Error Field");
    if (r.contains("error"))
        e = r.value("error").toString();
    EnvelopeResult out;
    auto fail = [&out](const QString& message) {
        out.success = false;
        out.error = message.toStdString();
        return out;
    };
    auto succeed = [&out](const QJsonValue& value) {
        out.success = true;
        out.value = value;
        return out;
    };
    if (r.contains("result")) {
        const QString result = r.value("result").toString();
        if (result == "SUCCESS" || result == "success" || (result == "ERROR" && errorWordIsReply(type)))
            return succeed(r);
        if (result == "succeed")
            return succeed(r.contains("content") ? r.value("content") : QJsonValue());
        if (result == "failed" || result == "invalid")
            return fail(e);
        if (!result.isEmpty())
            return fail("Error: " + result);
        if (e.isEmpty())
            return fail("Server Internal Error.");
        return fail("Error: " + e);
    }
    if (r.contains("all_audits") || r.contains("inspection_points") || r.contains("audit_id") ||
        forcedSuccessApplies(type))
        return succeed(r);
    return fail(e);
}

std::string failedReplyMessage(const QByteArray& body, const QString& networkErrorText)
{
    if (!body.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        const QJsonObject o = doc.isObject() ? doc.object() : QJsonObject();
        const QJsonValue error = o.value("error");
        if (error.isString())
            return error.toString().toStdString();
    }
    return networkErrorText.toStdString();
}

HttpConnectionManager::HttpConnectionManager()
{
    registerDtoMetaTypes();
    SetMainServerUrl();
    // The proxy comes only from the settings; nothing from the environment.
    if (!g_settings.proxy_url.empty() && g_settings.proxy_port > 0)
        networkManager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy,
                                              QString::fromStdString(g_settings.proxy_url),
                                              quint16(g_settings.proxy_port)));
    else
        networkManager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));

    const QString caFile = qEnvironmentVariable(kCaFileVariable);
    if (!caFile.isEmpty()) {
        extraCaCertificates = QSslCertificate::fromPath(caFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (extraCaCertificates.isEmpty())
            consoleLog(std::string("No certificate could be read from ") + kCaFileVariable + " = " +
                           caFile.toStdString(),
                       3);
        else {
            // Built once: the system store is read from disk, and one
            // configuration per manager lets its connections be reused.
            tlsConfiguration = std::make_unique<QSslConfiguration>(QSslConfiguration::defaultConfiguration());
            tlsConfiguration->setCaCertificates(QSslConfiguration::systemCaCertificates() + extraCaCertificates);
        }
    }
}

HttpConnectionManager::~HttpConnectionManager()
{
    // Requests in flight end without a signal: cut them off before the
    // network manager aborts them.
    const QSet<QNetworkReply*> replies = inFlight;
    inFlight.clear();
    for (QNetworkReply* reply : replies) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        delete reply;
    }
}

void HttpConnectionManager::SetMainServerUrl()
{
    baseUrl = mainServerUrl();
}

void HttpConnectionManager::SetHostUrl(const QString& host, int port)
{
    baseUrl = "http://" + host + ":" + QString::number(port);
}

void HttpConnectionManager::SetBaseUrl(const QString& url)
{
    baseUrl = url;
}

QString HttpConnectionManager::GetBaseUrl() const
{
    return baseUrl;
}

bool HttpConnectionManager::IsBaseUrlEmpty() const
{
    return baseUrl.isEmpty();
}

void HttpConnectionManager::BuildUrl(int type, const QByteArray& bodyOrKey, const QByteArray& secondKey)
{
    const RequestSpec* spec = requestSpec(type);
    fullUrl = buildRequestUrl(baseUrl, type, bodyOrKey, secondKey);
    method = spec ? int(spec->method) : 0;
}

bool HttpConnectionManager::mayCarryToken(int type) const
{
    // Never with the login itself, never to a runtime server, and only to the
    // server that issued the token. Clear text only when the user accepted a
    // plain-HTTP main server; without the token such a login would be useless.
    const bool transportOk = isHttps(baseUrl) || (plainHttpMainServerConfirmed && isPlainHttp(baseUrl));
    return type != 26 && isMainServerType(type) && transportOk && sameServer(baseUrl, tokenServerUrl());
}

void HttpConnectionManager::failLater(const std::string& message)
{
    // Still asynchronous, like every other outcome; dropped with the manager.
    QTimer::singleShot(0, this, [this, message] { emit SignalErrorOccured(message); });
}

void HttpConnectionManager::SendRequest(int type, const QByteArray& bodyOrKey, const QByteArray& token,
                                        const QByteArray& secondKey)
{
    const RequestSpec* spec = requestSpec(type);
    if (!spec) {
        qDebug() << "Unknown request type" << type;
        failLater("Unknown request type " + std::to_string(type));
        return;
    }
    if (spec->service && isPlainHttp(baseUrl) && !plainHttpMainServerConfirmed) {
        failLater("The main server is reached over plain HTTP without the user's consent: request not sent.");
        return;
    }

    BuildUrl(type, bodyOrKey, secondKey);
    auto* buffer = new QByteArray;
    qDebug() << "URL:" << fullUrl;

    QNetworkRequest request(QUrl(fullUrl, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("Connection", "Keep-Alive");
    if (tlsConfiguration)
        request.setSslConfiguration(*tlsConfiguration);
    if (g_settings.is_verbose_mode_on)
        appendLogFile("HTTP Req URL: " + fullUrl.toStdString(), 1, kVerboseLogFile);
    if (!token.isEmpty() && mayCarryToken(type))
        request.setRawHeader("Authorization", token);

    QNetworkReply* reply = nullptr;
    switch (method) {
    case 1: reply = networkManager.post(request, bodyOrKey); break;
    case 2: reply = networkManager.put(request, bodyOrKey); break;
    case 3: reply = networkManager.deleteResource(request); break;
    default: reply = networkManager.get(request); break;
    }
    inFlight.insert(reply);
    connect(reply, &QIODevice::readyRead, this, [reply, buffer] { buffer->append(reply->readAll()); });
    const ReplyContext context{this, reply, buffer, type};
    connect(reply, &QNetworkReply::finished, this, [this, context] { OnReplyFinished(context); });
    // The buffer goes with its reply, whatever ends it.
    connect(reply, &QObject::destroyed, [buffer] { delete buffer; });
}

void HttpConnectionManager::OnReplyFinished(const ReplyContext& context)
{
    QNetworkReply* reply = context.reply;
    if (!inFlight.remove(reply))
        return;
    QPointer<HttpConnectionManager> self(this);
    qDebug() << "QNetworkReply::finished" << context.type;
    context.buffer->append(reply->readAll());
    try {
        if (reply->error() != QNetworkReply::NoError) {
            qDebug() << "QNetworkReply::errorCode"
                     << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
            emit SignalErrorOccured(failedReplyMessage(*context.buffer, reply->errorString()));
        } else {
            const EnvelopeResult envelope = readReplyEnvelope(context.type, *context.buffer);
            if (envelope.success) {
                if (context.type == 26)
                    setTokenServerUrl(baseUrl);
                DispatchReply(context.type, envelope.value);
            } else {
                emit SignalErrorOccured(envelope.error);
            }
        }
    } catch (...) {
        if (self)
            emit SignalErrorOccured("error occured");
    }
    // A receiver may have deleted the manager, and with it the reply.
    if (self)
        reply->deleteLater();
}

void HttpConnectionManager::DispatchReply(int type, const QJsonValue& value)
{
    switch (type) {
    case 0:
        emit SignalGetUsersCompleted(ParseUserList(value));
        break;
    case 1:
        emit SignalGetUserByKeyCompleted(ParseUser(value));
        break;
    case 2:
        emit SignalCreateUserCompleted(true);
        break;
    case 3:
        emit SignalUpdateUserCompleted(true);
        break;
    case 4:
        emit SignalDeleteUserByKeyCompleted(true);
        break;
    case 5:
        emit SignalGetUserInfoCompleted(ParseUser(value));
        break;
    case 6:
        emit SignalGetGroupsCompleted(ParseGroupList(value));
        break;
    case 7:
        emit SignalGetGroupByKeyCompleted(ParseGroup(value));
        break;
    case 8:
        emit SignalGetRoiGroupsByImagesetKey(ParseRoiGroupList(value));
        break;
    case 9:
        emit SignalCreateGroupCompleted(true);
        break;
    case 10:
        emit SignalUpdateGroupCompleted(true);
        break;
    case 11:
        emit SignalDeleteGroupByKeyCompleted(true);
        break;
    case 12:
        emit SignalGetClaimsCompleted(ParseClaimList(value));
        break;
    case 13:
        emit SignalGetClaimByKeyCompleted(ParseClaim(value));
        break;
    case 14:
        emit SignalGetSessionsCompleted(ParseSessionList(value));
        break;
    case 15:
        emit SignalGetSessionByKeyCompleted(ParseSession(value));
        break;
    case 16:
        emit SignalGetSessionByUserCompleted(ParseSessionList(value));
        break;
    case 17:
        emit SignalCreateSessionCompleted(true);
        break;
    case 18:
        emit SignalUpdateSessionCompleted(true);
        break;
    case 19:
        emit SignalDeleteSessionByKeyCompleted(true);
        break;
    case 20:
        emit SignalSynchSessionsCompleted(ParseSynchSessionResult(value));
        break;
    case 21:
        emit SignalGetRolesCompleted(ParseRoleList(value));
        break;
    case 22:
        emit SignalGetRoleByKeyCompleted(ParseRole(value));
        break;
    case 23:
        emit SignalCreateRoleCompleted(true);
        break;
    case 24:
        emit SignalUpdateRoleCompleted(true);
        break;
    case 25:
        emit SignalDeleteRoleByKeyCompleted(true);
        break;
    case 26:
        emit SignalTokenCompleted(ParseToken(value));
        break;
    case 27:
        emit SignalGetImagesetsCompleted(ParseImagesetList(value));
        break;
    case 28:
        emit SignalGetImagesetByKeyCompleted(ParseImageset(value));
        break;
    case 29:
        emit SignalCreateImagesetCompleted(true);
        break;
    case 30:
        emit SignalCreateOrUpdateImagesetCompleted(valueText(value));
        break;
    case 31:
        emit SignalCreateOrUpdateImagesetMetaCompleted(true);
        break;
    case 32:
        emit SignalDeleteImagesetByKeyCompleted(true);
        break;
    case 33:
        emit SignalGetImagesCompleted(ParseImageGetList(value));
        break;
    case 34:
        emit SignalGetImageByKeyCompleted(ParseImageGet(value));
        break;
    case 35:
        emit SignalCreateImageCompleted(valueText(value));
        break;
    case 36:
        emit SignalUpdateImageCompleted(valueText(value));
        break;
    case 37:
        emit SignalDeleteImageByKeyCompleted(valueText(value));
        break;
    case 38:
        emit SignalGetRoiGroupsCompleted(ParseRoiGroupList(value));
        break;
    case 39:
        emit SignalCreateOrUpdateRoiGroupCompleted(true);
        break;
    case 40:
        emit SignalDeleteRoiGroupByKeyCompleted(true);
        break;
    case 41:
        emit SignalGetRoisCompleted(ParseRoiList(value));
        break;
    case 42:
        emit SignalAddTaskCompleted(true);
        break;
    case 43:
        emit SignalGetIterationsCompleted(ParseIterationList(value));
        break;
    case 44:
        emit SignalGetModelsCompleted(ParseModelList(value));
        break;
    case 45:
        emit SignalGetModelsWithParamsCompleted(ParseModelWithParamsList(value));
        break;
    case 46:
        emit SignalGetPredictedRois(ParsePredictionRoiList(value));
        break;
    case 47:
        emit SignalGetDatasetEvaluationResults(ParseDatasetEvaluationWithFinalMetric(value));
        break;
    case 48:
        emit SignalGetDatasetEvaluationResults(ParseDatasetEvaluationResultList(value));
        break;
    case 49:
        emit SignalAbortTaskCompleted();
        break;
    case 50:
        emit SignalGetPendingTasksCompleted(ParsePendingTaskList(value));
        break;
    case 51:
        emit SignalGetPendingTasksCompleted(ParsePendingTaskList(value));
        break;
    case 52:
        emit SignalDeleteModelByKey(true);
        break;
    case 53:
        emit SignalSynchImagesetCompleted(ParseSynchImageResult(value));
        break;
    case 54:
        emit SignalAddTaskCompletedAuditManager();
        break;
    case 55:
        emit SignalDeployCompletedAuditManager();
        break;
    case 56:
        emit SignalGetModelsWithParamsCompletedAuditManager(ParseModelWithParamsAuditList(value));
        break;
    case 57:
        emit SignalChangeActiveModel();
        break;
    case 58:
        emit SignalGetTasksFinished(ParseTaskAuditList(value));
        break;
    case 59:
        emit SignalRetrieveImagesAuditManager(ParseRetrievedImages(value));
        break;
    case 60:
        emit SignalDeleteModelAuditManagerCompleted();
        break;
    case 61:
        emit SignalRetrieveImagesAuditManager(ParseRetrievedImages(value));
        break;
    case 62:
        emit SignalGetTypesFinished(ParseTypeList(value));
        break;
    case 63:
        emit SignalExecutePipelineCompleted(ParsePipelineResult(value));
        break;
    case 64:
        emit SignalExportPipelineCompleted();
        break;
    case 65:
        emit SignalGetPredictedRoisForPipeline(ParsePredictionRoiList(value));
        break;
    case 66:
        emit SignalImportPipelineCompleted(ParsePipelineImportResult(value));
        break;
    case 67:
        emit SignalGetStatusCompleted(ParseStatus(value));
        break;
    case 68:
        emit SignalExportImagesAuditManager(ParseExportedImages(value));
        break;
    case 71:
        emit SignalGetActiveTasksCompleted(ParsePendingTaskList(value));
        break;
    case 72:
        emit SignalGetAuditConfigsCompleted(ParseAuditConfigs(value));
        break;
    case 73:
        emit SignalGetAvailableAuditPipelinesCompleted(ParseAuditPipelines(value));
        break;
    case 74:
        emit SignalGetAuditStatusCompleted(ParseAuditStatus(value));
        break;
    case 75:
        emit SignalDeleteAuditCompleted();
        break;
    case 76:
        emit SignalGetAuditPipelineStatesCompleted(ParseAuditPipelineStates(value));
        break;
    case 77:
        emit SignalExtractAuditPipelineCompleted(ParseAuditPipelineStates(value));
        break;
    case 78:
        emit SignalAddAuditCompleted();
        break;
    case 79:
        emit SignalUpdateAuditCompleted();
        break;
    case 80:
        emit SignalDeleteAuditPipelineZipCompleted();
        break;
    case 81:
        emit SignalGetInspectionPointsCompleted(ParseAuditInspectionPoints(value));
        break;
    case 82:
        emit SignalCheckAuditPipelineStatesCompleted(value);
        break;
    case 83:
        emit SignalDeleteAuditHistoryCompleted();
        break;
    case 84:
        emit SignalImportModelCompleted();
        break;
    case 85:
        emit SignalExportModelCompleted();
        break;
    case 86:
        emit SignalDeleteExportedModelZipCompleted();
        break;
    case 87:
        emit SignalGetAuditAcquisitionsCompleted(ParseAuditAcquisitions(value));
        break;
    case 88:
        emit SignalGetStateColorsFromModelCompleted(ParseStateColors(value));
        break;
    case 89:
        emit SignalGetDefectGenAICompleted(ParseDefectGenAIList(value));
        break;
    case 90:
        emit SignalDeleteDefectGenAICompleted();
        break;
    case 91:
        emit SignalImportPipelineRaroderCompleted(compactObjectText(value));
        break;
    case 92:
        emit SignalImportDefectCompleted();
        break;
    case 93:
        emit SignalExportDefectCompleted();
        break;
    case 94:
        emit SignalGetPipelineListCompleted(ParsePipelineNames(value));
        break;
    case 95:
        emit SignalGetPipelineJsonCompleted(valueText(value));
        break;
    case 96:
        emit SignalDiskGuardStatusCompleted(ParseDiskGuardStatus(value));
        break;
    case 97:
        emit SignalDiskGuardUpdateConfigCompleted();
        break;
    case 98:
        emit SignalDiskGuardStartCompleted();
        break;
    case 99:
        emit SignalDiskGuardStopCompleted();
        break;
    case 100:
        emit SignalGetAvailCustomNodesCompleted(ParseCustomNodeList(value));
        break;
    case 102:
        emit SignalNodeGenGenerateCompleted(ParseGeneratedCode(value));
        break;
    case 103:
        emit SignalNodeGenCodeValidateCompleted();
        break;
    case 104:
        emit SignalNodeGenSaveCompleted();
        break;
    case 105:
        emit SignalNodeGenDeleteCompleted();
        break;
    case 106:
        emit SignalAuditExportCompleted();
        break;
    case 107:
        emit SignalAuditImportCompleted();
        break;
    case 108:
        emit SignalAuditZipDeleteAfterExportCompleted();
        break;
    case 109:
        emit SignalNodeGenGenerateCompleted(ParseGeneratedCode(value));
        break;
    case 110:
        emit SignalNodeGenSyncCustomNodeStatesCompleted(compactObjectText(value));
        break;
    case 111:
        emit SignalInitAuditCompleted();
        break;
    case 112:
        emit SignalStartAuditCompleted(auditId(value));
        break;
    case 113:
        emit SignalAuditAddImageCompleted();
        break;
    case 114:
        emit SignalAuditLastResultCompleted(ParseAuditResult(value));
        break;
    default:
        break;
    }
}

} // namespace Http
