#pragma once
#include <QByteArray>
#include <QString>

namespace Http {

// The number of a server operation; it alone decides URL, method, reader and
// completion signal.
using RequestType = int;

enum class Method { Get = 0, Post = 1, Put = 2, Delete = 3 };

// Which argument of SendRequest fills the key place of the URL form.
enum class KeyPlace {
    None,  // no key in the URL
    Key,   // the body-or-key argument, as one path segment
    Key2,  // the second key, as one path segment (the body goes in the body)
    Query, // the body-or-key argument, as the value of `queryName`
};

struct RequestSpec
{
    RequestType type;
    Method method;
    const char* service; // nullptr: an inspection runtime server path
    const char* action;
    const char* form;    // "%1" base, "%2" service or action, ...
    KeyPlace key;
    const char* queryName;
    const char* signal;  // name of the completion signal of HttpConnectionManager
};

inline constexpr RequestType kFirstRequestType = 0;
inline constexpr RequestType kLastRequestType = 114;

// nullptr for numbers that are not request types (69, 70, 101, outside 0..114).
const RequestSpec* requestSpec(RequestType type);

// Every assigned request type, in ascending order.
int requestSpecCount();
const RequestSpec& requestSpecAt(int index);

// True for the types whose path carries a service word (main server).
bool isMainServerType(RequestType type);

// The URL of a request: base URL joined with the type's service, action and
// key. A key is one percent-encoded path segment or query value, so "/", "?",
// "#", "&" and "%" inside it stay part of it. Empty text for unassigned types.
QString buildRequestUrl(const QString& baseUrl, RequestType type,
                        const QByteArray& bodyOrKey, const QByteArray& secondKey);

} // namespace Http
