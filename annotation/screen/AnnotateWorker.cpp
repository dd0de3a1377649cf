/*
 * Runs the ROI jobs that touch many rows and reports their progress and outcome by signals. A copy
 * job first reads its sources into plain CopySource values, then walks the target images, skips
 * those the selection does not fit, and writes each remaining image in a scope of its own. The two
 * removal jobs each put lookup, deletion and commit into one transaction. Exceptions from the row
 * calls are caught inside the jobs, before they can reach the event loop, and each job ends with a
 * signal that the screen can wait for.
 */
#include "annotation/screen/AnnotateWorker.h"

#include "storage/Database.h"
#include "storage/GeometryRows.h"
#include "storage/ImageRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "storage/StateRows.h"

#include <QDebug>
#include <QImageReader>

#include <iostream>
#include <memory>
#include <stdexcept>

namespace oxel_gui {

using rowaccess::owned;

namespace {

// A ROI to copy, read once before the images are walked.
struct CopySource
{
    RoiRecord roi;
    bool hasGeometry = false;
    GeometryRecord geometry;
    int stateId = 0;  // 0: the source has no state link
};

// The result keeps the order of the keys, and a key listed twice gives two entries and so two
// copies. The try sits inside the loop: a key whose rows cannot be read is printed and left out,
// while the others are still copied.
std::vector<CopySource> readCopySources(const std::vector<std::string>& keys)
{
    std::vector<CopySource> out;
    for (const std::string& key : keys) {
        try {
            auto roi = owned(selectRoiByKey(key));
            if (!roi)
                continue;  // gone meanwhile: left out
            CopySource source;
            source.roi = *roi;
            if (auto geometry = owned(selectGeometriesOfRoi(roi->id))) {
                source.hasGeometry = true;
                source.geometry = *geometry;
            }
            if (auto link = owned(selectRoiStateOfRoi(roi->id)))
                source.stateId = link->state_id;
            out.push_back(std::move(source));
        } catch (const std::exception& e) {
            std::cout << e.what() << std::endl;
        }
    }
    return out;
}

// Writes the copies of one image; throws when a row cannot be written, so
// the caller's scope drops the image's copies as a whole.
void copySourcesToImage(const std::vector<CopySource>& sources, int imageId)
{
    for (const CopySource& source : sources) {
        // Name and group come from the source, the image id from the target. The ROI row has to be
        // written first, because the geometry and the state link below are stored under its new
        // id.
        auto copy = owned(addRoi(source.roi.name, imageId, source.roi.roi_group_id,
                                 source.roi.user_key.empty(), false, false));
        if (!copy)
            throw std::runtime_error("Copying a ROI failed");
        // hasGeometry is tested first, so a source without a geometry is no failure. The throw is
        // for an insert that was tried and did not succeed; the state link below follows the same
        // pattern.
        if (source.hasGeometry && !insertGeometry(copy->id, source.geometry.type, source.geometry.wkt))
            throw std::runtime_error("Copying a ROI geometry failed");
        if (source.stateId > 0 && !insertRoiState(copy->id, source.stateId))
            throw std::runtime_error("Copying a ROI state failed");
    }
}

QString imageCount(int n)
{
    return QString::number(n) + (n == 1 ? QStringLiteral(" image") : QStringLiteral(" images"));
}

} // namespace

// Queued connections copy their arguments by meta type, found under the type name in the signal's
// signature. Without an entry Qt prints a warning and the call never arrives, so run this before
// the worker's signals are connected.
void registerAnnotateWorkerTypes()
{
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<std::vector<std::string>>("std::vector<std::string>");
    qRegisterMetaType<std::vector<int>>("std::vector<int>");
    qRegisterMetaType<QRectF>("QRectF");
}

QSize pictureSizeOf(const std::string& path)
{
    QImageReader reader(QString::fromStdString(path));
    const QSize size = reader.size();
    // Every invalid size is turned into (-1, -1), which selectionFitsPicture rejects by its sign
    // test.
    return size.isValid() ? size : QSize(-1, -1);
}

// Touching the edge counts as fitting: a selection at x 100 with width 50 ends at 150, so it fits
// a picture 150 wide but not one 149 wide.
bool selectionFitsPicture(const QRectF& selection, const QSize& pictureSize)
{
    if (pictureSize.width() < 0 || pictureSize.height() < 0)
        return false;
    if (selection.x() + selection.width() > pictureSize.width())
        return false;
    return !(selection.y() + selection.height() > pictureSize.height());
}

// With total 5, targets 4 and tooSmall 0 the text reads "Total Images: 5", a blank line, then "
// Selected ROIs will be copied to 4 images." Once tooSmall is above 0, targets no longer appears
// in the text.
QString copyRoiConfirmationText(int total, int targets, int tooSmall)
{
    const QString head = QStringLiteral("Total Images: ") + QString::number(total) + QStringLiteral("\n\n");
    if (tooSmall == 0)
        return head + QStringLiteral(" Selected ROIs will be copied to ") + imageCount(targets) + QStringLiteral(".");
    if (tooSmall == 1)
        return head + QStringLiteral(" Selected ROIs can't be copied to 1 image\nbecause its size is too small.");
    return head + QStringLiteral(" Selected ROIs can't be copied to ") + QString::number(tooSmall) +
           QStringLiteral(" images\nbecause their sizes are too small.");
}

AnnotateWorker::AnnotateWorker(QObject* parent) : QObject(parent)
{
}

void AnnotateWorker::CopyRoiToOtherImagesConfirmed(std::vector<std::string> roiList,
                                                   QRectF rectAllSelected, int current_imageset_id,
                                                   std::vector<int> targetImageIds)
{
    // The worker never processes its own events here: a job queued meanwhile
    // would otherwise start inside this one.
    const std::vector<CopySource> sources = readCopySources(roiList);
    const int count = static_cast<int>(targetImageIds.size());
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        // Sent before the image is handled, so skipped images move the progress too: four targets
        // give 0.25, 0.5, 0.75 and 1. With no targets the loop body never runs, so nothing is
        // divided by zero.
        emit signalDisplayNotificationWithPercentage(QStringLiteral("Copying ROIs"), QString(),
                                                     float(i + 1) / float(count), 2);
        if (sources.empty())
            continue;
        try {
            auto image = owned(selectImageById(targetImageIds[i]));
            // The ids were collected before this job ran, so an image may have been deleted or
            // belong to another imageset by now. Such an image is skipped and does not count as
            // failed.
            if (!image || image->imageset_id != current_imageset_id)
                continue;
            // One header read per image; the same rule as the confirmation's count.
            if (!selectionFitsPicture(rectAllSelected, pictureSizeOf(image->path)))
                continue;
            // release() is reached only after all rows of this image were written. A throw leaves
            // the scope unreleased, the catch counts one failed image, and the loop goes on;
            // images finished earlier keep their copies.
            rowaccess::AtomicScope scope;
            copySourcesToImage(sources, image->id);
            scope.release();
        } catch (const std::exception& e) {
            ++failed;
            std::cout << e.what() << std::endl;
        }
    }
    // The screen is unlocked on success and on failure alike, before the result notice and the
    // finished signal.
    emit signalRequestLockScreen(false);
    if (failed > 0)
        emit signalDisplayNotification(QStringLiteral("Copying ROIs failed for ") + imageCount(failed), false, 2000,
                                       QString());
    else
        emit signalDisplayNotification(QStringLiteral("Copying ROIs Finished"), false, 2000, QString());
    emit signalCopyRoisFinished();
}

