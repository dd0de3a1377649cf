/*
 * Converts loosely typed JSON values into plain C++ and Qt values without throwing on a wrong
 * type. Each reader tests the JSON type first, so a missing member, which Qt gives as an undefined
 * value, ends up like one of the wrong type. Callers can therefore read members without checking
 * that they exist.
 */
#include "server/JsonRead.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>
#include <cstdio>

namespace Http {
namespace Json {

std::string text(const QJsonValue& v)
{
    if (!v.isString())
        return {};
    const QByteArray utf8 = v.toString().toUtf8();
    // The length is passed along, so a NUL character inside the text does not cut it short.
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

QString qtext(const QJsonValue& v)
{
    return v.isString() ? v.toString() : QString();
}

int integer(const QJsonValue& v)
{
    if (!v.isDouble())
        return 0;
    // Truncating before the range test lets 2147483647.9 through as 2147483647, while 2147483648.0
    // gives 0.
    const double d = std::trunc(v.toDouble());
    // Casting a double outside the int range is undefined; such a number
    // gives the initial value like any other unusable value.
    if (!std::isfinite(d) || d < -2147483648.0 || d > 2147483647.0)
        return 0;
    return static_cast<int>(d);
}

double real(const QJsonValue& v)
{
    return v.isDouble() ? v.toDouble() : 0.0;
}

bool flag(const QJsonValue& v)
{
    return v.isBool() ? v.toBool() : false;
}

QJsonObject objectOf(const QJsonValue& v)
{
    return v.isObject() ? v.toObject() : QJsonObject();
}

QJsonArray arrayOf(const QJsonValue& v)
{
    return v.isArray() ? v.toArray() : QJsonArray();
}

QJsonObject objectFromText(const QByteArray& text, const char* errorPrefix)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        if (errorPrefix) {
            std::fprintf(stdout, "%s%s\n", errorPrefix, error.errorString().toUtf8().constData());
            // Flushed at once, since standard output may be buffered when it is not a terminal.
            std::fflush(stdout);
        }
        return {};
    }
    return doc.isObject() ? doc.object() : QJsonObject();
}

QByteArray textOf(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::vector<std::string> textList(const QJsonValue& v)
{
    std::vector<std::string> out;
    const QJsonArray a = arrayOf(v);
    out.reserve(static_cast<size_t>(a.size()));
    // Unusable elements keep their place, so ["a", 5, "b"] gives "a", "", "b" and indexes still
    // match the array.
    for (const QJsonValue& e : a)
        out.push_back(text(e));
    return out;
}

} // namespace Json
} // namespace Http
