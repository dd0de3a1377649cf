/*
 * Works round two effects of style sheets on single widgets. One function has the style evaluate a
 * widget again; the other sets a placeholder colour and leaves an event filter on the widget that
 * sets it again after style and palette changes.
 */
#include "widgets/StyleHelpers.h"

#include <QEvent>
#include <QPalette>
#include <QStyle>
#include <QWidget>

namespace oxel_gui {

void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

namespace {

void applyPlaceholderColor(QWidget* widget, const QColor& color)
{
    QPalette pal = widget->palette();
    bool same = true;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        same = same && pal.color(g, QPalette::PlaceholderText) == color;
    // setPalette() sends a PaletteChange, which the filter answers by calling this function again;
    // returning once all three groups match ends that cycle.
    if (same)
        return;
    pal.setColor(QPalette::All, QPalette::PlaceholderText, color);
    widget->setPalette(pal);
}

class PlaceholderColorKeeper : public QObject
{
public:
    // The widget is the parent, so the filter is destroyed with it.
    PlaceholderColorKeeper(QWidget* widget, const QColor& color) : QObject(widget), m_color(color) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Polish and StyleChange arrive after the style has set its palette.
        const QEvent::Type t = event->type();
        if (t == QEvent::Polish || t == QEvent::StyleChange || t == QEvent::PaletteChange)
            applyPlaceholderColor(static_cast<QWidget*>(watched), m_color);
        return false;
    }

private:
    QColor m_color;
};

} // namespace

void keepPlaceholderColor(QWidget* widget, const QColor& color)
{
    applyPlaceholderColor(widget, color);
    widget->installEventFilter(new PlaceholderColorKeeper(widget, color));
}

} // namespace oxel_gui
