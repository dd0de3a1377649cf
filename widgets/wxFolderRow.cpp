/*
 * Supplies the shared pieces of folder rows: a head added to the caller's layout, and a separate
 * alert picture. The widgets are children of the row, which deletes them, so returned pointers are
 * valid only as long as the row.
 */
#include "widgets/wxFolderRow.h"

#include "core/Fonts.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxImage.h"

#include <QHBoxLayout>
#include <QLabel>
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
    head.name->setProperty("color", QStringLiteral("white"));
    head.name->setFont(fonts->interFontFamily(QFont::Normal, 11));
    head.detail = new QLabel(detail, row);
    head.detail->setProperty("color", QStringLiteral("gray"));
    head.detail->setFont(fonts->interFontFamily(QFont::Normal, 9));
    // This stretch and the one below the labels keep the two lines together at mid-height in a
    // taller row.
    block->addStretch();
    block->addWidget(head.name);
    block->addWidget(head.detail);
    block->addStretch();
    layout->addLayout(block);
    return head;
}

// The picture is in no layout yet; the caller places it.
wxImage* makeRowAlert(QWidget* row)
{
    return new wxImage(row, *IconRegistry::instance()->alertTrianglePixmap(), 21, 21);
}

} // namespace oxel_gui