void AnnotateWorker::RemoveComponentRois(std::string roi_group_key)
{
    qDebug() << "RemoveComponentRois";
    try {
        // Opened before the lookup, so that finding the group and deleting it happen under the
        // same transaction. If the group is already gone, nothing is committed and the job still
        // reports completion.
        LocalTransaction transaction;
        auto group = owned(selectRoiGroupByKey(roi_group_key));
        if (group) {
            // The checked cascade throws on any failing statement, so a partial
            // deletion is rolled back instead of committed.
            cascade::deleteRoiGroupRow(group->id);
            transaction.commit();
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        emit signalRemoveComponentRoisFailed(QStringLiteral("Deleting Annotation Set failed"));
        // Returning here keeps the completed signal from following the failed one; a run sends one
        // or the other.
        return;
    }
    emit signalRemoveComponentRoisCompleted();
}

// component_key and row take no part in the deletion; they are handed back in the completion
// signal so that the receiver can tell which state was meant.
void AnnotateWorker::RemoveStateRois(std::string component_key, std::string state_key, int row)
{
    try {
        LocalTransaction transaction;
        auto state = owned(selectStateByKey(state_key));
        auto group = state ? owned(selectRoiGroupById(state->group_id)) : nullptr;
        if (state && group) {
            // All links are read before the loop, since the loop deletes the very rows this query
            // finds.
            const auto links = owned(selectRoiStatesOfState(state->id));
            const int n = static_cast<int>(links.size());
            for (int k = 0; k < n; ++k) {
                // Progress goes out on every tenth ROI: with 25 links at k = 0, 10 and 20, as 0,
                // 0.4 and 0.8.
                if (k % 10 == 0)
                    emit signalDisplayNotificationWithPercentage(QStringLiteral("Deleting Rois..."), QString(),
                                                                 float(double(k) / double(n)), 2);
                const int roiId = links[k]->roi_id;
                if (auto roi = owned(selectRoiById(roiId))) {
                    // The rows that refer to the ROI go first, the ROI row itself after them.
                    cascade::deleteGeometriesOfRoi(roiId);
                    cascade::deleteRoiStatesOfRoi(roiId);
                }
                cascade::deleteRoi(roiId);
            }
            transaction.commit();
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        emit signalRemoveStateRoisFailed(QStringLiteral("Deleting Rois failed"));
        return;
    }
    // Also when the state was gone: the screen is locked until this arrives.
    emit signalRemoveStateRoisCompleted(component_key, state_key, row);
}

} // namespace oxel_gui
