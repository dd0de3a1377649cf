/*
 * Shows measurements of one shape or of a selection in a pop-up beside it on the canvas. Two pages
 * of caption and value labels are built once, and showItem and showSelection choose the page,
 * refill its labels, resize the dialog and place it before showing it. The numbers come from two
 * static functions: shapeMetrics works on the outline's points, while overlapPercent paints the
 * outlines into a raster and counts pixels. Placement maps the scene rectangle through the scene's
 * first view and keeps the dialog within that viewport. Losing focus hides it and announces the
 * closing.
 */
#include "annotation/screen/RoiInfoDialog.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/IShape.h"
#include "storage/RoiRows.h"
#include "storage/RowAccess.h"
#include "storage/geometry/Geometry.h"

#include <QFocusEvent>
#include <QFrame>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPolygonF>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace oxel_gui {

namespace {

constexpr int kRaster = 512;
const QString kSquared = QString::fromUtf8("\u00b2");

// The outline's points without a closing point that repeats the first.
std::vector<GeometryHelper::Point> openRing(const GeometryHelper::Polygon& polygon)
{
    // Works on a copy, so the caller's polygon keeps its closing point. A square stored as five
    // points comes back as four; without this the vertex count would be one too high. At most one
    // trailing point is removed.
    std::vector<GeometryHelper::Point> pts = polygon.points;
    if (pts.size() >= 2) {
        const auto& a = pts.front();
        const auto& b = pts.back();
        if (std::fabs(a.x - b.x) <= 1e-6 && std::fabs(a.y - b.y) <= 1e-6)
            pts.pop_back();
    }
    return pts;
}

QString rounded(double v)
{
    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return QString::number(static_cast<long long>(std::llround(v)));
}

QString areaText(double v) { return QStringLiteral("%1 px").arg(rounded(v)) + kSquared; }
QString lengthText(double v) { return QStringLiteral("%1 px").arg(QString::number(v, 'f', 1)); }

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    line->setFrameShape(QFrame::NoFrame);
    line->setStyleSheet(QStringLiteral("border: none; background: #222529;"));
    return line;
}

// IShape is a separate interface, so the cast has to be a dynamic one; scene items that do not
// implement it give null, as does a null item.
IShape* asShape(QGraphicsItem* item)
{
    return item ? dynamic_cast<IShape*>(item) : nullptr;
}

} // namespace

RoiInfoDialog::RoiInfoDialog(GraphicsScene* scene, QWidget* parent)
    : QDialog(parent), m_scene(scene)
{
    if (!parent)
        setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    setProperty("type", "roi_dialog");
    // Leaves the corners outside the rounded panel of paintEvent see-through.
    setAttribute(Qt::WA_TranslucentBackground);

    m_pages = new QStackedWidget(this);
    // The captions are also the lookup keys for setValue. Renaming one here means renaming it in
    // the update functions too, or its value stays at "-" with no error.
    m_pages->addWidget(buildPage(0, QStringLiteral("ROI Details"),
                                 {{"Type"},
                                  {"Area", "Perimeter"},
                                  {"Bounding Box", "Diagonal", "Center"},
                                  {"Vertices"},
                                  {"Created"}}));
    m_pages->addWidget(buildPage(1, QStringLiteral("ROI Selection"),
                                 {{"Count", "Types"},
                                  {"Total Area", "Average Area", "Max Area", "Min Area"},
                                  {"Total Perimeter", "Combined Bbox"},
                                  {"Overlap"}}));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pages);
    hide();
}

RoiInfoDialog::~RoiInfoDialog() = default;

// Builds one page and registers its value labels under their captions. The page number indexes
// m_values, which has two entries, so it must be 0 or 1, and a caption may occur once per page
// because a second one would replace the first in the map.
QWidget* RoiInfoDialog::buildPage(int page, const QString& title, const QList<QStringList>& groups)
{
    auto* widget = new QWidget(this);
    widget->setFixedWidth(330);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(0);

    auto* heading = new QLabel(title, widget);
    heading->setStyleSheet(QStringLiteral(
        "color: rgba(255,255,255,255); font-family: \"Inter\"; font-size: 15px; font-weight: 700;"));
    layout->addWidget(heading);

    bool first = true;
    for (const QStringList& group : groups) {
        // The first rule, below the heading, gets 10 px above and below; the later ones get 8.
        const int gap = first ? 10 : 8;
        first = false;
        layout->addSpacing(gap);
        layout->addWidget(separator(widget));
        layout->addSpacing(gap);
        for (const QString& caption : group) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 3, 0, 3);
            auto* name = new QLabel(caption, widget);
            name->setMinimumWidth(120);
            name->setStyleSheet(QStringLiteral("color: rgba(255,255,255,128); font-family: \"Inter\"; "
                                               "font-size: 13px; font-weight: 600;"));
            auto* value = new QLabel(QStringLiteral("-"), widget);
            value->setStyleSheet(QStringLiteral("color: rgba(255,255,255,220); font-family: \"Inter\"; "
                                                "font-size: 15px; font-weight: 600; padding-bottom: 2px;"));
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setMinimumHeight(24);
            row->addWidget(name);
            row->addStretch();
            row->addWidget(value);
            layout->addLayout(row);
            m_values[page].insert(caption, value);
        }
    }
    return widget;
}

