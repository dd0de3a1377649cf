#pragma once
#include <QColor>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace GeometryHelper {
struct Polygon;
}

namespace oxel_gui {

class IShape;
class PredictedShapes;
class wxBaseGraphicsView;

// Predicted polygons of a prediction: image key to its polygons, each a list
// of points.
using PredictionPolygons = QMap<QString, QList<QList<QPointF>>>;

// Holds a zoomable picture view in a layout of its own (the view becomes its
// Qt child) and shows one image of an imageset with the polygons of a
// prediction. Every drawn polygon is also stored: it becomes the geometry of
// the ROI row at the same position of the prediction's group on that image,
// or a new ROI row when there are fewer rows.
class wxImageContainer : public QWidget
{
    Q_OBJECT
public:
    wxImageContainer(wxBaseGraphicsView* view, QWidget* parent);
    ~wxImageContainer() override;

    wxBaseGraphicsView* view() const { return m_view; }
    // Marks a container that only holds its view (the annotation screen's).
    void setUnusedFlag(bool flag) { m_unusedFlag = flag; }
    bool unusedFlag() const { return m_unusedFlag; }

    // Loads the picture of the imageset's first image; draws nothing.
    void setImageset(const std::string& key);
    void setPredictionKey(const std::string& key) { m_predictionKey = key; }
    void setPredictionRois(const PredictionPolygons& rois) { m_imageRoisMap = rois; }
    void setPointsInImagePixels(bool inImagePixels) { m_pointsInImagePixels = inImagePixels; }
    void setModelInputSize(QSizeF size) { m_modelInputSize = size; }
    void setThreshold(double threshold) { m_threshold = threshold; }
    void setCustomInfoMap(std::unordered_map<std::string, std::string>* map) { m_customInfoMap = map; }
    // Hides and disables every shape of the view (or shows and enables them);
    // shapes drawn later follow.
    void setRoisHidden(bool hidden);

    std::string currentImageKey() const { return m_currentImageKey; }
    std::string imagesetKey() const { return m_imagesetKey; }
    const std::string& predictionKey() const { return m_predictionKey; }
    double threshold() const { return m_threshold; }
    bool roisHidden() const { return m_roisHidden; }
    bool pointsInImagePixels() const { return m_pointsInImagePixels; }
    const PredictionPolygons& predictionRois() const { return m_imageRoisMap; }
    // How long one slice of deleting the shapes shown before may take.
    void setDropSliceForTests(qint64 ms) { m_dropSliceMs = ms; }

    // Shows the newest image row with that key, with its polygons when
    // drawPredictions is set. An unknown key removes the shapes and empties
    // the current key.
    void showImage(const std::string& key, bool drawPredictions);
    // The neighbour of the current image in the imageset (wrapping around),
    // with its polygons.
    void showNextImage();
    void showPreviousImage();
    // What kept the last show from storing every region's row; empty when
    // all were stored.
    const QString& storeFailure() const { return m_storeFailure; }

signals:
    // The rows of the image shown could not all be stored (a full disk): its
    // regions stay shown, and showing it again stores the rest.
    void rowsNotStored(const QString& message);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct ImageDrawing;
    struct RowWrites;
    // Deletes the shapes drawn so far a slice at a time, the window getting
    // its events between slices; false when another show began meanwhile
    // or the viewer went.
    bool dropShapesBesideTheWindow(unsigned serial);
    // The rows of an image's polygons, read on a worker once the writes of
    // an earlier drawing are done.
    static QFuture<std::shared_ptr<ImageDrawing>> readDrawing(const std::string& imageKey,
                                                             const std::string& predictionKey, int expected,
                                                             QFuture<void> writesBefore);
    // The rows read for the current image, or an empty future to read them.
    void drawPredictions(QFuture<std::shared_ptr<ImageDrawing>> rows);
    IShape* drawShape(PredictedShapes& shapes, const GeometryHelper::Polygon& polygon, QPoint pictureHalf,
                      const ImageDrawing& drawing, const QColor& groupColor, int index);
    void setInfoTip(IShape* shape, const std::string& roiKey) const;
    // From polygon points to the scene; false (nothing to draw) for a
    // divisor of 0 or less.
    bool predictionScale(int imageWidth, int imageHeight, QPointF* scale) const;
    // False for an empty polygon.
    static bool scaledPolygon(const QList<QPointF>& points, QPointF scale, GeometryHelper::Polygon* out);
    void showNeighbour(int step);

    std::string m_imagesetKey;
    std::string m_predictionKey;
    std::string m_currentImageKey;
    wxBaseGraphicsView* m_view = nullptr;
    bool m_pointsInImagePixels = false;
    bool m_unusedFlag = false;
    bool m_roisHidden = false;
    // Counts the images shown, so that a show that waited knows whether
    // another one began meanwhile.
    unsigned m_showSerial = 0;
    double m_threshold = 0.0;
    QSizeF m_modelInputSize{0.0, 0.0};
    PredictionPolygons m_imageRoisMap;
    std::unordered_map<std::string, std::string>* m_customInfoMap = nullptr;
    // The row writes of the last drawing, and when they are done.
    std::shared_ptr<RowWrites> m_rowWrites;
    QFuture<void> m_rowWritesDone;
    // The blocks of the shapes drawn, oldest first.
    std::vector<std::shared_ptr<PredictedShapes>> m_drawnShapes;
    qint64 m_dropSliceMs;
    QString m_storeFailure;
};

} // namespace oxel_gui
