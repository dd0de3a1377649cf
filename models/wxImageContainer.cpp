#include "models/wxImageContainer.h"

#include "annotation/canvas/IShape.h"
#include "annotation/canvas/PolygonItem.h"
#include "annotation/canvas/UpdateGeometryRow.h"
#include "annotation/canvas/wxBaseGraphicsView.h"
#include "shell/ShellState.h"
#include "storage/GeometryRows.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/StateRows.h"
#include "storage/geometry/Geometry.h"
#include "widgets/PlainToolTip.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGraphicsScene>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <vector>

namespace oxel_gui {

namespace {

template <class T>
void freeRecords(std::vector<T*>& records)
{
    for (T* r : records)
        delete r;
    records.clear();
}

// The images of an imageset in id order, or nothing after a database error.
std::vector<ImageRecord*> imagesOfImageset(const std::string& key)
{
    try {
        return selectImagesOfImagesetByKey(key);
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
        return {};
    }
}

bool imagesetExists(const std::string& key)
{
    try {
        return std::unique_ptr<ImagesetRecord>(getImagesetByKey(key)) != nullptr;
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
        return false;
    }
}

std::unique_ptr<ImageRecord> imageRow(const std::string& key)
{
    try {
        return std::unique_ptr<ImageRecord>(imageByKey(key));
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
        return nullptr;
    }
}

// The state colour of the ROI, else the group's parent colour.
QString shapeColor(const std::string& roiKey, const RoiGroupRecord& group)
{
    std::unique_ptr<RoiRecord> roi(selectRoiByKey(roiKey));
    if (roi) {
        std::unique_ptr<RoiStateRecord> link(selectRoiStateOfRoi(roi->id));
        if (link) {
            std::unique_ptr<StateRecord> state(selectStateById(link->state_id));
            if (state)
                return QString::fromStdString(state->state_color);
        }
    }
    return QString::fromStdString(group.parent_color);
}

} // namespace

wxImageContainer::wxImageContainer(wxBaseGraphicsView* view, QWidget* parent) : QWidget(parent), m_view(view)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    if (view)
        layout->addWidget(view);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void wxImageContainer::setImageset(const std::string& key)
{
    m_imagesetKey = key;
    if (!m_view)
        return;
    std::vector<ImageRecord*> images = imagesOfImageset(key);
    if (!images.empty())
        m_view->loadImage(images.front());
    freeRecords(images);
}

void wxImageContainer::setRoisHidden(bool hidden)
{
    m_roisHidden = hidden;
    if (!m_view || !m_view->scene())
        return;
    const QList<QGraphicsItem*> all = m_view->scene()->items();
    for (QGraphicsItem* item : all) {
        if (!dynamic_cast<IShape*>(item))
            continue;
        item->setVisible(!hidden);
        item->setEnabled(!hidden);
    }
}

void wxImageContainer::showImage(const std::string& key, bool drawPredictionsToo)
{
    if (m_imagesetKey.empty() || !m_view)
        return;
    m_view->clearView();
    std::unique_ptr<ImageRecord> image = imageRow(key);
    if (!image) {
        m_currentImageKey.clear();
        return;
    }
    m_currentImageKey = key;
    m_view->loadImage(image.get());
    if (drawPredictionsToo)
        drawPredictions();
}

void wxImageContainer::showNextImage()
{
    showNeighbour(1);
}

void wxImageContainer::showPreviousImage()
{
    showNeighbour(-1);
}

void wxImageContainer::showNeighbour(int step)
{
    if (m_imagesetKey.empty() || m_currentImageKey.empty() || !imagesetExists(m_imagesetKey))
        return;
    std::vector<ImageRecord*> images = imagesOfImageset(m_imagesetKey);
    if (images.empty())
        return;
    const int count = static_cast<int>(images.size());
    int target = 0;
    for (int i = 0; i < count; ++i) {
        if (images[i]->key == m_currentImageKey) {
            target = (i + step + count) % count;
            break;
        }
    }
    const std::string key = images[target]->key;
    freeRecords(images);
    showImage(key, true);
}

void wxImageContainer::drawPredictions()
{
    if (m_predictionKey.empty())
        return;
    const QString key = QString::fromStdString(m_currentImageKey);
    const auto found = m_imageRoisMap.constFind(key);
    if (found == m_imageRoisMap.constEnd())
        return;
    const int count = found->size();
    for (int i = 0; i < count && !applicationQuitting.load(); ++i) {
        drawPrediction(key, i);
        // The window stays responsive between polygons; a quit ends the loop.
        QCoreApplication::processEvents();
        // The image may have changed while events ran.
        if (QString::fromStdString(m_currentImageKey) != key)
            return;
    }
}

bool wxImageContainer::scaledPredictionPolygon(const QList<QPointF>& points, int imageWidth, int imageHeight,
                                               GeometryHelper::Polygon* out) const
{
    if (points.isEmpty()) {
        qDebug() << "Prediction polygon without points skipped";
        return false;
    }
    const QRectF sceneRect = m_view && m_view->scene() ? m_view->scene()->sceneRect() : QRectF();
    const double divisorX = m_pointsInImagePixels ? imageWidth : m_modelInputSize.width();
    const double divisorY = m_pointsInImagePixels ? imageHeight : m_modelInputSize.height();
    if (!(divisorX > 0.0) || !(divisorY > 0.0)) {
        qDebug() << "Prediction polygon skipped: scale divisor is" << divisorX << "x" << divisorY;
        return false;
    }
    const double sx = sceneRect.width() / divisorX;
    const double sy = sceneRect.height() / divisorY;
    out->points.clear();
    out->points.reserve(static_cast<size_t>(points.size()) + 1);
    for (const QPointF& p : points)
        out->points.emplace_back(p.x() * sx, p.y() * sy);
    const GeometryHelper::Point first = out->points.front();
    const GeometryHelper::Point last = out->points.back();
    if (out->points.size() < 3 || last.x != first.x || last.y != first.y)
        out->points.push_back(first);
    return true;
}

void wxImageContainer::drawPrediction(const QString& imageKey, int index)
{
    if (m_currentImageKey.empty() || m_imagesetKey.empty() || !m_view || !m_view->scene())
        return;
    const auto found = m_imageRoisMap.constFind(imageKey);
    if (found == m_imageRoisMap.constEnd()) {
        qDebug() << "Image Key not found in Predictions";
        return;
    }
    if (index < 0 || index >= found->size()) {
        qDebug() << "Prediction Rois position not found" << index;
        return;
    }

    try {
        std::unique_ptr<ImageRecord> image(imageByKey(m_currentImageKey));
        GeometryHelper::Polygon polygon;
        if (!scaledPredictionPolygon(found->at(index), image ? image->width : 0, image ? image->height : 0,
                                     &polygon))
            return;

        const GeometryRecord transient(0, std::string(), "POLYGON", polygon.toWkt(), 0);
        auto* shape = new PolygonItem(m_view->scene(), transient, false);

        std::unique_ptr<RoiGroupRecord> group(selectRoiGroupByKey(m_predictionKey));
        if (!group || !image) {
            if (m_roisHidden) {
                shape->setVisible(false);
                shape->setEnabled(false);
            }
            return;
        }

        // The polygon at this index belongs to the ROI row at the same position.
        std::vector<RoiRecord*> rois = selectRoisOfRoiGroupAndImage(group->id, image->id);
        std::string roiKey;
        if (index < static_cast<int>(rois.size())) {
            roiKey = rois[index]->key;
            std::unique_ptr<GeometryRecord> geometry(selectGeometriesOfRoi(rois[index]->id));
            if (geometry) {
                geometry->wkt = transient.wkt;
                updateGeometryRow(geometry.get());
            }
        } else {
            roiKey = shape->createRoi(group->id, image->id, false, false);
        }
        freeRecords(rois);

        if (!roiKey.empty())
            shape->setColor(QColor(shapeColor(roiKey, *group)));
        else
            shape->setColor(QColor(QString::fromStdString(group->parent_color)));
        shape->setRoiKey(roiKey);
        shape->setFlag(QGraphicsItem::ItemIsMovable, false);
        shape->setFlag(QGraphicsItem::ItemSendsGeometryChanges, false);
        shape->setFlag(QGraphicsItem::ItemIsSelectable, true);
        if (m_customInfoMap && !roiKey.empty()) {
            const auto info = m_customInfoMap->find(roiKey);
            if (info != m_customInfoMap->end() && !info->second.empty())
                shape->setToolTip(oxel_gui::plainToolTip(QString::fromStdString(info->second)));
        }
        if (m_roisHidden) {
            shape->setVisible(false);
            shape->setEnabled(false);
        }
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
    }
}

void wxImageContainer::resizeEvent(QResizeEvent* event)
{
    if (!m_imageRoisMap.isEmpty() && m_view)
        m_view->fitToWindow();
    QWidget::resizeEvent(event);
}

} // namespace oxel_gui
