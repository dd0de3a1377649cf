#pragma once
#include <QGraphicsScene>

#include <string>

namespace oxel_gui {

// The scene of a single-picture view: the picture item and the ROI shapes
// drawn over it.
class wxBaseGraphicsScene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit wxBaseGraphicsScene(QObject* parent = nullptr);

    // The first shape whose ROI key equals key, or none.
    QGraphicsItem* findItemByRoiKey(std::string key) const;
    // Selects every visible shape.
    void selectAllShapes();

public slots:
    void setSelectedRoi(std::string roi_key);
};

} // namespace oxel_gui
