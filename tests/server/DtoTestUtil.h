#pragma once
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The JSON value of a text such as "[1, 2]" or "null"; "" gives an undefined
// value (as a missing key does).
inline QJsonValue jsonValue(const char* text)
{
    if (!*text)
        return QJsonValue(QJsonValue::Undefined);
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    return d.array().at(0);
}

inline QByteArray objectWith(const char* key, const char* valueText)
{
    if (!*valueText)
        return "{}";
    return QByteArray("{\"") + key + "\":" + valueText + "}";
}
