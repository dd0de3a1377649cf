/*
 * Scales the pixmap once, when built; scaled contents stay on, so a picture set later fills the
 * label too.
 */
#include "widgets/wxImage.h"

namespace oxel_gui {

wxImage::wxImage(QWidget* parent, const QPixmap& pixmap, int width, int height) : QLabel(parent)
{
    if (!pixmap.isNull())
        setPixmap(pixmap.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    resize(width, height);
    setScaledContents(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace oxel_gui
