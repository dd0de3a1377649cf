#pragma once
#include <QMetaType>
#include <tuple>

// One connection of a pipeline graph, by the integer node ids of the stored
// document: out node, out port, in node, in port.
struct ConnectionId
{
    unsigned outNodeId = 0;
    unsigned outPortIndex = 0;
    unsigned inNodeId = 0;
    unsigned inPortIndex = 0;

    bool operator==(const ConnectionId& o) const
    {
        return std::tie(outNodeId, outPortIndex, inNodeId, inPortIndex)
               == std::tie(o.outNodeId, o.outPortIndex, o.inNodeId, o.inPortIndex);
    }
    bool operator!=(const ConnectionId& o) const { return !(*this == o); }
    bool operator<(const ConnectionId& o) const
    {
        return std::tie(outNodeId, outPortIndex, inNodeId, inPortIndex)
               < std::tie(o.outNodeId, o.outPortIndex, o.inNodeId, o.inPortIndex);
    }
};

Q_DECLARE_METATYPE(ConnectionId)
