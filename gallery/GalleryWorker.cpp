#include "gallery/GalleryWorker.h"

#include "gallery/GalleryStore.h"
#include "storage/ImagesetRows.h"

#include <iostream>
#include <memory>

namespace oxel_gui {

namespace {
constexpr int kResultMs = 2000;
} // namespace

GalleryWorker::GalleryWorker(QObject* parent) : QObject(parent) {}

void GalleryWorker::onStartDeleteImageset(std::vector<int> selectedImagesets)
{
    int failed = 0;
    for (int id : selectedImagesets) {
        try {
            if (!deleteImagesetById(id))
                ++failed;
        } catch (const std::exception& e) {
            std::cout << e.what() << std::endl;
            ++failed;
        }
    }
    emit syncImagesets();
    emit signalRequestLockScreen(false);
    QString text;
    if (failed > 0)
        text = QStringLiteral("Deleting failed!");
    else if (selectedImagesets.size() == 1)
        text = QStringLiteral("Imageset is deleted");
    else
        text = QStringLiteral("Imagesets are deleted");
    emit signalDisplayNotification(text, false, kResultMs, QString());
}

void GalleryWorker::onStartDuplicateImageset(std::string newImagesetKey, int imagesetId)
{
    try {
        std::unique_ptr<ImagesetRecord> target(getImagesetByKey(newImagesetKey));
        if (target) {
            const CopyReport report = duplicateImageset(imagesetId, target->id);
            if (report.ok) {
                emit syncImagesets();
                const QString missing =
                    report.missingFiles == 1 ? QStringLiteral("1 image file was missing")
                    : report.missingFiles > 1
                        ? QString::number(report.missingFiles) + QStringLiteral(" image files were missing")
                        : QString();
                emit signalDisplayNotification(QStringLiteral("Duplication Completed"), false, kResultMs, missing);
            } else {
                // The copy was made for this job: a failed one leaves no empty imageset.
                deleteImagesetById(target->id);
                emit syncImagesets();
                emit signalDisplayNotification(QStringLiteral("Duplication Failed"), false, kResultMs, QString());
            }
        }
    } catch (const std::exception& e) {
        std::cout << "Duplicate Error: " << e.what() << std::endl;
        emit signalDisplayNotification(QStringLiteral("Duplication Failed"), false, kResultMs, QString());
    }
    emit signalRequestLockScreen(false);
}

void GalleryWorker::onCancelImport()
{
    cancelRequested = true;
}

} // namespace oxel_gui