QLabel* RoiInfoDialog::valueLabel(int page, const QString& caption) const
{
    if (page < 0 || page > 1)
        return nullptr;
    return m_values[page].value(caption, nullptr);
}

void RoiInfoDialog::setValue(int page, const QString& caption, const QString& text)
{
    if (QLabel* label = valueLabel(page, caption))
        label->setText(text);
}

// Measures the outline as a closed ring. An outline without points returns the defaults: zeros and
// an empty type.
ShapeMetrics RoiInfoDialog::shapeMetrics(const GeometryHelper::Polygon& polygon)
{
    ShapeMetrics m;
    const std::vector<GeometryHelper::Point> pts = openRing(polygon);
    const int n = static_cast<int>(pts.size());
    if (n == 0)
        return m;
    m.type = QString::fromStdString(GeometryHelper::geometryTypeName(polygon.type));

    // Starting from the first point rather than from zero keeps the origin out of the box when the
    // shape lies away from it.
    double minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (const auto& p : pts) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    m.width = maxX - minX;
    m.height = maxY - minY;
    m.diagonal = std::sqrt(m.width * m.width + m.height * m.height);
    m.centerX = (maxX + minX) / 2;
    m.centerY = (maxY + minY) / 2;

    // The shoelace formula sums cross products along the edges. For the corners (0,0), (4,0),
    // (4,3), (0,3) the terms are 0, 12, 12 and 0, so twiceArea is 24 and the area 12; the edges
    // add up to a perimeter of 14.
    double twiceArea = 0;
    double perimeter = 0;
    for (int i = 0; i < n; ++i) {
        const auto& a = pts[i];
        // The modulo joins the last point to the first. A single point is joined to itself and
        // adds nothing.
        const auto& b = pts[(i + 1) % n];
        twiceArea += a.x * b.y - b.x * a.y;
        perimeter += std::hypot(b.x - a.x, b.y - a.y);
    }
    // The sum is negative for one drawing direction and positive for the other, so its sign is
    // dropped.
    m.area = std::fabs(twiceArea) / 2;
    m.perimeter = perimeter;
    m.vertices = n;
    return m;
}

// Two 10 x 10 squares, the second shifted right by 5, span 15 x 10. The shared strip is 5 wide, so
// the result is about 33.3. The figure is approximate, since it counts raster pixels.
double RoiInfoDialog::overlapPercent(const QList<IShape*>& shapes)
{
    if (shapes.size() < 2)
        return 0;
    std::vector<std::vector<GeometryHelper::Point>> outlines;
    // The limits start inverted so that the first point replaces them all.
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    for (IShape* shape : shapes) {
        if (!shape)
            continue;
        auto pts = openRing(shape->toGeometry());
        if (pts.empty())
            continue;
        for (const auto& p : pts) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        outlines.push_back(std::move(pts));
    }
    // Null shapes and empty outlines were skipped above, so the count is tested again here. An
    // extent below one pixel in either direction also ends as 0, which keeps the scales below from
    // dividing by zero.
    if (outlines.size() < 2 || maxX - minX < 1 || maxY - minY < 1)
        return 0;

    // Each axis has its own scale, so the extent fills the raster whatever its proportions. The
    // stretch affects shared and covered area alike and leaves their ratio unchanged.
    const double sx = kRaster / (maxX - minX);
    const double sy = kRaster / (maxY - minY);
    std::vector<unsigned char> coverage(kRaster * kRaster, 0);
    std::vector<unsigned char> overlap(kRaster * kRaster, 0);
    for (const auto& outline : outlines) {
        QPolygonF polygon;
        for (const auto& p : outline)
            polygon << QPointF((p.x - minX) * sx, (p.y - minY) * sy);
        // Each shape gets a fresh mask, so a pixel becomes shared only through a different shape,
        // never through the same outline crossing itself.
        QImage mask(kRaster, kRaster, QImage::Format_Grayscale8);
        mask.fill(0);
        {
            // The inner scope ends the painter before the mask is read.
            QPainter painter(&mask);
            // Without smoothing or an outline pen a pixel is either in or out, and shapes that
            // merely touch gain no extra border pixels.
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawPolygon(polygon, Qt::OddEvenFill);
        }
        for (int y = 0; y < kRaster; ++y) {
            const uchar* line = mask.constScanLine(y);
            for (int x = 0; x < kRaster; ++x) {
                if (!line[x])
                    continue;
                const int i = y * kRaster + x;
                // The test has to come before the pixel is marked, or each shape would overlap
                // itself. A pixel under three shapes still counts once.
                if (coverage[i])
                    overlap[i] = 1;
                coverage[i] = 1;
            }
        }
    }
    const long long covered = std::count(coverage.begin(), coverage.end(), 1);
    const long long doubled = std::count(overlap.begin(), overlap.end(), 1);
    return covered == 0 ? 0.0 : doubled * 100.0 / covered;
}

