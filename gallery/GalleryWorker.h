#pragma once
#include "datasets/formats/DatasetFormat.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>

#include <string>
#include <vector>

namespace oxel_gui {

// The gallery's background worker. The screen moves it to a thread of its
// own and starts each job through a queued signal; jobs run one after
// another and answer only through the signals below. Jobs take ids and keys,
// never records or widgets of the GUI thread.
class GalleryWorker : public QObject
{
    Q_OBJECT
public:
    explicit GalleryWorker(QObject* parent = nullptr);

    bool isCancelRequested() const { return cancelRequested; }
    // The program's end, from any thread: a running addition or import
    // stops at its next file and keeps what came in, as a cancel does.
    void endSoon() { m_ending = true; }

signals:
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);
    void syncImagesets();
    void dispalyGalleryScreen();
    void signalRequestLockScreen(bool state);
    void signalImagesImportCompleted();
    void signalHideNotification();
    void updateItemView();
    // A signal despite its name: sends the screen back to its folder page.
    void slotGoToPageFolderView();
    void importProgress(float percent);
    void signalImportIsDone(bool success);
    void signalGoToAnnotateTabImage(int image_id, bool showGenAI_Info);
    // An import added nothing and left nothing behind; the reason for the
    // progress page.
    void signalImportFailed(QString reason);
    // Sent before the closing signals of an import: images added and asked
    // for, and what was left out and why ("" when nothing was).
    void importedCount(int imported, int requested, QString leftOut);

public slots:
    // A new imageset named after the folder of the first file. Crop results
    // bring their ROIs in an XML ROI file beside each image; extraction
    // entries are "path|source ROI key" and become whole-image ROIs. With a
    // GenAI type (1 base, 2 defects) the imageset is prepared for that work.
    void onStartImport(QStringList fileNames, bool fromExtraction = false, bool fromCroping = false,
                       int genAIType = 0);
    // The folder as an imageset, and with includeSubDirs every folder below
    // it that holds images (or every one, with includeEmptyDirs).
    void onStartImportFolders(QString directory, int totalImagesFound, bool includeSubDirs, bool includeEmptyDirs);
    // Deletes the imagesets with their rows and folders; the screen locked
    // the window, the job releases it.
    void onStartDeleteImageset(std::vector<int> selectedImagesets);
    // Copies the source imageset into the new, empty one of that key.
    void onStartDuplicateImageset(std::string newImagesetKey, int imagesetId);
    void onCancelImport();
    // Copies the images with their annotations into the imageset of that key
    // under the mapped names; with deleteImages the sources then go.
    void onMoveImages(QVector<int> selected_image_ids, std::string destinationFolderKey,
                      QMap<int, QString> imageIdToNewName, bool deleteImages);
    // Writes the images in the format (LabelMe to YOLOv5) into the folder
    // with the components named in roiGroupList, each followed by "|".
    void onStartExportImages(QVector<int> selectedImageIds, ImportExport::Format format, QString pathDataset,
                             QString roiGroupList, std::string selectedImageSetKey, bool isCopyImages);
    void onExportProgress(int start, int end, int value);
    // Adds the files to the imageset; the files listed as existing are
    // skipped unless dialogResult is 1 (replace). The screen reloads its page
    // when signalImagesImportCompleted arrives.
    void onStartImportImages(QStringList fileNames, QVector<QString> rowAlreadyExistingImage, int imageset_id,
                             int dialogResult);

protected:
    // The closing signals of an import: counts, gallery page, reload,
    // unlock, then done (or failed), and the cancel flag cleared. Its note
    // ends first: committed, or for a failure once what it made is gone.
    void finishImport(int imported, int requested, bool failed, const QString& reason,
                      const QString& leftOut = QString());

    // Set by onCancelImport; long jobs test it between their items.
    bool cancelRequested = false;
    // A cancel, or the program's end.
    bool stopping() const { return cancelRequested || m_ending; }

private:
    std::atomic<bool> m_ending{false};
};

} // namespace oxel_gui
