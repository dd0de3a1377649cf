#include "annotation/canvas/GrabCutOperation.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/ImageCoordinates.h"
#include "annotation/canvas/PolygonItem.h"

#include <QDebug>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPen>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <utility>
#include <vector>

namespace oxel_gui {

GrabCutOperation::GrabCutOperation(GraphicsScene* scene) : m_scene(scene)
{
    if (scene)
        connect(this, &GrabCutOperation::grabCutFinished, scene, &GraphicsScene::newItemAdded);
}

GrabCutOperation::~GrabCutOperation()
{
    // A segmentation still running ends with the operation; its result goes nowhere.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    dropHint();
    m_dragging = false;
}

void GrabCutOperation::dropHint()
{
    if (!m_hintItem)
        return;
    if (m_scene && m_hintItem->scene() == m_scene)
        m_scene->removeItem(m_hintItem);
    delete m_hintItem;
    m_hintItem = nullptr;
}

void GrabCutOperation::cancel()
{
    ++m_generation;  // a segmentation running now finds nothing to give its polygon to
    dropHint();
    m_dragging = false;
    emit showNotification("", false, 0);
}

void GrabCutOperation::pressButton(QGraphicsSceneMouseEvent* event)
{
    if (!m_scene || m_thread)
        return;  // one segmentation at a time; the screen is locked meanwhile
    m_hintOrigin = event->scenePos();
    m_dragging = true;
    emit showNotification("", false, 0);
    dropHint();
    m_hintItem = new QGraphicsRectItem(QRectF(m_hintOrigin, m_hintOrigin));
    QPen pen(QColor(100, 180, 255), 2, Qt::DashLine);
    pen.setCosmetic(true);
    m_hintItem->setPen(pen);
    m_hintItem->setBrush(QColor(100, 180, 255, 30));
    m_hintItem->setZValue(1000);
    m_scene->addItem(m_hintItem);
}

void GrabCutOperation::moveButton(QGraphicsSceneMouseEvent* event, bool)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_dragging || !m_hintItem)
        return;
    m_hintItem->setRect(QRectF(m_hintOrigin, event->scenePos()).normalized());
}

void GrabCutOperation::releaseButton(QGraphicsSceneMouseEvent*)
{
    if (!m_dragging || !m_hintItem)
        return;
    const QRectF r = m_hintItem->rect().normalized();
    dropHint();
    m_dragging = false;
    if (r.width() < kMinHint || r.height() < kMinHint) {
        qDebug() << "GrabCutOperation: hint rect too small, skipping";
        emit grabCutFinished(nullptr);
        return;
    }
    emit showNotification("Running Auto Polygon...", true, -1);
    emit requestLockScreen(true);
    startSegmentation(r);
}

void GrabCutOperation::startSegmentation(QRectF hint)
{
    std::optional<SegmentationInput> input = cutOut(hint);
    if (!input) {
        finishSegmentation(std::nullopt, m_generation, nullptr, 0);
        return;
    }
    // The segmentation takes long: it runs beside the event loop, which goes
    // on painting; nothing of the scene is touched until it is done.
    const QGraphicsPixmapItem* picture = m_scene->pictureItem();
    const qint64 pictureKey = picture->pixmap().cacheKey();
    const int generation = m_generation;
    auto result = std::make_shared<std::optional<GeometryHelper::Polygon>>();
    m_thread = QThread::create([input = std::move(*input), result] { *result = segment(input); });
    connect(m_thread, &QThread::finished, this, [this, result, generation, picture, pictureKey] {
        m_thread->wait();  // finished comes just before the thread's last step
        delete m_thread;
        m_thread = nullptr;
        finishSegmentation(*result, generation, picture, pictureKey);
    });
    m_thread->start();
}

void GrabCutOperation::finishSegmentation(const std::optional<GeometryHelper::Polygon>& outline,
                                          int generation, const QGraphicsPixmapItem* picture, qint64 pictureKey)
{
    emit requestLockScreen(false);
    const QGraphicsPixmapItem* now = m_scene ? m_scene->pictureItem() : nullptr;
    const bool samePicture = !picture || (now == picture && now->pixmap().cacheKey() == pictureKey);
    if (generation != m_generation || !samePicture) {
        // Left the mode or changed the picture meanwhile: the outline belongs nowhere.
        emit showNotification("", false, 0);
        return;
    }
    if (!outline) {
        emit showNotification("Auto Polygon failed. Try a larger or clearer selection.", false,
                              2000);
        return;
    }
    emit showNotification("", false, 0);
    emit grabCutFinished(makePolygon(*outline));
}

