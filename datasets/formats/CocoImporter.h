#pragma once
#include "datasets/formats/ImportReport.h"
#include "datasets/formats/ImportSteps.h"

#include <QJsonArray>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <vector>

#include "storage/geometry/Geometry.h"

namespace ImportExport {

// The polygons of a COCO segmentation, one per inner array, so that an
// object drawn in several parts keeps all of them. An inner array of exactly
// four numbers stands for the annotation's box (x, y, width, height): its
// four corners end the list. A segmentation without numbers (such as a
// run-length encoding) gives none.
std::vector<GeometryHelper::Polygon> cocoSegmentationPolygons(const QJsonValue& segmentation,
                                                              double x, double y, double height,
                                                              double width);

// Reads a COCO instance-annotation file ("annotations.json") into one new
// imageset: categories become states (name) of components (supercategory).
class CocoImporter : public QObject
{
    Q_OBJECT
public:
    explicit CocoImporter(QObject* parent = nullptr);
    ~CocoImporter() override;

    // Imports the first listed file. True when the import ran (completely or
    // cancelled after the first image); false, with no imageset left, when
    // the file gave no usable images. Each image goes in with all its
    // annotations before the next one is read.
    bool importFiles(QStringList files);

    bool isCanceled() const { return m_cancel.load(); }

    // What the user reads besides "finished": what was skipped and why, or
    // that none of the annotations could be stored. Empty when all went in.
    QString finishMessage() const { return m_report.message(); }
    const ImportReport& report() const { return m_report; }

signals:
    void SignalImportProgress(int start, int end, int value);
    void SignalFailedImport();
    void SignalImportFinished();
    void signalErrorOccured(QString error);

public slots:
    // Safe from any thread: connect it with Qt::DirectConnection, since the
    // import does not return to its thread's event loop before it ends. The
    // import looks at the flag before each image.
    void cancelImport();

private:
    bool run(const QString& file);
    bool fail(const QString& message);

    std::atomic<bool> m_cancel{false};
    ImportedRois m_rois;
    ImportReport m_report{ImportReport::Annotation};
};

} // namespace ImportExport
