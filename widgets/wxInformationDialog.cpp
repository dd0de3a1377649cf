/*
 * Builds a reusable notice and fits its height to the text each time it is shown. The setters only
 * change the icon or the label; setVisible(true), which show() and exec() both reach, then
 * measures the layout and fixes the size. Text set while the dialog is open therefore does not
 * resize it until it is shown again. The cross and OK both just close it, so the owner can set a
 * new text and open it again.
 */
#include "widgets/wxInformationDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariant>

#include "core/Fonts.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImage.h"
#include "widgets/wxImageButton.h"

#include <algorithm>

namespace oxel_gui {

namespace {
constexpr int kWidth = 432;
constexpr int kHeight = 520;
} // namespace

QString escapeServerText(const QString& text)
{
    // Escaping comes first, or it would also escape the break tags added below. CRLF is reduced to
    // LF before the second replacement, so a Windows line end gives one break and leaves no
    // carriage return behind.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return escaped;
}

dialogInfo::dialogInfo(QWidget* parent) : QDialog(parent)
{
    IconRegistry* icons = IconRegistry::instance();
    loadInterFonts();

    setFixedSize(kWidth, kHeight);
    setStyleSheet(QStringLiteral("QDialog{background-color: #1A1D21;}"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 30);

    auto* topRow = new QHBoxLayout();
    topRow->addStretch();
    auto* closeButton = new wxImageButton(
        QSize(24, 24), QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
        QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"), QString(), QSize(24, 24));
    closeButton->setObjectName(QStringLiteral("closeButton"));
    topRow->addWidget(closeButton);
    layout->addLayout(topRow);
    layout->addSpacing(26);

    auto* iconRow = new QHBoxLayout();
    m_icon = new wxImage(this, *icons->warningCirclePixmap(), 80, 80);
    m_icon->setObjectName(QStringLiteral("icon"));
    m_icon->setFixedSize(80, 80);
    iconRow->addWidget(m_icon);
    layout->addLayout(iconRow);
    layout->addSpacing(30);

    titleLabel = new QLabel(QStringLiteral("Title"), this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(
        QStringLiteral("color: white; font-size: 35px; font-family: Inter; font-weight: 600;"));
    layout->addWidget(titleLabel);
    layout->addSpacing(20);

    textLabel = new QLabel(QStringLiteral("Info"), this);
    textLabel->setObjectName(QStringLiteral("textLabel"));
    textLabel->setTextFormat(Qt::RichText);
    textLabel->setAlignment(Qt::AlignCenter);
    textLabel->setWordWrap(true);
    textLabel->setOpenExternalLinks(false);
    textLabel->setStyleSheet(
        QStringLiteral("color: #BDBDBD; font-size: 18px; font-family: Inter; font-weight: 400;"));
    layout->addWidget(textLabel);
    // Spare height is shared between this stretch and the one below the button; the fixed 90 px
    // keep OK away from the text when there is none to share.
    layout->addStretch();
    layout->addSpacing(90);

    m_okButton = new wxButton(this, QStringLiteral("OK"));
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setFixedSize(156, 40);
    m_okButton->setProperty("type", "green_button");
    layout->addWidget(m_okButton, 0, Qt::AlignHCenter);
    layout->addStretch();

    connect(closeButton, &QToolButton::clicked, this, &QWidget::close);
    connect(m_okButton, &QPushButton::clicked, this, &QWidget::close);
}

void dialogInfo::fitHeightToText()
{
    QLayout* form = layout();
    if (!form)
        return;
    // Drops cached size hints, which may still belong to the previous text.
    form->invalidate();
    // A text needing 480 px gives 520, one needing 700 gives 700. With 600 px available on the
    // screen that 700 becomes 600, but with 500 px available the inner max keeps 520.
    int height = std::max(kHeight, form->totalHeightForWidth(kWidth));
    // Never taller than the screen it opens on.
    if (const QScreen* shown = (parentWidget() ? parentWidget()->screen() : screen()))
        height = std::min(height, std::max(kHeight, shown->availableGeometry().height()));
    // Also shrinks the dialog back to 520 px when a short text follows a long one.
    if (size() != QSize(kWidth, height))
        setFixedSize(kWidth, height);
}

void dialogInfo::setVisible(bool visible)
{
    // Before the dialog centres itself on its parent.
    if (visible)
        fitHeightToText();
    QDialog::setVisible(visible);
}

void dialogInfo::setIcon(const QPixmap& pixmap)
{
    if (!m_icon)
        return;
    // Stretched to a square: a 120 by 60 pixmap loses its proportions.
    m_icon->setPixmap(pixmap.scaled(80, 80, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void dialogInfo::setWarningIcon()
{
    setIcon(*IconRegistry::instance()->warningCirclePixmap());
}

void dialogInfo::setText(const QString& richText)
{
    textLabel->setText(richText);
}

void dialogInfo::setServerText(const QString& text)
{
    textLabel->setText(escapeServerText(text));
}

} // namespace oxel_gui
