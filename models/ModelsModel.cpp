/*
 * Holds a list of models as table rows and formats their fields for a view. The rows come in
 * through setModels() or addModel() and stay in the order given. data() serves shortened texts for
 * display and full ones as tooltips, while the accessors by row return the unformatted fields.
 * Every change to the list is a full model reset.
 */
#include "models/ModelsModel.h"
#include "widgets/PlainToolTip.h"

#include <QDateTime>

namespace oxel_gui {

namespace {

QString elided(const std::string& text, int length)
{
    const QString s = QString::fromStdString(text);
    return s.size() > length ? s.left(length) + QStringLiteral("...") : s;
}

} // namespace

// The icon is loaded once and shared by all rows.
ModelsModel::ModelsModel(QObject* parent)
    : QAbstractTableModel(parent), m_rowPixmap(QStringLiteral(":/Icons/Assets/Icons/Training/model_table.svg"))
{
}

int ModelsModel::rowCount(const QModelIndex&) const
{
    return int(m_models.size());
}

int ModelsModel::columnCount(const QModelIndex&) const
{
    // data() fills columns 1 to 7 only; column 0 and columns 8 to 10 carry no value and have empty
    // headings.
    return 11;
}

QString ModelsModel::classNamesToolTip(const std::vector<std::string>& names)
{
    QString tip = QStringLiteral("Class Names:\n-----------------\n");
    for (const std::string& name : names)
        tip += QString::fromStdString(name) + QLatin1Char('\n');
    // Takes off the last line break; without names that is the one after the dashes.
    tip.chop(1);
    return tip;
}

QVariant ModelsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !validRow(index.row()))
        return QVariant();
    const Http::DtoModelWithParams& model = m_models[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 2: return elided(model.name, 60);
        // Only the display is shortened: modelTypeAt() still returns "anomaly_detection", the
        // value to compare with.
        case 3:
            return model.model_type == "anomaly_detection" ? QStringLiteral("anomaly")
                                                           : QString::fromStdString(model.model_type);
        case 4: return QString::fromStdString(model.model_arch);
        // All cells are left aligned, so the leading spaces are what moves the number in from the
        // edge.
        case 5: return QStringLiteral("         ") + QString::number(model.state_names.size());
        case 6: return model.imageset_name.empty() ? QStringLiteral("N/A") : elided(model.imageset_name, 30);
        case 7:
            // The hour runs from 0 to 23, since the format has no AM/PM part. A date that is not
            // in ISO form gives an empty cell.
            return QDateTime::fromString(QString::fromStdString(model.date), Qt::ISODate)
                .toString(QStringLiteral("MMM d,yyyy h:mm:ss"));
        default: return QVariant();
        }
    case Qt::DecorationRole:
        return index.column() == 1 ? QVariant(m_rowPixmap) : QVariant();
    case Qt::ToolTipRole:
        switch (index.column()) {
        case 2: return plainToolTip(QString::fromStdString(model.name));
        case 5: return plainToolTip(classNamesToolTip(model.state_names));
        case 6: return plainToolTip(QString::fromStdString(model.imageset_name));
        default: return QVariant();
        }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::UserRole:
        // Answered for every column, so the model's key can be had from whichever cell was
        // clicked.
        return QString::fromStdString(model.key);
    default:
        return QVariant();
    }
}

QVariant ModelsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 1: return QStringLiteral(" ");
    case 2: return QStringLiteral("NAME");
    case 3: return QStringLiteral("TYPE");
    case 4: return QStringLiteral("ARCHITECTURE");
    case 5: return QStringLiteral("CLASSES");
    case 6: return QStringLiteral("SOURCE IMAGESET");
    case 7: return QStringLiteral("DATE");
    case 0:
    case 8:
    case 9:
    case 10: return QString();
    default: return QVariant();
    }
}

void ModelsModel::addModel(const Http::DtoModelWithParams& model)
{
    // A reset makes views drop their selection and invalidates indexes held elsewhere; for many
    // models one setModels() call causes a single reset.
    beginResetModel();
    m_models.push_back(model);
    endResetModel();
}

void ModelsModel::setModels(std::vector<Http::DtoModelWithParams> models)
{
    beginResetModel();
    m_models = std::move(models);
    endResetModel();
}

void ModelsModel::clear()
{
    beginResetModel();
    m_models.clear();
    endResetModel();
}

// Returns a copy, which stays usable after the list changes. A row outside the list gives a
// default object, and the accessors below give an empty string, so callers must allow for both.
// Rows are counted in this model, so an index from a sorting or filtering proxy has to be mapped
// first.
Http::DtoModelWithParams ModelsModel::modelAt(int row) const
{
    return validRow(row) ? m_models[size_t(row)] : Http::DtoModelWithParams{};
}

std::string ModelsModel::nameAt(int row) const
{
    return validRow(row) ? m_models[size_t(row)].name : std::string();
}

std::string ModelsModel::modelTypeAt(int row) const
{
    return validRow(row) ? m_models[size_t(row)].model_type : std::string();
}

std::string ModelsModel::taskKeyAt(int row) const
{
    return validRow(row) ? m_models[size_t(row)].task_key : std::string();
}

std::string ModelsModel::trainImagesetKeyAt(int row) const
{
    return validRow(row) ? m_models[size_t(row)].train_imageset_key : std::string();
}

} // namespace oxel_gui
