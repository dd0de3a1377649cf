#pragma once
#include <QJsonArray>
#include <QObject>
#include <QStringList>

#include "storage/geometry/Geometry.h"

namespace ImportExport {

// The polygon of a COCO segmentation: the points of all its inner arrays as
// one ring, or the four corners of the box (x, y, width, height) when an
// inner array holds exactly four numbers. No points for a segmentation
// without numbers (such as a run-length encoding).
GeometryHelper::Polygon cocoSegmentationPolygon(const QJsonValue& segmentation, double x, double y,
                                                double height, double width);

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
    // the file gave no usable images.
    bool importFiles(QStringList files);

    bool isCanceled() const { return m_cancel; }

    // Annotations of the last import left out because their segmentation
    // gave no polygon points (run-length encodings, empty segmentations).
    int skippedWithoutPolygon() const { return m_skippedWithoutPolygon; }

signals:
    void SignalImportProgress(int start, int end, int value);
    void SignalFailedImport();
    void SignalImportFinished();
    void signalErrorOccured(QString error);

public slots:
    void cancelImport();

private:
    bool run(const QString& file);
    bool fail(const QString& message);

    bool m_cancel = false;
    int m_skippedWithoutPolygon = 0;
};

} // namespace ImportExport