// Fills the page for one shape. An item that is not a shape yields zero measurements and no date.
void RoiInfoDialog::updateDetailsPage(QGraphicsItem* item)
{
    IShape* shape = asShape(item);
    const ShapeMetrics m = shape ? shapeMetrics(shape->toGeometry()) : ShapeMetrics();
    // Any type other than RECTANGLE is labelled Polygon.
    setValue(0, "Type", m.type == QLatin1String("RECTANGLE") ? QStringLiteral("Rectangle")
                                                             : QStringLiteral("Polygon"));
    setValue(0, "Area", areaText(m.area));
    setValue(0, "Perimeter", lengthText(m.perimeter));
    setValue(0, "Bounding Box", QStringLiteral("%1 x %2 px").arg(rounded(m.width), rounded(m.height)));
    setValue(0, "Diagonal", lengthText(m.diagonal));
    setValue(0, "Center", QStringLiteral("(%1, %2)").arg(rounded(m.centerX), rounded(m.centerY)));
    setValue(0, "Vertices", QString::number(m.vertices));

    QString created = QStringLiteral("-");
    // A shape without a key has no row to look up, so the dash stays.
    if (shape && !shape->roiKey().empty()) {
        try {
            if (auto roi = rowaccess::owned(selectRoiByKey(shape->roiKey()))) {
                const std::string& date = roi->date;
                // Keeps the part before the first space. With no space, find returns npos and
                // substr keeps the whole text.
                created = QString::fromStdString(date.substr(0, date.find(' ')));
            }
        } catch (const std::exception&) {
            // An unreadable store shows no date, like a missing row.
        }
    }
    setValue(0, "Created", created);
}

void RoiInfoDialog::updateSelectionPage(const QList<IShape*>& shapes)
{
    int rectangles = 0;
    // minArea starts at the largest double so that the first shape replaces it; an empty list
    // resets it to 0 further down.
    double totalArea = 0, maxArea = 0, minArea = std::numeric_limits<double>::max();
    double totalPerimeter = 0;
    for (IShape* shape : shapes) {
        const ShapeMetrics m = shapeMetrics(shape->toGeometry());
        if (m.type == QLatin1String("RECTANGLE"))
            ++rectangles;
        totalArea += m.area;
        maxArea = std::max(maxArea, m.area);
        minArea = std::min(minArea, m.area);
        totalPerimeter += m.perimeter;
    }
    const int count = shapes.size();
    const int polygons = count - rectangles;
    if (count == 0)
        minArea = 0;

    // Two rectangles and three other shapes read "2 Rect, 3 Poly"; a selection of one kind gets
    // the longer form, such as "5 Polygons".
    QString types;
    if (rectangles == 0)
        types = QStringLiteral("%1 Polygons").arg(polygons);
    else if (polygons == 0)
        types = QStringLiteral("%1 Rectangles").arg(rectangles);
    else
        types = QStringLiteral("%1 Rect, %2 Poly").arg(rectangles).arg(polygons);

    setValue(1, "Count", QString::number(count));
    setValue(1, "Types", types);
    setValue(1, "Total Area", areaText(totalArea));
    setValue(1, "Average Area", areaText(count ? totalArea / count : 0));
    setValue(1, "Max Area", areaText(maxArea));
    setValue(1, "Min Area", areaText(minArea));
    setValue(1, "Total Perimeter", lengthText(totalPerimeter));
    // This box comes from the scene's own selection, not from the shapes passed in, so it matches
    // the other rows as long as the two agree.
    const QRectF box = m_scene ? m_scene->selectedItemsBoundingRect() : QRectF();
    setValue(1, "Combined Bbox",
             QStringLiteral("%1 x %2 px").arg(rounded(box.width()), rounded(box.height())));
    setValue(1, "Overlap", QStringLiteral("%1%").arg(QString::number(overlapPercent(shapes), 'f', 1)));
}

