/*
 * Builds the pieces that wizard pages with a searchable list have in common. The two add functions
 * append to a layout the caller supplies, parent the new widgets to the given page or row, and
 * return pointers to the parts the caller still has to fill, connect or switch. No state is kept
 * here between calls, and no signals are connected, so filtering, selection and the empty state
 * are up to the page.
 */
#include "widgets/wxWizardList.h"

#include "core/Fonts.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxImage.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxWidgetList.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariant>

namespace oxel_gui {

FolderRowHead addFolderRowHead(QHBoxLayout* layout, QWidget* row, const QString& name, const QString& detail)
{
    InterFontProvider* fonts = loadInterFonts();
    layout->addSpacing(24);
    layout->addWidget(new wxImage(row, *IconRegistry::instance()->folderBorderPixmap(), 42, 42));
    layout->addSpacing(9);
    auto* block = new QVBoxLayout();
    block->setContentsMargins(0, 0, 0, 0);
    FolderRowHead head;
    head.name = new QLabel(name, row);
    // This sets a dynamic property, which QLabel itself does not paint from; a colour appears only
    // where a style sheet matches on it.
    head.name->setProperty("color", QStringLiteral("white"));
    head.name->setFont(fonts->interFontFamily(QFont::Normal, 11));
    head.detail = new QLabel(detail, row);
    head.detail->setProperty("color", QStringLiteral("gray"));
    head.detail->setFont(fonts->interFontFamily(QFont::Normal, 9));
    // Equal stretches above and below keep the two labels together at mid-height, however tall the
    // row is.
    block->addStretch();
    block->addWidget(head.name);
    block->addWidget(head.detail);
    block->addStretch();
    layout->addLayout(block);
    return head;
}

SearchableList addSearchableList(QVBoxLayout* layout, QWidget* page, int searchWidth, const QString& emptyText)
{
    InterFontProvider* fonts = loadInterFonts();
    SearchableList parts;
    layout->addSpacing(20);
    parts.search = new wxSearchBox(page, QSize(20, 20));
    parts.search->setFont(fonts->interFontFamily(QFont::Normal, 12));
    parts.search->setFixedSize(searchWidth, 48);
    parts.search->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    parts.search->setTextMargins(20, 0, 0, 0);
    layout->addWidget(parts.search);
    layout->addSpacing(20);

    parts.empty = new QLabel(emptyText, page);
    parts.empty->setProperty("color", QStringLiteral("white"));
    parts.empty->setFont(fonts->interFontFamily(QFont::Normal, 10));
    parts.empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    parts.empty->setAlignment(Qt::AlignCenter);
    // A hidden widget takes no room in a layout. Nothing here shows the label again, so the page
    // must swap it with the scroll area.
    parts.empty->hide();
    layout->addWidget(parts.empty);

    parts.scroll = new QScrollArea(page);
    parts.scroll->setWidgetResizable(true);
    parts.scroll->setFrameShape(QFrame::NoFrame);
    parts.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    parts.scroll->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    parts.scroll->setMinimumSize(20, 20);
    parts.list = new wxWidgetList(parts.scroll);
    // The scroll area now owns the list and, being resizable, fits it to the viewport's width.
    parts.scroll->setWidget(parts.list);
    layout->addWidget(parts.scroll);
    return parts;
}

bool wizardKeyPassesOn(QKeyEvent* event, const char* pageName)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        qDebug().noquote() << QStringLiteral("Enter key pressed in %1!").arg(QLatin1String(pageName));
        return true;
    }
    // Accepting stops propagation: Escape, for example, returns false and does not reach the
    // parent widget.
    event->accept();
    return false;
}

wxImage* makeRowAlert(QWidget* row)
{
    // The image is in no layout yet; the caller places it.
    return new wxImage(row, *IconRegistry::instance()->alertTrianglePixmap(), 21, 21);
}

} // namespace oxel_gui
