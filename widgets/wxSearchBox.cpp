/*
 * Paints an icon inside a line edit and clears the text on a click near it. showsClearImage() is
 * the one test of focus and text, and both paintEvent() and imageRect() ask it, so the picture and
 * its size change together. The click is tested against a square of its own. matches() uses no
 * widget state, so a list can filter with it without a box.
 */
#include "widgets/wxSearchBox.h"

#include "widgets/IconRegistry.h"
#include "widgets/StyleHelpers.h"

#include <QVariant>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>

namespace oxel_gui {

bool wxSearchBox::matches(const QString& name, const QString& searchText)
{
    // Only the outer blanks go: " Ab " finds "cab", while a blank between two words must appear in
    // the name.
    const QString needle = searchText.trimmed();
    return needle.isEmpty() || name.contains(needle, Qt::CaseInsensitive);
}

const QString& wxSearchBox::validatorPattern()
{
    static const QString pattern = QStringLiteral(R"([^*?<>|"/\:%&]{1,150})");
    return pattern;
}

wxSearchBox::wxSearchBox(QWidget* parent, const QSize& iconSize)
    : QLineEdit(parent), m_iconSize(iconSize)
{
    setPlaceholderText(QStringLiteral("Search here"));
    setProperty("type", "search_box");
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The validator tests the whole text, so a 151st typed character is refused; deleting down to
    // an empty text still works.
    setValidator(new QRegularExpressionValidator(QRegularExpression(validatorPattern()), this));
    keepPlaceholderColor(this, QColor(QStringLiteral("#909398")));
    update();
}

bool wxSearchBox::showsClearImage() const
{
    return hasFocus() && !text().isEmpty();
}

QRect wxSearchBox::imageRect() const
{
    const QSize size = showsClearImage() ? QSize(14, 14) : m_iconSize;
    return QRect(rect().right() - 34, rect().bottom() / 2 - size.height() / 2, size.width(),
                 size.height());
}

void wxSearchBox::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    IconRegistry* icons = IconRegistry::instance();
    const QImage* image = showsClearImage() ? icons->closeImage() : icons->magniferImage();
    painter.drawImage(imageRect(), *image);
}

void wxSearchBox::mouseReleaseEvent(QMouseEvent* event)
{
    // In a box 60 high, bottom() is 59 and the square starts at y 19.
    const QRect clearSquare(rect().right() - 40, rect().bottom() - 40, 40, 40);
    if (event->button() == Qt::LeftButton && hasFocus() && clearSquare.contains(event->pos()))
        setText(QString());
    QLineEdit::mouseReleaseEvent(event);
}

} // namespace oxel_gui
