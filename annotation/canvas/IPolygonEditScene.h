#pragma once
#include <string>

namespace oxel_gui {

class IShape;

// What a polygon tells the annotation scene while its nodes are edited. The
// annotation scene implements it by emitting its enableNodeDeleteButton and
// polygonNodeCommand signals; any other scene does not, and the polygon then
// writes "Invalid scene" instead.
class IPolygonEditScene
{
public:
    virtual ~IPolygonEditScene() = default;
    virtual void emitEnableNodeDeleteButton(bool enable) = 0;
    virtual void emitPolygonNodeCommand(IShape* item, std::string oldWkt) = 0;
};

} // namespace oxel_gui
