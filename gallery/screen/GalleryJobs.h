#pragma once
#include "datasets/formats/DatasetFormat.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <string>
#include <vector>

namespace oxel_gui {
class GalleryWorker;
}

namespace oxel_train_gui {

struct GalleryParts;

// The gallery worker on its own thread: the parts ask for its jobs by these
// signals, and its answers go back to the parts and to the screen.
class GalleryJobs : public QObject
{
    Q_OBJECT
public:
    GalleryJobs(GalleryParts& parts, QObject* parent);
    ~GalleryJobs() override;

    // Connects the worker and starts its thread.
    void build();
    // Ends the thread and waits for it; the worker goes with it.
    void stop();

    oxel_gui::GalleryWorker* worker() const { return m_worker; }

signals:
    void startDeleteImageset(std::vector<int> selectedImagesets);
    void startImportImages(QStringList fileNames, QVector<QString> rowAlreadyExistingImage, int imageset_id,
                           int dialogResult);
    void moveImages(QVector<int> selected_image_ids, std::string destinationFolderKey,
                    QMap<int, QString> imageIdToNewName, bool deleteImages);
    void signalStartDuplicateDataset(std::string newImagesetKey, int imagesetId);
    void startImport(QStringList files, bool fromExtraction, bool fromCropping, int genAIType);
    void startImportFolders(QString directory, int totalImagesFound, bool includeSubDirs, bool includeEmptyDirs);
    void startExportImages(QVector<int> selectedImageIds, ImportExport::Format format, QString pathDataset,
                           QString roiGroupList, std::string selectedImageSetKey, bool isCopyImages);

private:
    GalleryParts& p;
    oxel_gui::GalleryWorker* m_worker = nullptr;
    QThread m_thread;
};

} // namespace oxel_train_gui
