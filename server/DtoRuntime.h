/*
 * Declares the value types for runtime replies and the functions that fill them. The structs are
 * plain data that own their contents, and their numbers and flags have defaults, so a reader can
 * return an untouched struct when a reply is unusable. Larger types nest smaller ones, as an audit
 * configuration holds inspection points, which hold pipelines, which hold rules by branch. Readers
 * taking a QByteArray expect the JSON text of one item, and those taking a QJsonValue or
 * QJsonObject expect JSON that is already parsed.
 */
#pragma once
// Replies of an inspection runtime server: audits, inspection points,
// pipelines, runtime status, disk guard, audit-manager images and results.
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Http {

// One OK-criterion row. `operator_` holds the JSON key "operator" (a C++
// keyword).
struct DtoAuditRule
{
    std::string state;
    std::string operator_;
    int value = 0;
    std::string combine_operator;
    std::string branch_combine_operator; // the enclosing branch's combine_operator
};

// Keeps the result of one branch only, while the rules of all distinctly named branches are in the
// map. Iterating the map goes by branch name, so its first entry need not be the branch that gave
// the result.
struct DtoAuditConfigPipeline
{
    std::string name;
    std::string result; // the first branch's result
    std::vector<DtoAuditRule> rules; // no reply fills it
    QMap<QString, std::vector<DtoAuditRule>> branches; // branch name to its OK_result
};

// Part of an audit's configuration, with its pipelines in reply order. The similar
// DtoAuditPipelineInspectionPoint carries just name and view.
struct DtoAuditConfigInspectionPoint
{
    std::string name;
    int view = 0;
    std::vector<DtoAuditConfigPipeline> pipelines;
};

struct DtoAuditConfigs
{
    std::string name; // the key the audit stands under
    std::string user_name;
    std::string last_modified;
    std::string acquisition_type;
    std::vector<DtoAuditConfigInspectionPoint> inspection_points;
};

struct DtoAuditAcquisitions
{
    std::vector<std::string> acquisitions;
};

struct DtoAuditPipelines
{
    std::vector<std::string> pipelines;
};

// Maps each member name of the reply to its list of strings. QMap iterates in key order, not in
// reply order.
struct DtoAuditPipelineStates
{
    QMap<QString, QStringList> outputs;
};

struct DtoType
{
    std::string name;
};

// Filled by position in ParseAuditInspectionPoints, so name must stay before view. The name
// identifies a point in that list.
struct DtoAuditPipelineInspectionPoint
{
    std::string name;
    int view = 0;
};

struct DtoAuditStatus
{
    std::vector<std::string> all_audits;
    std::string audit_status;
    std::string current_audit; // "NULL" when the server sends none
};

// Has the same members as DtoAuditStatus, but current_audit is never replaced by "NULL" here.
struct DtoStatus
{
    std::vector<std::string> all_audits;
    std::string audit_status;
    std::string current_audit;
};

// `ftp_password` arrives in clear: never log, store or show it unmasked.
struct DtoDiskGuardStatus
{
    bool running = false;
    int check_interval = 0;
    int start_clean_percent = 0;
    int stop_clean_percent = 0;
    bool with_ftp = false;
    std::string ftp_server;
    int ftp_port = 0;
    std::string ftp_user;
    std::string ftp_password;
};

struct DtoPipelineImportResult
{
    std::string result;
    std::string error_message;
};

// The train_ and val_ members are filled through a helper shared by name with other model readers,
// so renaming one here means checking that helper too.
struct DtoModelWithParamsAudit
{
    std::string model_key;
    std::string model_name;
    std::string model_type;
    std::string model_arch;
    double train_loss = 0.0;
    double train_acc = 0.0;
    double train_iou = 0.0;
    double train_map50 = 0.0;
    double val_map50 = 0.0;
    double val_loss = 0.0;
    double val_acc = 0.0;
    double val_iou = 0.0;
    int epoch = 0;
    int res_x = 0;
    int res_y = 0;
    int inference_speed = 0;
    std::string date;
    int processed = 0;
    int reviewed = 0;
    bool is_active = false;
    double review_accuracy = 0.0;
};

// A task with figures of its active model. The accuracy members are named review_acc here and
// review_accuracy in DtoModelWithParamsAudit, following the JSON keys of each reply.
struct DtoTaskAudit
{
    std::string task_key;
    std::string task_name;
    std::string active_model_name;
    std::string active_model_type;
    std::string activated_date;
    double train_acc = 0.0;
    double val_acc = 0.0;
    double review_acc = 0.0;
    int inference_speed = 0;
    int reviewed = 0;
};

// Built by position from two strings, so swapping the members would compile and silently exchange
// their contents.
struct DtoAuditManagerRoi
{
    std::string roi;
    std::string pred_results;
};

// The ROIs are grouped by the keys of the reply's "rois" object. The map is unordered, so sort the
// keys wherever a stable order matters.
struct DtoAuditManagerImage
{
    std::string key;
    std::string name;
    std::string path;
    std::unordered_map<std::string, std::vector<DtoAuditManagerRoi>> rois;
};

// Four strings filled by position in ParseAuditImportImage; keep this order in step with the
// initialiser there.
struct DtoAuditImageRoi
{
    std::string pipeline_name;
    std::string branch_name;
    std::string pred_results;
    std::string roi;
};

struct DtoAuditImportImage
{
    std::string key;
    std::string name;
    std::string path;
    std::unordered_map<std::string, std::vector<DtoAuditImageRoi>> rois;
};

// Class names and images (request types 59 and 61).
using RetrievedImages = std::pair<std::vector<std::string>, std::vector<DtoAuditManagerImage>>;
// Class rows and images (request type 68).
using ExportedImages = std::pair<std::vector<std::vector<std::string>>, std::vector<DtoAuditImportImage>>;

struct DtoAuditDefect
{
    double confidence = 0.0;
    QString expected_status;
    QString name;
    QString predicted_status;
    QString roi;
    int view_id = 0;
};

// Uses QString and QList where most structs here use standard types, so text can go to Qt code
// without conversion.
struct DtoAuditResult
{
    int audit_id = 0;
    QString audit_name;
    QString audit_result;
    QString image_dir;
    QString serial_number;
    QString supervisor_action;
    QString timestamp;
    QList<DtoAuditDefect> defects;
};

std::vector<DtoAuditConfigs> ParseAuditConfigs(const QJsonValue& value);
// The name is passed in because the value holds only the audit's body. ParseAuditConfigs calls
// this once per key.
DtoAuditConfigs ParseAuditConfig(const QString& auditName, const QJsonValue& value);
DtoAuditRule ParseAuditRule(const QJsonObject& object);
DtoAuditAcquisitions ParseAuditAcquisitions(const QJsonValue& value);
DtoAuditPipelines ParseAuditPipelines(const QJsonValue& value);
DtoAuditPipelineStates ParseAuditPipelineStates(const QJsonValue& value);
std::vector<DtoAuditPipelineInspectionPoint> ParseAuditInspectionPoints(const QJsonValue& value);
// Returns "NULL" as current_audit for an object without one, but an empty text when the value is
// not an object.
DtoAuditStatus ParseAuditStatus(const QJsonValue& value);
DtoStatus ParseStatus(const QJsonValue& value);
// The value is the whole reply object of the disk guard.
DtoDiskGuardStatus ParseDiskGuardStatus(const QJsonValue& value);
DtoPipelineImportResult ParsePipelineImportResult(const QJsonValue& value);
DtoModelWithParamsAudit ParseModelWithParamsAudit(const QByteArray& json);
std::vector<DtoModelWithParamsAudit> ParseModelWithParamsAuditList(const QJsonValue& value);
DtoTaskAudit ParseTaskAudit(const QByteArray& json);
std::vector<DtoTaskAudit> ParseTaskAuditList(const QJsonValue& value);
std::vector<DtoType> ParseTypeList(const QJsonValue& value);
DtoAuditManagerImage ParseAuditManagerImage(const QByteArray& json);
// Returns class names first and images second; the order within each follows the reply.
RetrievedImages ParseRetrievedImages(const QJsonValue& value);
DtoAuditImportImage ParseAuditImportImage(const QByteArray& json);
// Each class row starts with its two enclosing keys, followed by the listed texts, so rows can
// differ in length.
ExportedImages ParseExportedImages(const QJsonValue& value);
DtoAuditResult ParseAuditResult(const QJsonValue& value);
DtoAuditDefect ParseAuditDefect(const QJsonObject& object);

} // namespace Http

