#pragma once
#include <QColor>
#include <QObject>

namespace oxel_gui {

// Carries the signals of a shape; graphics items are no QObjects themselves.
class ShapeObject : public QObject
{
    Q_OBJECT
public:
    explicit ShapeObject(QObject* parent = nullptr) : QObject(parent) {}

signals:
    void colorChanged(QColor newColor);
    // Emitted by the scene just before it takes the shape out.
    void aboutToBeDeleted();
};

} // namespace oxel_gui
