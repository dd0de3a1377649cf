/*
 * Lays out navigation icons around five reusable page buttons and reports clicks as signals. No
 * page number is stored: setPages writes the numbers into the buttons' texts, and a click reads
 * its number back from there. A click therefore moves nothing by itself; whoever receives the
 * signal calls setPages with the new state. The same call is needed once at the start, since the
 * constructor leaves 1 to 5 and both ellipses in place.
 */
#include "widgets/wxPageSelection.h"
#include "widgets/wxNotification.h"

#include "core/Fonts.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImageButton.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>

namespace oxel_gui {

namespace {
constexpr int kPageButtons = 5;
const char* const kIconFolder = ":/Icons/Assets/Icons/Shared/Navbar Icons/";

// Three files are derived from one name: "Next" gives Next.svg, NextHovered.svg and
// NextDisabled.svg in the icon folder.
wxImageButton* navigationButton(const QString& name)
{
    const QString base = QString(kIconFolder) + name;
    auto* button = new wxImageButton(QSize(24, 24), base + ".svg", base + "Hovered.svg", base + "Disabled.svg",
                                     QSize(24, 24));
    button->setFixedSize(24, 24);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->refreshIcon();
    return button;
}

QLabel* ellipsisLabel(InterFontProvider* fonts)
{
    auto* label = new QLabel("...");
    label->setMinimumSize(12, 24);
    label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    label->setFont(fonts->interFontFamily(57, 10));
    label->setStyleSheet("color: white;");
    return label;
}

} // namespace

wxPageSelection::wxPageSelection() : QWidget(nullptr)
{
    setFixedHeight(24);
    // A notice must leave the pager free to click.
    setProperty(wxNotification::kKeepClearProperty, true);
    InterFontProvider* fonts = loadInterFonts();
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_first = navigationButton("ToStart");
    m_previous = navigationButton("Previous");
    m_leftEllipsis = ellipsisLabel(fonts);
    m_pagesLayout = new QHBoxLayout;
    m_pagesLayout->setSpacing(6);
    m_pagesLayout->setContentsMargins(0, 0, 0, 0);
    for (int i = 1; i <= kPageButtons; ++i) {
        auto* button = new wxTextButton(nullptr, QString::number(i), Qt::AlignCenter, "rgb(255,255,255)");
        button->setFont(fonts->interFontFamily(QFont::Normal, 11));
        button->setFixedSize(32, 24);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_pagesLayout->addWidget(button);
        m_pageButtons.append(button);
        // Captures the button and not its number, because setPages gives the same button another
        // number later.
        connect(button, &wxTextButton::clicked, this, [this, button] { onPageButtonClicked(button); });
    }
    m_rightEllipsis = ellipsisLabel(fonts);
    m_next = navigationButton("Next");
    m_last = navigationButton("ToEnd");

    layout->addWidget(m_first);
    layout->addWidget(m_previous);
    layout->addWidget(m_leftEllipsis);
    // The page buttons were made without a parent; nesting their layout here hands them to this
    // widget, which then deletes them.
    layout->addLayout(m_pagesLayout);
    layout->addWidget(m_rightEllipsis);
    layout->addWidget(m_next);
    layout->addWidget(m_last);

    connect(m_first, &wxImageButton::clicked, this, &wxPageSelection::gotoFirstPageButtonClicked);
    connect(m_previous, &wxImageButton::clicked, this, &wxPageSelection::previousPageButtonClicked);
    connect(m_next, &wxImageButton::clicked, this, &wxPageSelection::nextPageButtonClicked);
    connect(m_last, &wxImageButton::clicked, this, &wxPageSelection::gotoLastPageButtonClicked);
}

void wxPageSelection::onPageButtonClicked(wxTextButton* button)
{
    qDebug() << "Page: " << button->text();
    bool ok = false;
    const int page = button->text().toInt(&ok);
    if (ok)
        emit pageChanged(page);
}

void wxPageSelection::setPages(int currentPage, int totalPages)
{
    for (wxTextButton* button : qAsConst(m_pageButtons)) {
        button->hide();
        button->setBackgroundColor("transparent");
    }
    // Shown first, then hidden if the block reaches page 1 or the last page: page 7 of 12 keeps
    // both.
    m_leftEllipsis->show();
    m_rightEllipsis->show();

    // Integer division counts the pages before this block: page 7 gives 6 / 5 * 5 = 5, so the
    // buttons read 6 to 10, while page 5 gives 0 and stays in 1 to 5.
    const int start = (currentPage - 1) / kPageButtons * kPageButtons;
    // The last block can be short: page 11 of 12 starts after 10 and shows two buttons; the rest
    // stay hidden by the loop above.
    const int count = qMin(totalPages - start, kPageButtons);
    for (int i = 0; i < count; ++i) {
        wxTextButton* button = m_pageButtons.at(i);
        const int number = start + i + 1;
        button->setText(QString::number(number));
        button->show();
        if (number == currentPage)
            button->setBackgroundColor("#43bd43");
        if (number == 1)
            m_leftEllipsis->hide();
        if (number == totalPages)
            m_rightEllipsis->hide();
    }
}

} // namespace oxel_gui
