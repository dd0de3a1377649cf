/*
 * Turns JSON text or a JSON list into iteration records, field by field. ParseIteration does not
 * replace non-finite numbers itself, so a text that may hold them needs
 * IterationTextWithoutNonFinite first.
 */
#include "server/ParseIteration.h"

#include "server/JsonRead.h"

namespace Http {

using namespace Json;

DtoIteration ParseIteration(const QByteArray& json)
{
    const QJsonObject o = objectFromText(json, "Iteration: ");
    DtoIteration it;
    it.id = integer(o.value("id"));
    it.key = text(o.value("key"));
    it.user_key = text(o.value("user_key"));
    it.train_key = text(o.value("train_key"));
    it.epoch = integer(o.value("epoch"));
    it.learning_rate = real(o.value("learning_rate"));
    it.train_loss = real(o.value("train_loss"));
    it.train_iou = real(o.value("train_iou"));
    it.train_acc = real(o.value("train_acc"));
    it.train_map50 = real(o.value("train_map50"));
    it.val_loss = real(o.value("val_loss"));
    it.val_iou = real(o.value("val_iou"));
    it.val_acc = real(o.value("val_acc"));
    it.val_map50 = real(o.value("val_map50"));
    // Without the field the string stays empty.
    if (o.contains("remaining_time"))
        it.remaining_time = text(o.value("remaining_time"));
    return it;
}

std::vector<DtoIteration> ParseIterationList(const QJsonValue& value)
{
    return standardList<DtoIteration>(value, &ParseIteration);
}

QByteArray IterationTextWithoutNonFinite(const std::string& message)
{
    QByteArray text = QByteArray::fromStdString(message);
    // Plain text replacement: -Infinity becomes -0.0, which is still valid JSON, and the two words
    // are also changed inside string values.
    text.replace("Infinity", "0.0");
    text.replace("NaN", "0.0");
    return text;
}

} // namespace Http
