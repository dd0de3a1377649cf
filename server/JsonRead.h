#pragma once
// Shared conversion rules of the reply readers: every member kind has one
// conversion, and anything of the wrong shape gives the member's initial value.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>
#include <stdexcept>
#include <string>
#include <vector>

Q_DECLARE_METATYPE(std::string)

namespace Http {
namespace Json {

// A JSON string gives its UTF-8 text; anything else gives empty text.
std::string text(const QJsonValue& v);
// As text(), as a QString.
QString qtext(const QJsonValue& v);
// A JSON number gives its integer value (truncated toward zero); anything
// else, and a number outside the int range, gives 0.
int integer(const QJsonValue& v);
// A JSON number gives its value; anything else gives 0.
double real(const QJsonValue& v);
// JSON true or false gives that value; anything else gives false.
bool flag(const QJsonValue& v);

// The value as an object or an array; any other value counts as empty.
QJsonObject objectOf(const QJsonValue& v);
QJsonArray arrayOf(const QJsonValue& v);

// The top-level object of a JSON text; a text that does not parse, or whose
// top level is not an object, gives an empty object. With a prefix, a text
// that does not parse writes prefix + the parser's error as one line to the
// standard output.
QJsonObject objectFromText(const QByteArray& text, const char* errorPrefix = nullptr);
// Compact JSON text of an object.
QByteArray textOf(const QJsonObject& o);

// Every element of an array as text (a non-string element gives an empty
// entry); a value that is not an array gives an empty list.
std::vector<std::string> textList(const QJsonValue& v);

// The standard list reader: one record per array element in array order;
// an element that is not an object is read as an empty object.
template <typename R>
std::vector<R> standardList(const QJsonValue& v, R (*textReader)(const QByteArray&))
{
    std::vector<R> out;
    const QJsonArray a = arrayOf(v);
    out.reserve(static_cast<size_t>(a.size()));
    for (const QJsonValue& e : a)
        out.push_back(textReader(textOf(objectOf(e))));
    return out;
}

// A reply that is not of the shape its request asks for: the request
// failed, with this text, rather than answered nothing.
class ShapeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// As standardList, for a list whose absence means something (a task gone
// from the pending list): a value that is not an array, or an element that
// is not an object, throws ShapeError.
template <typename R>
std::vector<R> strictList(const QJsonValue& v, R (*textReader)(const QByteArray&))
{
    if (!v.isArray())
        throw ShapeError("The server's reply is not the list that was asked for.");
    std::vector<R> out;
    const QJsonArray a = v.toArray();
    out.reserve(static_cast<size_t>(a.size()));
    for (const QJsonValue& e : a) {
        if (!e.isObject())
            throw ShapeError("The server's reply is not the list that was asked for.");
        out.push_back(textReader(textOf(e.toObject())));
    }
    return out;
}

// The training and validation metrics every model record carries under the
// same keys.
template <typename M>
void readTrainingMetrics(const QJsonObject& o, M& m)
{
    m.train_loss = real(o.value("train_loss"));
    m.train_acc = real(o.value("train_acc"));
    m.train_iou = real(o.value("train_iou"));
    m.train_map50 = real(o.value("train_map50"));
    m.val_map50 = real(o.value("val_map50"));
    m.val_loss = real(o.value("val_loss"));
    m.val_acc = real(o.value("val_acc"));
    m.val_iou = real(o.value("val_iou"));
}

} // namespace Json
} // namespace Http
