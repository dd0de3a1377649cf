/*
 * Paints the bar's background, its top border and the user name by hand, while the owner line is
 * an ordinary label in the layout. The name has no widget of its own, so a changed login shows at
 * the next repaint and not before.
 */
#include "session_exchange/SessionBottomBar.h"

#include <QDate>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariant>

#include "core/Fonts.h"
#include "core/LoginState.h"

namespace oxel_train_gui {

SessionBottomBar::SessionBottomBar(QWidget* parent) : BottomBarBase(parent)
{
    setObjectName(QStringLiteral("sessionBottomBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(150);
    // The year is read once, when the bar is built.
    m_ownerLabel = new QLabel(QStringLiteral("Quantiva ") + QString::number(QDate::currentDate().year()), this);
    m_ownerLabel->setObjectName(QStringLiteral("ownerLabel"));
    m_ownerLabel->setProperty("type", QStringLiteral("bottom_bar"));
    m_ownerLabel->setAlignment(Qt::AlignCenter);
    m_ownerLabel->setTextFormat(Qt::PlainText);
    m_ownerLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    layout->addWidget(m_ownerLabel);
    layout->addStretch();
}

QFont SessionBottomBar::nameFont()
{
    QFont font = loadInterFonts()->interFontFamily(QFont::Normal, 10);
    font.setFamily(QStringLiteral("Inter"));
    // Replaces the point size asked for above: a font has either a point size or a pixel size.
    font.setPixelSize(14);
    font.setWeight(QFont::Normal);
    return font;
}

// Measured with the same nameFont() that paintEvent draws with; another font here would cut the
// name too early or too late.
QString SessionBottomBar::shownUserName() const
{
    return QFontMetrics(nameFont()).elidedText(QString::fromStdString(LoginState.user_name), Qt::ElideRight,
                                               kNameWidth);
}

void SessionBottomBar::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(23, 25, 31));
    painter.setPen(QColor(55, 58, 61));
    painter.drawLine(rect().topLeft(), rect().topRight());

    painter.setFont(nameFont());
    painter.setPen(QColor(85, 85, 85));
    // The name starts at the left of its room: in a bar 1000 pixels wide at x = 880.
    painter.drawText(QRect(width() - kNameWidth, 0, kNameWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shownUserName());
    painter.end();
    QWidget::paintEvent(event);
}

} // namespace oxel_train_gui
