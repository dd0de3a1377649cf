#include "models/PredictedShapes.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A shape deleted from its block is poisoned, so that a use after its
// delete is still reported.
#define OXEL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define OXEL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define OXEL_POISON(p, n) ((void)(p), (void)(n))
#define OXEL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace oxel_gui {

namespace {

// Before each shape: its block (null for one made alone) and whether it is
// still there. Keeps the shape at the allocator's alignment.
struct alignas(alignof(std::max_align_t)) SlotHead
{
    void* block = nullptr;
    bool live = false;
};

constexpr std::size_t roundUp(std::size_t n, std::size_t to)
{
    return (n + to - 1) / to * to;
}

} // namespace

struct PredictedShapes::Block
{
    // One for each shape there and one for its owner.
    std::atomic<int> refs{1};
    int capacity = 0;
    int made = 0;
    int cursor = 0;
    std::size_t slotSize = roundUp(sizeof(SlotHead) + sizeof(PredictedPolygon), alignof(std::max_align_t));
    char* room = nullptr;

    SlotHead* head(int i) { return reinterpret_cast<SlotHead*>(room + static_cast<std::size_t>(i) * slotSize); }
    void release()
    {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            OXEL_UNPOISON(room, static_cast<std::size_t>(capacity) * slotSize);
            std::free(room);
            delete this;
        }
    }
};

PredictedShapes::PredictedShapes(int count) : m_block(new Block)
{
    if (count > 0) {
        m_block->room = static_cast<char*>(std::malloc(static_cast<std::size_t>(count) * m_block->slotSize));
        if (m_block->room) {
            m_block->capacity = count;
            OXEL_POISON(m_block->room, static_cast<std::size_t>(count) * m_block->slotSize);
        }
    }
}

PredictedShapes::~PredictedShapes()
{
    m_block->release();
}

bool PredictedShapes::deleteSome(const QElapsedTimer& clock, qint64 slice)
{
    Block& block = *m_block;
    int looked = 0;
    while (block.cursor < block.made) {
        SlotHead* head = block.head(block.cursor++);
        if (head->live)
            delete reinterpret_cast<PredictedPolygon*>(head + 1);
        // The clock is asked once per 64 shapes.
        if ((++looked & 63) == 0 && clock.elapsed() >= slice)
            return block.cursor >= block.made;
    }
    return true;
}

void* PredictedPolygon::operator new(std::size_t size, PredictedShapes& shapes)
{
    PredictedShapes::Block& block = *shapes.m_block;
    SlotHead* head = nullptr;
    if (block.made < block.capacity && sizeof(SlotHead) + size <= block.slotSize) {
        head = block.head(block.made++);
        OXEL_UNPOISON(head, block.slotSize);
        head->block = &block;
        block.refs.fetch_add(1, std::memory_order_relaxed);
    } else {
        void* alone = std::malloc(sizeof(SlotHead) + size);
        if (!alone)
            throw std::bad_alloc();
        head = static_cast<SlotHead*>(alone);
        head->block = nullptr;
    }
    head->live = true;
    return head + 1;
}

void PredictedPolygon::operator delete(void* p, PredictedShapes&) noexcept
{
    operator delete(p);
}

void PredictedPolygon::operator delete(void* p) noexcept
{
    if (!p)
        return;
    SlotHead* head = static_cast<SlotHead*>(p) - 1;
    head->live = false;
    if (auto* block = static_cast<PredictedShapes::Block*>(head->block)) {
        // The head stays readable: the slices look at it.
        OXEL_POISON(p, block->slotSize - sizeof(SlotHead));
        block->release();
    } else {
        std::free(head);
    }
}

} // namespace oxel_gui
