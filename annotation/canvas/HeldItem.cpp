/*
 * Counts the holds on each graphics item in one table keyed by the item's address, shared by all
 * HeldItem objects. Constructing or copying adds a hold, and assigning or destroying gives one up.
 * For shapes, a guarded pointer to the signal carrier tells whether the item still exists; an item
 * without a carrier is taken to be alive. The table has no lock, so holds belong on one thread.
 */
#include "annotation/canvas/HeldItem.h"

#include "annotation/canvas/IShape.h"

#include <QGraphicsItem>

#include <unordered_map>

namespace oxel_gui {

namespace {

std::unordered_map<QGraphicsItem*, int>& holds()
{
    static std::unordered_map<QGraphicsItem*, int> all;
    return all;
}

IShape* asShape(QGraphicsItem* item)
{
    return item && item->type() == IShape::Type ? static_cast<IShape*>(item) : nullptr;
}

} // namespace

HeldItem::HeldItem(QGraphicsItem* item) : m_item(item)
{
    if (IShape* s = asShape(item)) {
        m_carrier = s->shapeObject();
        m_hasCarrier = m_carrier != nullptr;
    }
    retain();
}

HeldItem::HeldItem(const HeldItem& other)
    : m_item(other.get()), m_carrier(other.m_carrier), m_hasCarrier(other.m_hasCarrier)
{
    retain();
}

HeldItem& HeldItem::operator=(const HeldItem& other)
{
    if (this == &other)
        return *this;
    // The temporary keeps the new item's count above zero while the old hold goes. If both sides
    // hold the same item, the count runs 2, 3, 2, 3 and ends at 2 again.
    HeldItem copy(other);
    release();
    m_item = copy.m_item;
    m_carrier = copy.m_carrier;
    m_hasCarrier = copy.m_hasCarrier;
    retain();
    return *this;
}

HeldItem::~HeldItem()
{
    release();
}

QGraphicsItem* HeldItem::get() const
{
    // m_hasCarrier tells an item that never had a carrier from one whose carrier has died, since
    // the pointer is null in both cases.
    if (m_hasCarrier && !m_carrier)
        return nullptr;
    return m_item;
}

IShape* HeldItem::shape() const
{
    return asShape(get());
}

int HeldItem::heldItemCount()
{
    return static_cast<int>(holds().size());
}

bool HeldItem::isHeld(const QGraphicsItem* item)
{
    return holds().count(const_cast<QGraphicsItem*>(item)) > 0;
}

void HeldItem::retain()
{
    QGraphicsItem* item = get();
    if (!item)
        return;
    auto& all = holds();
    auto it = all.find(item);
    if (it != all.end()) {
        ++it->second;
        return;
    }
    all.emplace(item, 1);
    // The entry must not outlive the item: a later item at the same address
    // would inherit its count.
    if (m_hasCarrier)
        QObject::connect(m_carrier.data(), &QObject::destroyed, [item] { holds().erase(item); });
}

void HeldItem::release()
{
    QGraphicsItem* item = get();
    // The members are cleared before the possible delete, so this object no longer points at the
    // item while it is being destroyed.
    m_item = nullptr;
    m_carrier = nullptr;
    if (!item)
        return;
    auto& all = holds();
    auto it = all.find(item);
    if (it == all.end())
        return;
    if (--it->second > 0)
        return;
    all.erase(it);
    if (!item->scene())
        delete item;
}

} // namespace oxel_gui
