#pragma once
#include <QLabel>
#include <QPixmap>

namespace oxel_gui {

// A picture of fixed size; the pixmap is squeezed to the size, ignoring its
// aspect ratio. A null pixmap leaves the label empty but still sized.
class wxImage : public QLabel
{
    Q_OBJECT
public:
    wxImage(QWidget* parent, const QPixmap& pixmap, int width, int height);
};

} // namespace oxel_gui
