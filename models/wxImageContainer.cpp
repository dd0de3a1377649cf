#include "models/wxImageContainer.h"

#include "annotation/canvas/wxBaseGraphicsView.h"

#include <QVBoxLayout>

namespace oxel_gui {

wxImageContainer::wxImageContainer(wxBaseGraphicsView* view, QWidget* parent) : QWidget(parent), m_view(view)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    if (view)
        layout->addWidget(view);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

} // namespace oxel_gui
