#include "widgets/scrScreenQt.h"

#include <QPainter>

namespace oxel_gui {

namespace {
constexpr int kScreenLeft = 76;
constexpr int kScreenTop = 76;
constexpr int kBarsHeight = 148; // title bar plus status bar
} // namespace

scrScreenQt::scrScreenQt(QWidget* parent) : QWidget(parent)
{
    move(kScreenLeft, kScreenTop);
}

void scrScreenQt::setBackgroundColor(QColor color)
{
    m_backgroundColor = color;
    update();
}

void scrScreenQt::resizeToParent()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    resize(parent->width() - kScreenLeft, parent->height() - kBarsHeight);
}

void scrScreenQt::showScreen()
{
    show();
}

void scrScreenQt::hideScreen()
{
    hide();
}

void scrScreenQt::activate(bool)
{
}

void scrScreenQt::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An unset colour is invalid and fills as opaque black.
    painter.fillRect(rect(), m_backgroundColor);
}

} // namespace oxel_gui