// These lines let the types travel in a QVariant. They must stay outside the namespace, use the
// qualified names and follow the full definitions. The two ROI structs of the image types and the
// pair aliases are not declared, so they need a line of their own before such use.
Q_DECLARE_METATYPE(Http::DtoAuditRule)
Q_DECLARE_METATYPE(Http::DtoAuditConfigPipeline)
Q_DECLARE_METATYPE(Http::DtoAuditConfigInspectionPoint)
Q_DECLARE_METATYPE(Http::DtoAuditConfigs)
Q_DECLARE_METATYPE(Http::DtoAuditAcquisitions)
Q_DECLARE_METATYPE(Http::DtoAuditPipelines)
Q_DECLARE_METATYPE(Http::DtoAuditPipelineStates)
Q_DECLARE_METATYPE(Http::DtoType)
Q_DECLARE_METATYPE(Http::DtoAuditPipelineInspectionPoint)
Q_DECLARE_METATYPE(Http::DtoAuditStatus)
Q_DECLARE_METATYPE(Http::DtoStatus)
Q_DECLARE_METATYPE(Http::DtoDiskGuardStatus)
Q_DECLARE_METATYPE(Http::DtoPipelineImportResult)
Q_DECLARE_METATYPE(Http::DtoModelWithParamsAudit)
Q_DECLARE_METATYPE(Http::DtoTaskAudit)
Q_DECLARE_METATYPE(Http::DtoAuditManagerImage)
Q_DECLARE_METATYPE(Http::DtoAuditImportImage)
Q_DECLARE_METATYPE(Http::DtoAuditDefect)
Q_DECLARE_METATYPE(Http::DtoAuditResult)
