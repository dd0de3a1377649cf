/*
 * Shares one port type among all TextData and unpacks arriving text; textOf leaves the caller's
 * string untouched when it answers false.
 */
#include "pipeline/editor/nodes/TextData.h"

std::shared_ptr<QtNodes::NodeDataType> TextData::dataType()
{
    static const auto type = std::make_shared<QtNodes::NodeDataType>(QStringLiteral("data"), QString());
    return type;
}

bool textOf(const std::shared_ptr<QtNodes::NodeData>& data, QString* text)
{
    const auto* t = dynamic_cast<const TextData*>(data.get());
    if (!t)
        return false;
    *text = t->text();
    return true;
}
