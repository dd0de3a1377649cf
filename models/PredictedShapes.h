#pragma once

#include "annotation/canvas/PolygonItem.h"

#include <QElapsedTimer>

#include <cstddef>
#include <memory>

namespace oxel_gui {

class PredictedShapes;

// A predicted region's polygon, made in the block of its image's shapes.
class PredictedPolygon final : public PolygonItem
{
public:
    using PolygonItem::PolygonItem;

    static void* operator new(std::size_t size, PredictedShapes& shapes);
    // Only if the constructor throws.
    static void operator delete(void* p, PredictedShapes& shapes) noexcept;
    static void operator delete(void* p) noexcept;
};

// The shapes of one shown image, side by side in one block in the order
// they are stacked. Once one item goes, the scene keeps its items sorted by
// address and searches its top-level items from the first; with both orders
// the same, taking the shapes out first to last costs each the same. So
// 100,000 of them go a slice at a time with the window's events between,
// where clearing the scene would hold the window for all of them at once.
// The block lasts until the last of its shapes is gone, whoever deletes it.
class PredictedShapes
{
public:
    // Room for count shapes side by side; any beyond them are made alone.
    explicit PredictedShapes(int count);
    ~PredictedShapes();
    PredictedShapes(const PredictedShapes&) = delete;
    PredictedShapes& operator=(const PredictedShapes&) = delete;

    // Deletes the shapes still there, first to last, until slice
    // milliseconds have passed since clock started; true once none is left.
    bool deleteSome(const QElapsedTimer& clock, qint64 slice);

private:
    friend class PredictedPolygon;
    struct Block;
    Block* m_block;
};

} // namespace oxel_gui
