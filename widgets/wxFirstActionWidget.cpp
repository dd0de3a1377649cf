/*
 * Builds a fixed-size panel once, in its constructor, as a centred column of picture, texts and
 * optional buttons. Clicks on the buttons are passed on as the panel's own signals, so users need
 * not know the buttons. A button that was not asked for is never created, and its accessor returns
 * null. The owner places the panel with centerIn(), which has to be called again when the area
 * changes.
 */
#include "widgets/wxFirstActionWidget.h"

#include "widgets/wxButtons.h"
#include "widgets/wxImage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

namespace oxel_gui {

namespace {
// Equal stretches on both sides keep the widget in the middle. The row has no parent until the
// caller adds it to a layout.
QHBoxLayout* centredRow(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(widget);
    row->addStretch();
    return row;
}
} // namespace

wxFirstActionWidget::wxFirstActionWidget(const QString& title, const QString& subtitle, const QString& actionText,
                                         const QPixmap& icon, bool withAction, QWidget* parent,
                                         const QString& secondaryText, bool withSecondary)
    : QWidget(parent)
{
    // Only the action button decides the height; the secondary button does not change it.
    setFixedSize(700, withAction ? 360 : 190);

    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);

    auto* image = new wxImage(this, icon, 60, 60);
    layout->addLayout(centredRow(image));
    layout->addSpacing(withAction ? 42 : 25);

    m_title = new QLabel(title, this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(
        "color:white; text-align:center; font-family:'Inter'; font-size:30px; font-weight:460;");
    layout->addWidget(m_title);
    layout->addSpacing(12);

    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setStyleSheet(
        "color:grey; text-align:center;  font-family:'Inter'; font-size:18px; font-weight:400;");
    layout->addWidget(m_subtitle);

    if (withAction) {
        m_action = new wxButtonGreen(actionText, this);
        m_action->setFixedWidth(215);
        connect(m_action, &wxButtonGreen::clicked, this, &wxFirstActionWidget::signalActionButtonClicked);
        layout->addSpacing(22);
        layout->addLayout(centredRow(m_action));
    }
    if (withSecondary) {
        m_secondary = new wxButton(this, secondaryText);
        m_secondary->setProperty("type", QStringLiteral("transparent_button"));
        m_secondary->setFixedSize(156, 40);
        connect(m_secondary, &wxButton::clicked, this, &wxFirstActionWidget::signalSecondaryButtonClicked);
        layout->addSpacing(22);
        layout->addLayout(centredRow(m_secondary));
    }
}

// The result is relative to the parent. An area of 1000 by 800 puts a 700 by 360 panel at 150,
// 220; an area 600 wide gives x = -50, so the panel sticks out equally on both sides.
void wxFirstActionWidget::centerIn(QRect area)
{
    const int x = static_cast<int>(area.width() * 0.5 - width() * 0.5);
    const int y = static_cast<int>(area.height() * 0.5 - height() * 0.5);
    move(x, y);
}

} // namespace oxel_gui