PolygonItem* GrabCutOperation::runGrabCut(QRectF hint)
{
    std::optional<SegmentationInput> input = cutOut(hint);
    if (!input)
        return nullptr;
    const std::optional<GeometryHelper::Polygon> outline = segment(*input);
    return outline ? makePolygon(*outline) : nullptr;
}

PolygonItem* GrabCutOperation::makePolygon(const GeometryHelper::Polygon& outline)
{
    const GeometryRecord row(0, "", "POLYGON", outline.toWkt(), 0);
    return new PolygonItem(m_scene, row, false);
}

std::optional<GrabCutOperation::SegmentationInput> GrabCutOperation::cutOut(QRectF hint) const
{
    const QGraphicsPixmapItem* picture = m_scene ? m_scene->pictureItem() : nullptr;
    if (!picture || picture->pixmap().isNull()) {
        qDebug() << "GrabCutOperation: no image item in scene";
        return std::nullopt;
    }
    const QPixmap& pixmap = picture->pixmap();
    const int w = pixmap.width();
    const int h = pixmap.height();
    // Scene to image pixels with the canvas's whole-number halves, so the
    // outline lands where the shapes put it on odd-sized pictures too.
    const QPoint half = imageHalfSize(w, h);
    const QRectF r = QRectF(hint.topLeft() + QPointF(half), hint.size())
                         .intersected(QRectF(0, 0, w, h));
    if (r.width() < kMinHint || r.height() < kMinHint) {
        qDebug() << "GrabCutOperation: hint rect outside image bounds";
        return std::nullopt;
    }
    const QRect crop(static_cast<int>(r.x()), static_cast<int>(r.y()), static_cast<int>(r.width()),
                     static_cast<int>(r.height()));
    // Only the hint's part of the picture is converted and segmented.
    QImage rgb = pixmap.copy(crop).toImage().convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull() || rgb.width() < 3 || rgb.height() < 3) {
        qDebug() << "GrabCutOperation: hint rect outside image bounds";
        return std::nullopt;
    }
    return SegmentationInput{std::move(rgb), crop};
}

std::optional<GeometryHelper::Polygon> GrabCutOperation::segment(const SegmentationInput& input)
{
    // Only plain images and OpenCV here: it runs off the GUI thread.
    const QImage& rgb = input.rgb;
    const QRect& crop = input.crop;
    const cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                       static_cast<size_t>(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::Mat mask;
    try {
        cv::cvtColor(view, bgr, cv::COLOR_RGB2BGR);
        cv::Mat background;
        cv::Mat foreground;
        // The crop's one-pixel border is known background.
        const cv::Rect inner(1, 1, bgr.cols - 2, bgr.rows - 2);
        cv::grabCut(bgr, mask, inner, background, foreground, 5, cv::GC_INIT_WITH_RECT);
    } catch (const cv::Exception& e) {
        qDebug() << "GrabCutOperation: cv::grabCut failed:" << e.what();
        return std::nullopt;
    }

    cv::Mat wanted = (mask == cv::GC_FGD) | (mask == cv::GC_PR_FGD);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(wanted, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    if (contours.empty()) {
        qDebug() << "GrabCutOperation: no contours found";
        return std::nullopt;
    }
    size_t largest = 0;
    double largestArea = -1;
    for (size_t i = 0; i < contours.size(); ++i) {
        const double area = cv::contourArea(contours[i]);
        if (area > largestArea) {
            largestArea = area;
            largest = i;
        }
    }
    if (largestArea < 10.0) {
        qDebug() << "GrabCutOperation: largest contour too small " << largestArea;
        return std::nullopt;
    }
    std::vector<cv::Point> approx;
    const double epsilon = 0.002 * cv::arcLength(contours[largest], true);
    cv::approxPolyDP(contours[largest], approx, epsilon, true);
    if (approx.size() < 3) {
        qDebug() << "GrabCutOperation: approx polygon has fewer than 3 points";
        return std::nullopt;
    }

    GeometryHelper::Polygon outline;
    outline.type = GeometryHelper::kPolygon;
    for (const cv::Point& pt : approx)
        outline.points.emplace_back(crop.x() + pt.x, crop.y() + pt.y);
    const GeometryHelper::Point& first = outline.points.front();
    const GeometryHelper::Point& last = outline.points.back();
    if (first.x != last.x || first.y != last.y)
        outline.points.push_back(first);
    return outline;
}

} // namespace oxel_gui
