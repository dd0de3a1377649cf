#include "shell/PlaceholderScreens.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/Fonts.h"

namespace oxel_train_gui {

namespace {

QLabel* titleLabel(QWidget* parent, const QString& title)
{
    auto* label = new QLabel(title, parent);
    label->setObjectName(QStringLiteral("placeholderTitle"));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(loadInterFonts()->interFontFamily(57, 21));
    label->setStyleSheet(QStringLiteral("color: rgb(222,222,222); background: transparent;"));
    auto* layout = new QVBoxLayout(parent);
    layout->addWidget(label);
    return label;
}

} // namespace

PlaceholderScreen::PlaceholderScreen(QWidget* parent, const QString& title) : scrScreenQt(parent)
{
    setObjectName(QStringLiteral("screen_") + title);
    setBackgroundColor(QColor(34, 37, 42));
    m_title = titleLabel(this, title);
}

QString PlaceholderScreen::title() const
{
    return m_title->text();
}

PlaceholderPage::PlaceholderPage(QWidget* parent, const QString& title) : QWidget(parent)
{
    setObjectName(QStringLiteral("page_") + title);
    m_title = titleLabel(this, title);
}

QString PlaceholderPage::title() const
{
    return m_title->text();
}

void PlaceholderPage::fitToParent()
{
    if (QWidget* parent = parentWidget()) {
        move(0, 76);
        resize(parent->width(), parent->height() - 76);
    }
}

void PlaceholderPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(34, 37, 42));
}

} // namespace oxel_train_gui
