#include "gallery/ImageModel.h"

#include "gallery/wxGalleryFolder.h"

namespace oxel_gui {

ImageModel::ImageModel(QObject* parent) : QAbstractTableModel(parent) {}

int ImageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 0;
}

int ImageModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 10;
}

QVariant ImageModel::data(const QModelIndex&, int) const
{
    return QVariant();
}

bool ImageModel::setCurrentFolder(wxGalleryFolder* folder)
{
    if (m_currentFolder == folder)
        return false;
    m_currentFolder = folder;
    return true;
}

void ImageModel::clearChecks()
{
    checkedIds.clear();
    selectedIds.clear();
}

} // namespace oxel_gui
