// The items page: the images of the open imageset.
#include "gallery/GalleryScreen.h"

#include "core/Fonts.h"
#include "gallery/ImageModel.h"
#include "gallery/wxGalleryFolder.h"
#include "widgets/wxButtons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace oxel_train_gui {

using namespace oxel_gui;

// Needs itemsPage to have its QVBoxLayout already, since the static_cast checks nothing, and
// itemsContentStack and noAssetsPage to exist, because they are placed here and not made here.
void GalleryScreen::setupItemsPage()
{
    InterFontProvider* fonts = loadInterFonts();
    auto* page = static_cast<QVBoxLayout*>(itemsPage->layout());

    auto* toolbar = new QHBoxLayout();
    toolbar->setContentsMargins(0, 0, 0, 0);
    toolbar->setSpacing(0);
    toolbar->addSpacing(16);
    auto* galleryButton = new wxTextButton(itemsPage, QStringLiteral("Gallery"), Qt::AlignLeft,
                                           QStringLiteral("rgb(255,255,255)"));
    galleryButton->setFont(fonts->interFontFamily(57, 18));
    galleryButton->setFixedHeight(80);
    connect(galleryButton, &QPushButton::released, this, &GalleryScreen::slotGoToPageFolderView);
    toolbar->addWidget(galleryButton);
    auto* crumb = new QLabel(QStringLiteral(" > "), itemsPage);
    crumb->setStyleSheet(QStringLiteral("color: rgb(122,122,122);"));
    crumb->setFont(fonts->interFontFamily(50, 16));
    crumb->setFixedHeight(80);
    toolbar->addWidget(crumb);
    imageSetButton = new wxTextButton(itemsPage, QStringLiteral("Image Set"), Qt::AlignLeft,
                                      QStringLiteral("rgb(255,255,255)"));
    imageSetButton->setFont(fonts->interFontFamily(57, 18));
    imageSetButton->setFixedHeight(80);
    toolbar->addWidget(imageSetButton);
    toolbar->addStretch();
    page->addLayout(toolbar);

    // The order of the two addWidget calls matters: in a stack that starts empty the table page
    // gets index 0 and noAssetsPage index 1, and enableItemFilters and disableItemFilters switch
    // by these bare numbers.
    auto* tablePage = new QWidget();
    itemsContentStack->addWidget(tablePage);
    itemsContentStack->addWidget(noAssetsPage);
    page->addWidget(itemsContentStack);
    imageModel = new ImageModel(this);
}

void GalleryScreen::focusItemSearch() {}

void GalleryScreen::enableItemFilters()
{
    itemsContentStack->setCurrentIndex(0);
}

// Brings noAssetsPage to the front, the second page added in setupItemsPage, which must have run
// before this call.
void GalleryScreen::disableItemFilters()
{
    itemsContentStack->setCurrentIndex(1);
}

void GalleryScreen::updateItemView() {}

// Brings the open folder's count and icon up to date as a whole, so the image id is not needed;
// without an open folder there is nothing to refresh.
void GalleryScreen::slotImageDeleted(int /*image_id*/)
{
    if (!currentFolder)
        return;
    currentFolder->updateImageCount();
    currentFolder->refreshIcon();
    updateItemView();
}

} // namespace oxel_train_gui
