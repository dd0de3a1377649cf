#pragma once
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "storage/geometry/Geometry.h"

namespace ImportExport {

// Base of the dataset exporters. An export runs synchronously on the
// caller's thread. It ends with SignalExportFinished when everything was
// written, or with SignalFailedExport and signalErrorOccured when the target
// folder is missing, a file cannot be written, or replacing existing files
// was declined (then isCanceled() is true and nothing was written).
class DatasetExporter : public QObject
{
    Q_OBJECT
public:
    // Asked at most once per export, before the first of them is replaced,
    // when files or folders that the export writes already exist in the
    // target; true replaces them. The message names them for the user;
    // existing lists them relative to the target folder.
    using ReplaceQuestion =
        std::function<bool(const QString& message, const QStringList& existing)>;

    explicit DatasetExporter(QObject* parent = nullptr);
    ~DatasetExporter() override;

    // Without a question nothing that exists is replaced: such an export is
    // cancelled.
    void setReplaceQuestion(ReplaceQuestion question) { m_question = std::move(question); }

    bool isCanceled() const { return m_canceled; }
    bool hasFailed() const { return m_failed; }
    QString errorText() const { return m_error; }

    // Writes every image of the imageset with the ROIs of the named
    // components into targetPath; with copyImages also the image files.
    virtual bool exportDataset(std::string imagesetKey, QStringList roiGroups,
                               std::string targetPath, bool copyImages) = 0;
    // The same, restricted to the images with the given ids.
    virtual bool exportSelectedImages(std::string imagesetKey, QStringList roiGroups,
                                      QVector<int> imageIds, std::string targetPath,
                                      bool copyImages) = 0;

    // The last export stopped at a cancel request.
    bool isExportCancelled() const { return m_cancel; }

signals:
    void SignalExportProgress(int start, int end, int value);
    void SignalExportFinished();
    void SignalFailedExport();
    void signalErrorOccured(QString error);

public slots:
    // Stops the running export before its next image; what is written stays.
    void cancelExport();

protected:
    // Delivers a cancel queued to a worker thread, then answers the flag.
    bool exportStopRequested();

    // False, after failing, when target is not an existing folder.
    bool checkTarget(const QString& target);

    // True when none of the outputs (paths inside target) exists, or the
    // question allowed replacing them. Asked once per export: later calls
    // answer as the first did. False cancels the export.
    // note, when given, ends the question (what else a replacement removes).
    bool mayReplace(const QString& target, const QStringList& outputs, const QString& note = QString());

    // Ends the export as failed: SignalFailedExport and the message. False.
    bool fail(const QString& message);

    // Fails the export for a write of path that failed with errno error,
    // naming the cause.
    bool failWrite(const QString& path, int error);
    // Checked writes, whole under the final name or not at all; each fails
    // the export with a clear message.
    bool writeFile(const QString& path, const QByteArray& bytes);
    bool copyFile(const QString& source, const QString& destination);
    bool makeFolder(const QString& path);
    // Encodes the image in the format (upper-case extension, as QImageWriter
    // names it). An image whose format no encoder writes is skipped (false,
    // export going on); a write that fails ends the export.
    bool saveImage(const QImage& image, const QString& path, const QByteArray& format);

    // Before each run: a new export starts with no question asked yet.
    void startExport();

    // The failure state of this export (a failed or cancelled export stops).
    bool stopped() const { return m_failed || m_canceled; }

private:
    ReplaceQuestion m_question;
    enum class Answer
    {
        NotAsked,
        Replace,
        Keep
    };
    Answer m_answer = Answer::NotAsked;
    bool m_canceled = false;
    bool m_failed = false;
    QString m_error;
    std::atomic<bool> m_cancel{false};
};

// The points of a stored ROI ring ready to be written for an image of the
// given size: false when a coordinate is NaN or infinite; otherwise every
// point clamped into the image (0..width, 0..height). Without a known size
// a coordinate beyond any picture (kMaxCoordinate) also answers false.
bool exportablePoints(const std::string& wkt, const QSize& imageSize,
                      std::vector<GeometryHelper::Point>& points);

} // namespace ImportExport