void RoiInfoDialog::showItem(QGraphicsItem* item, int imageId)
{
    hide();
    m_imageId = imageId;
    if (item) {
        m_pages->setCurrentIndex(0);
        updateDetailsPage(item);
        // The size must be settled before placing, because placeNear uses the dialog's height and
        // width.
        adjustSize();
        placeNear(item->sceneBoundingRect());
    }
    show();
    raise();
    // The pop-up closes on losing focus, so it has to take focus first.
    setFocus(Qt::PopupFocusReason);
}

void RoiInfoDialog::showSelection(QList<QGraphicsItem*> items, int imageId)
{
    hide();
    m_imageId = imageId;
    // The two lists run in parallel: shapes supplies the measurements and shapeItems the scene
    // rectangles of the same entries.
    QList<IShape*> shapes;
    QList<QGraphicsItem*> shapeItems;
    for (QGraphicsItem* item : items) {
        if (IShape* shape = asShape(item)) {
            shapes.push_back(shape);
            shapeItems.push_back(item);
        }
    }
    if (shapes.isEmpty())
        return;
    // Several items can hold a single shape; that case gets the details page.
    if (shapes.size() == 1) {
        showItem(shapeItems.front(), imageId);
        return;
    }
    m_pages->setCurrentIndex(1);
    updateSelectionPage(shapes);
    adjustSize();
    QRectF united;
    for (QGraphicsItem* item : shapeItems) {
        const QRectF r = item->sceneBoundingRect();
        if (r.isEmpty())
            continue;
        // The first usable rectangle is taken as it is, and the later ones extend it.
        united = united.isNull() ? r : united.united(r);
    }
    placeNear(united);
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

QPoint RoiInfoDialog::toParent(const QPoint& global) const
{
    return parentWidget() ? parentWidget()->mapFromGlobal(global) : global;
}

// Gives the first view's viewport less an 8 px margin on each side, in the coordinates of
// toParent. With no scene or no view it returns false and leaves room untouched.
bool RoiInfoDialog::viewRoom(QRect* room) const
{
    if (!m_scene || m_scene->views().isEmpty())
        return false;
    QWidget* viewport = m_scene->views().first()->viewport();
    const QPoint topLeft = toParent(viewport->mapToGlobal(QPoint(0, 0)));
    *room = QRect(topLeft, viewport->size()).adjusted(8, 8, -8, -8);
    return true;
}

// Tries 10 px below the rectangle's lower left corner, then above it. With the shape from y 400 to
// 500, a pop-up 300 high and room down to 700, below would end at 810, so the top goes to 400 -
// 310 = 90. The clamp then corrects what still sticks out.
void RoiInfoDialog::placeNear(const QRectF& sceneRect)
{
    if (!m_scene || m_scene->views().isEmpty())
        return;
    QGraphicsView* view = m_scene->views().first();
    QWidget* viewport = view->viewport();
    const auto mapped = [&](const QPointF& scenePoint) {
        return toParent(viewport->mapToGlobal(view->mapFromScene(scenePoint)));
    };
    QPoint position = mapped(sceneRect.bottomLeft()) + QPoint(0, 10);
    QRect room;
    viewRoom(&room);
    if (room.bottom() < position.y() + height())
        position = mapped(sceneRect.topLeft()) - QPoint(0, height() + 10);
    move(clampToViewport(position));
}

QPoint RoiInfoDialog::clampToViewport(QPoint position) const
{
    QRect room;
    if (!viewRoom(&room))
        return position;
    // The outer max wins when the dialog is wider than the room, so its left edge stays visible:
    // with room from 8 to 207 and a width of 330, min gives -123 and max brings it back to 8. The
    // same holds for the top edge.
    position.setX(std::max(room.left(), std::min(room.right() - width(), position.x())));
    position.setY(std::max(room.top(), std::min(room.bottom() - height(), position.y())));
    return position;
}

void RoiInfoDialog::focusOutEvent(QFocusEvent* event)
{
    // Hidden before the signal goes out, so listeners find the pop-up already closed.
    hide();
    emit enableRoiInfoDialog(false);
    QDialog::focusOutEvent(event);
}

void RoiInfoDialog::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(70, 74, 80), 1));
    painter.setBrush(QColor(26, 29, 33));
    // The rectangle is one pixel short on the right and bottom so that the 1 px border stays
    // inside the widget.
    painter.drawRoundedRect(QRectF(rect().adjusted(0, 0, -1, -1)), 6, 6, Qt::AbsoluteSize);
    // Two painters may not be active on one widget, so this one ends before the base class paints.
    painter.end();
    QDialog::paintEvent(event);
}

} // namespace oxel_gui
