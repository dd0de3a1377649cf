/*
 * Gives list screens a common look: a header with title and action button, a position inside the
 * parent, table settings and a date format. The functions keep no state of their own; a screen
 * passes in its widgets and adds its content to the layout that buildListScreenFrame() returns.
 */
#include "shell/ListScreenFrame.h"

#include "core/Fonts.h"
#include "widgets/wxButtons.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace oxel_train_gui {

using namespace oxel_gui;

QVBoxLayout* buildListScreenFrame(QWidget* screen, const QString& titleText, QWidget* actionButton)
{
    InterFontProvider* fonts = loadInterFonts();

    // Becomes the screen's layout, so the screen must not have one yet.
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(32, 16, 32, 16);
    inner->setSpacing(0);
    outer->addLayout(inner);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(32);
    auto* title = new wxTextButton(screen, titleText, Qt::AlignLeft, QStringLiteral("rgb(255,255,255)"));
    QFont titleFont = fonts->interFontFamily(57, 18);
    titleFont.setStyleStrategy(QFont::PreferAntialias);
    title->setFont(titleFont);
    title->setFixedHeight(80);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A heading that does nothing when pressed is no Tab stop.
    title->setFocusPolicy(Qt::NoFocus);
    actionButton->setFixedHeight(40);
    actionButton->setFixedWidth(180);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(actionButton);
    inner->addLayout(header);
    inner->addSpacing(60);
    // What the caller adds starts 156 pixels below the screen's top: margin 16, title 80, spacing
    // 60.
    return inner;
}

void placeListScreen(QWidget* screen)
{
    screen->move(76, 76);
    // A parent of 1920 x 1080 gives 1844 x 932, which leaves 72 pixels free at the bottom. Call
    // this again when the parent's size changes.
    if (screen->parentWidget())
        screen->resize(screen->parentWidget()->width() - 76, screen->parentWidget()->height() - 148);
}

void setUpListTable(QTableView* table)
{
    table->setIconSize(QSize(32, 32));
    table->setMouseTracking(true);
    // Item views get their mouse moves through the viewport, so tracking is needed there too.
    table->viewport()->setMouseTracking(true);
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->verticalScrollBar()->setSingleStep(15);
    // The hidden vertical header still sets the row height. With steps of 15 pixels a row passes
    // in about five.
    table->verticalHeader()->setDefaultSectionSize(72);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setFocusPolicy(Qt::NoFocus);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    table->setShowGrid(false);
}

QString listDateText(const std::string& isoDate)
{
    if (isoDate.empty())
        return QString();
    const QString text = QString::fromStdString(isoDate);
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid())
        return QString();
    // No time zone conversion is made: "2024-03-05T14:07:09Z" reads "Mar 5,2024 14:07:09" in an
    // English locale. Without an AM/PM mark, h counts to 23.
    return QLocale().toString(dt, QStringLiteral("MMM d,yyyy h:mm:ss"));
}

} // namespace oxel_train_gui
