/*
 * Turns identity-service JSON into plain records. Each reader gets a QJsonObject, from raw text
 * through objectFromText or from a parsed value through objectOf, and copies the members by key.
 * Groups, sessions, claims and roles have the same two members and share readKeyName; the list
 * readers hand standardList a single-record reader to apply.
 */
#include "server/DtoIdentity.h"

#include "server/JsonRead.h"

namespace Http {

using namespace Json;

namespace {

// Works for any record with key and name strings. For DtoRole the claims stay empty.
template <typename R>
R readKeyName(const QJsonObject& o)
{
    R r;
    r.key = text(o.value("key"));
    r.name = text(o.value("name"));
    return r;
}

} // namespace

// The fuller of the two user readers: it also takes id and created_date.
DtoUser ParseUser(const QByteArray& json)
{
    const QJsonObject o = objectFromText(json);
    DtoUser u;
    u.key = text(o.value("key"));
    u.id = integer(o.value("id"));
    u.username = text(o.value("username"));
    u.password = text(o.value("password"));
    u.created_date = text(o.value("created_date"));
    u.role = text(o.value("role"));
    return u;
}

// Leaves id at 0 and created_date empty, so do not rely on them in a user read this way.
DtoUser ParseUser(const QJsonValue& value)
{
    const QJsonObject o = objectOf(value);
    DtoUser u;
    u.key = text(o.value("key"));
    u.username = text(o.value("username"));
    u.password = text(o.value("password"));
    u.role = text(o.value("role"));
    return u;
}

std::vector<DtoUser> ParseUserList(const QJsonValue& value)
{
    // ParseUser is overloaded; the parameter type standardList declares selects which reader runs.
    return standardList<DtoUser>(value, &ParseUser);
}

DtoGroup ParseGroup(const QByteArray& json) { return readKeyName<DtoGroup>(objectFromText(json)); }
DtoGroup ParseGroup(const QJsonValue& value) { return readKeyName<DtoGroup>(objectOf(value)); }
std::vector<DtoGroup> ParseGroupList(const QJsonValue& value)
{
    return standardList<DtoGroup>(value, &ParseGroup);
}

DtoSession ParseSession(const QByteArray& json) { return readKeyName<DtoSession>(objectFromText(json)); }
DtoSession ParseSession(const QJsonValue& value) { return readKeyName<DtoSession>(objectOf(value)); }
std::vector<DtoSession> ParseSessionList(const QJsonValue& value)
{
    return standardList<DtoSession>(value, &ParseSession);
}

DtoClaim ParseClaim(const QByteArray& json) { return readKeyName<DtoClaim>(objectFromText(json)); }
DtoClaim ParseClaim(const QJsonValue& value) { return readKeyName<DtoClaim>(objectOf(value)); }
std::vector<DtoClaim> ParseClaimList(const QJsonValue& value)
{
    return standardList<DtoClaim>(value, &ParseClaim);
}

DtoRole ParseRole(const QByteArray& json) { return readKeyName<DtoRole>(objectFromText(json)); }
DtoRole ParseRole(const QJsonValue& value) { return readKeyName<DtoRole>(objectOf(value)); }
std::vector<DtoRole> ParseRoleList(const QJsonValue& value)
{
    return standardList<DtoRole>(value, &ParseRole);
}

DtoSynchSessionResult ParseSynchSessionResult(const QJsonValue& value)
{
    const QJsonObject o = objectOf(value);
    DtoSynchSessionResult r;
    r.created = integer(o.value("created"));
    r.updated = integer(o.value("updated"));
    r.deleted = integer(o.value("deleted"));
    return r;
}

// The value itself is the token, not an object with a token member.
DtoToken ParseToken(const QJsonValue& value)
{
    return DtoToken{text(value)};
}

} // namespace Http
