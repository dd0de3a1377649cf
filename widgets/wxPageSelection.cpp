#include "widgets/wxPageSelection.h"

#include "core/Fonts.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace oxel_gui {

namespace {
constexpr int kPageButtons = 5;
const char* const kIconFolder = ":/Icons/Assets/Icons/Shared/Navbar Icons/";

QToolButton* navigationButton(const QString& name)
{
    auto* button = new QToolButton;
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(24, 24));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setIcon(QIcon(QString(kIconFolder) + name + ".svg"));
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

void setPageBackground(QPushButton* button, const QString& colour)
{
    button->setStyleSheet("QPushButton{text-align: center;background-color: " + colour
                          + ";color: rgb(255,255,255);}QPushButton::hover{text-align: center;background-color: "
                          + colour + ";color: rgb(212,212,212);}QPushButton::pressed{text-align: center;"
                          "background-color: " + colour + ";color: rgb(170,170,170);}");
}
} // namespace

wxPageSelection::wxPageSelection() : QWidget(nullptr)
{
    setFixedHeight(24);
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
        auto* button = new QPushButton(QString::number(i));
        button->setFont(fonts->interFontFamily(QFont::Normal, 11));
        button->setFixedSize(32, 24);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setPageBackground(button, "transparent");
        m_pagesLayout->addWidget(button);
        m_pageButtons.append(button);
        connect(button, &QPushButton::clicked, this, [this, button] { onPageButtonClicked(button); });
    }
    m_rightEllipsis = ellipsisLabel(fonts);
    m_next = navigationButton("Next");
    m_last = navigationButton("ToEnd");

    layout->addWidget(m_first);
    layout->addWidget(m_previous);
    layout->addWidget(m_leftEllipsis);
    layout->addLayout(m_pagesLayout);
    layout->addWidget(m_rightEllipsis);
    layout->addWidget(m_next);
    layout->addWidget(m_last);

    connect(m_first, &QToolButton::clicked, this, &wxPageSelection::gotoFirstPageButtonClicked);
    connect(m_previous, &QToolButton::clicked, this, &wxPageSelection::previousPageButtonClicked);
    connect(m_next, &QToolButton::clicked, this, &wxPageSelection::nextPageButtonClicked);
    connect(m_last, &QToolButton::clicked, this, &wxPageSelection::gotoLastPageButtonClicked);
}

void wxPageSelection::onPageButtonClicked(QPushButton* button)
{
    qDebug() << "Page: " << button->text();
    bool ok = false;
    const int page = button->text().toInt(&ok);
    if (ok)
        emit pageChanged(page);
}

void wxPageSelection::setPages(int currentPage, int totalPages)
{
    for (QPushButton* button : qAsConst(m_pageButtons)) {
        button->hide();
        setPageBackground(button, "transparent");
    }
    m_leftEllipsis->show();
    m_rightEllipsis->show();

    const int start = (currentPage - 1) / kPageButtons * kPageButtons;
    const int count = qMin(totalPages - start, kPageButtons);
    for (int i = 0; i < count; ++i) {
        QPushButton* button = m_pageButtons.at(i);
        const int number = start + i + 1;
        button->setText(QString::number(number));
        button->show();
        if (number == currentPage)
            setPageBackground(button, "#43bd43");
        if (number == 1)
            m_leftEllipsis->hide();
        if (number == totalPages)
            m_rightEllipsis->hide();
    }
}

} // namespace oxel_gui
