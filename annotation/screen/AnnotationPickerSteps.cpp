/*
 * Supplies the model and imageset steps of the import wizards, and holds the process-wide values
 * in which their picks end up. The two make functions ask the program's factory for a page and
 * fall back to a plain list page. A list page refills itself on show, keeps a vector of records
 * parallel to the list rows, and copies the record of the chosen row into the globals. Row changes
 * also drive the signal that enables Next.
 */
#include "annotation/screen/AnnotationPickerSteps.h"

#include "server/RemoteLists.h"
#include "storage/ImagesetRows.h"
#include "storage/RowAccess.h"

#include <QListWidget>
#include <QVBoxLayout>

#include <iostream>

std::string pickedModelKey;
std::string pickedModelName;
std::string pickedModelType;
bool modelPickerForFineTuning = false;
ImagesetRecord pickedImageset;
std::string latestPredictionGroupKey;

namespace oxel_gui {

namespace {

// One list; a picked row enables Next.
class PickerListPage : public QWidget
{
    Q_OBJECT
public:
    // Subclasses connect to the same row signal after this constructor has run. Qt calls slots in
    // connection order, so Next is enabled just before the pick is recorded, within the same row
    // change.
    explicit PickerListPage(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        list = new QListWidget(this);
        list->setObjectName(QStringLiteral("pickerList"));
        layout->addWidget(list);
        connect(list, &QListWidget::currentRowChanged, this,
                [this](int row) { emit setNextButtonEnabled(row >= 0); });
    }
    QListWidget* list = nullptr;

signals:
    void setNextButtonEnabled(bool enabled);
};

class ImagesetListPage : public PickerListPage
{
public:
    explicit ImagesetListPage(QWidget* parent) : PickerListPage(parent)
    {
        connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
            // Row -1 means no current row. The earlier pick then stays in pickedImageset, although
            // Next is disabled.
            if (row >= 0 && row < static_cast<int>(rows.size()))
                pickedImageset = rows[row];
        });
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // The records go before the list rows, so a row change reported while the list empties
        // finds no record and picks nothing.
        rows.clear();
        list->clear();
        try {
            for (const auto& imageset : rowaccess::owned(selectAllImagesets())) {
                // A record and its list row are added together, which keeps the row number valid
                // as an index into rows.
                rows.push_back(*imageset);
                list->addItem(QString::fromStdString(imageset->name));
            }
        } catch (const std::exception& e) {
            // A failed read is only logged. The page still opens, with whatever rows were added
            // before the exception.
            std::cout << e.what() << std::endl;
        }
        PickerListPage::showEvent(event);
    }

private:
    std::vector<ImagesetRecord> rows;
};

class ModelListPage : public PickerListPage
{
public:
    explicit ModelListPage(QWidget* parent) : PickerListPage(parent)
    {
        connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
            // While picking for fine-tuning, a choice still enables Next but leaves the three
            // model globals untouched.
            if (modelPickerForFineTuning || row < 0 || row >= static_cast<int>(rows.size()))
                return;
            pickedModelKey = rows[row].key;
            pickedModelName = rows[row].name;
            pickedModelType = rows[row].model_type;
        });
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        rows.clear();
        list->clear();
        // The four lists are joined in this order. With 2 classification and 3 detection models,
        // row 3 is the second detection model.
        for (const auto* models : {&remoteModels.classification, &remoteModels.detection, &remoteModels.semseg,
                                   &remoteModels.anomaly_detection})
            for (const auto& model : *models) {
                rows.push_back(model);
                list->addItem(QString::fromStdString(model.name));
            }
        PickerListPage::showEvent(event);
    }

private:
    std::vector<Http::DtoModelWithParams> rows;
};

} // namespace

QWidget* makeModelPickerPage(const AnnotationPickerPages& pages, QWidget* parent)
{
    // An unset factory and one that returns null both lead to the plain list.
    if (pages.modelStep)
        if (QWidget* page = pages.modelStep(parent))
            return page;
    return new ModelListPage(parent);
}

QWidget* makeImagesetPickerPage(const AnnotationPickerPages& pages, QWidget* parent)
{
    if (pages.imagesetStep)
        if (QWidget* page = pages.imagesetStep(parent))
            return page;
    return new ImagesetListPage(parent);
}

} // namespace oxel_gui

#include "AnnotationPickerSteps.moc"
