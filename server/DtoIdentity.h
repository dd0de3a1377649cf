/*
 * Defines the identity records as plain data, with the functions that build them from JSON. Most
 * records have two readers, one for raw reply text and one for an already parsed value, plus a
 * list reader. The meta-type declarations at the end let Qt signals and QVariant carry the
 * records.
 */
#pragma once
// Identity-service replies: users, groups, sessions, claims, roles, tokens.
#include <QByteArray>
#include <QJsonValue>
#include <QMetaType>
#include <string>
#include <vector>

namespace Http {

// A user account. `password` arrives in clear: never log, store or show it
// unmasked.
struct DtoUser
{
    std::string key;
    // Set only by the QByteArray reader; 0 otherwise.
    int id = 0;
    std::string username;
    std::string password;
    std::string created_date;
    std::string role;
};

// Has the same members as the session and claim records, yet stays a separate type, so one cannot
// be passed for another and each has its own meta-type.
struct DtoGroup
{
    std::string key;
    std::string name;
};

struct DtoSession
{
    std::string key;
    std::string name;
};

struct DtoClaim
{
    std::string key;
    std::string name;
};

struct DtoRole
{
    std::string key;
    std::string name;
    std::vector<DtoClaim> claims; // no reply fills it
};

struct DtoSynchSessionResult
{
    int created = 0;
    int updated = 0;
    int deleted = 0;
};

// The login token: a secret, never logged.
struct DtoToken
{
    std::string token;
};

// The two overloads do not fill the same members; see their definitions before swapping one for
// the other.
DtoUser ParseUser(const QByteArray& json);
DtoUser ParseUser(const QJsonValue& value);
std::vector<DtoUser> ParseUserList(const QJsonValue& value);

DtoGroup ParseGroup(const QByteArray& json);
DtoGroup ParseGroup(const QJsonValue& value);
std::vector<DtoGroup> ParseGroupList(const QJsonValue& value);

DtoSession ParseSession(const QByteArray& json);
DtoSession ParseSession(const QJsonValue& value);
std::vector<DtoSession> ParseSessionList(const QJsonValue& value);

DtoClaim ParseClaim(const QByteArray& json);
DtoClaim ParseClaim(const QJsonValue& value);
std::vector<DtoClaim> ParseClaimList(const QJsonValue& value);

DtoRole ParseRole(const QByteArray& json);
DtoRole ParseRole(const QJsonValue& value);
std::vector<DtoRole> ParseRoleList(const QJsonValue& value);

DtoSynchSessionResult ParseSynchSessionResult(const QJsonValue& value);
DtoToken ParseToken(const QJsonValue& value);

} // namespace Http

// These must stand outside the namespace and after the full definitions, because the macro
// specialises a Qt template.
Q_DECLARE_METATYPE(Http::DtoUser)
Q_DECLARE_METATYPE(Http::DtoGroup)
Q_DECLARE_METATYPE(Http::DtoSession)
Q_DECLARE_METATYPE(Http::DtoClaim)
Q_DECLARE_METATYPE(Http::DtoRole)
Q_DECLARE_METATYPE(Http::DtoSynchSessionResult)
Q_DECLARE_METATYPE(Http::DtoToken)
