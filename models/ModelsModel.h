#pragma once
#include "server/DtoModels.h"

#include <QAbstractTableModel>
#include <QPixmap>

#include <string>
#include <vector>

namespace oxel_gui {

// The rows of the models screen: one server model per row, in display order.
class ModelsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ModelsModel(QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void addModel(const Http::DtoModelWithParams& model);
    // All rows at once, in one reset.
    void setModels(std::vector<Http::DtoModelWithParams> models);
    void clear();

    Http::DtoModelWithParams modelAt(int row) const;
    std::string nameAt(int row) const;
    std::string modelTypeAt(int row) const;
    std::string taskKeyAt(int row) const;
    std::string trainImagesetKeyAt(int row) const;

    // "Class Names:\n-----------------\n" and one name per line.
    static QString classNamesToolTip(const std::vector<std::string>& names);

private:
    bool validRow(int row) const { return row >= 0 && row < int(m_models.size()); }

    std::vector<Http::DtoModelWithParams> m_models;
    QPixmap m_rowPixmap;
};

} // namespace oxel_gui
