#pragma once
#include <QPointer>

class QGraphicsItem;
class QObject;

namespace oxel_gui {

class IShape;

// A graphics item that an undo command refers to. Holds on the same item
// are counted across all commands; when the last one goes and the item is
// in no scene, the item is deleted: a shape that commands took out of the
// scene belongs to them, and clearing the stack frees it. A shape deleted
// elsewhere (its scene was destroyed) is noticed through its signal
// carrier, and the hold then answers none.
class HeldItem
{
public:
    HeldItem() = default;
    explicit HeldItem(QGraphicsItem* item);
    HeldItem(const HeldItem& other);
    HeldItem& operator=(const HeldItem& other);
    ~HeldItem();

    // The item, or none once it was deleted elsewhere.
    QGraphicsItem* get() const;
    // The item as a shape, or none.
    IShape* shape() const;

    // Items held by any command just now (for tests and leak checks).
    static int heldItemCount();
    // Whether any command holds the item.
    static bool isHeld(const QGraphicsItem* item);

private:
    void retain();
    void release();

    QGraphicsItem* m_item = nullptr;
    QPointer<QObject> m_carrier;
    bool m_hasCarrier = false;
};

} // namespace oxel_gui
