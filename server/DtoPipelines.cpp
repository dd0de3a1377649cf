/*
 * Turns JSON replies into plain values: a pipeline result, pipeline names, generated code, custom
 * nodes with their history, and defects with a decoded thumbnail. The readers are free functions
 * that share no state, so they can be called in any order. Field reads go through the Json
 * helpers, and the list readers append in array order, so a result keeps the order of the reply.
 */
#include "server/DtoPipelines.h"

#include "server/JsonRead.h"

#include <QImage>

namespace Http {

using namespace Json;

DtoPipelineResult ParsePipelineResult(const QJsonValue& value)
{
    const QJsonObject o = objectOf(value);
    DtoPipelineResult r;
    r.result = text(o.value("result"));
    r.inference_type = text(o.value("inference_type"));
    r.inference_task_key = text(o.value("inference_task_key"));
    r.inference_imageset_key = text(o.value("inference_imageset_key"));
    return r;
}

// Keeps a name only when the element is an object and its "name" is a string, so the result can be
// shorter than the array. For example, [{"name":"A"},{"name":5},"B"] gives just A.
std::vector<std::string> ParsePipelineNames(const QJsonValue& value)
{
    std::vector<std::string> out;
    for (const QJsonValue& e : arrayOf(value)) {
        if (!e.isObject())
            continue;
        const QJsonValue name = e.toObject().value("name");
        if (name.isString())
            out.push_back(text(name));
    }
    return out;
}

QString ParseGeneratedCode(const QJsonValue& value)
{
    return qtext(objectOf(value).value("code"));
}

// Builds each node completely, nested history included, before moving it into the result. A node
// is kept whatever its fields hold; the one test is that the element is an object.
QVector<DtoCustomNode> ParseCustomNodeList(const QJsonValue& value)
{
    QVector<DtoCustomNode> out;
    for (const QJsonValue& e : arrayOf(value)) {
        if (!e.isObject())
            continue;
        const QJsonObject o = e.toObject();
        DtoCustomNode n;
        n.name = text(o.value("name"));
        n.prompt = text(o.value("prompt"));
        n.code = text(o.value("code"));
        n.timestamp = text(o.value("timestamp"));
        for (const QJsonValue& h : arrayOf(o.value("history"))) {
            if (!h.isObject())
                continue;
            const QJsonObject ho = h.toObject();
            DtoCustomNodeHistory step;
            step.type = text(ho.value("type"));
            // The index is the one the reply carries, not the position in the array. The steps are
            // not sorted by it, and skipped elements do not renumber the rest.
            step.index = integer(ho.value("index"));
            step.prompt = text(ho.value("prompt"));
            step.timestamp = text(ho.value("timestamp"));
            step.code_snapshot = text(ho.value("code_snapshot"));
            n.history.push_back(std::move(step));
        }
        out.push_back(std::move(n));
    }
    return out;
}

namespace {

// Zero counts as "no size given": 0 becomes 50, while 32 stays 32. The 50 matches the member
// defaults in DtoDefectGenAI, so change them together.
int sizeOrDefault(const QJsonValue& v)
{
    const int n = integer(v);
    return n == 0 ? 50 : n;
}

// A QImage: the list may be read on a reply worker, where no QPixmap may be made.
QImage thumbnailOf(const QJsonValue& v)
{
    const QString base64 = qtext(v);
    if (base64.isEmpty())
        return QImage();
    // No format name is passed, so Qt detects the image type from the decoded bytes.
    QImage image;
    if (!image.loadFromData(QByteArray::fromBase64(base64.toUtf8())))
        return QImage();
    return image;
}

} // namespace

std::vector<DtoDefectGenAI> ParseDefectGenAIList(const QJsonValue& value)
{
    std::vector<DtoDefectGenAI> out;
    for (const QJsonValue& e : arrayOf(value)) {
        if (!e.isObject())
            continue;
        const QJsonObject o = e.toObject();
        DtoDefectGenAI d;
        d.defect_key = text(o.value("defect_key"));
        d.defect_name = text(o.value("defect_name"));
        d.defect_description = text(o.value("defect_description"));
        d.creator = text(o.value("creator"));
        d.user_name = text(o.value("user_name"));
        d.date = text(o.value("date"));
        d.source_imageset_key = text(o.value("source_imageset_key"));
        // The two sizes fall back independently and are not compared: a default_size of 80 with a
        // max_size of 0 gives 80 and 50.
        d.default_size = sizeOrDefault(o.value("default_size"));
        d.max_size = sizeOrDefault(o.value("max_size"));
        d.thumbnail = thumbnailOf(o.value("thumbnail"));
        out.push_back(std::move(d));
    }
    return out;
}

} // namespace Http
