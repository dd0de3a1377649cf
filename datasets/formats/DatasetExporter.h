#pragma once
#include <QObject>
#include <QStringList>
#include <QVector>

#include <string>

namespace ImportExport {

// Base of the dataset exporters. An export runs synchronously on the
// caller's thread; a file that cannot be written is skipped and the run
// still ends with SignalExportFinished.
class DatasetExporter : public QObject
{
    Q_OBJECT
public:
    explicit DatasetExporter(QObject* parent = nullptr);
    ~DatasetExporter() override;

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

public slots:
    // Stops the running export before its next image; what is written stays.
    void cancelExport();

protected:
    // Lets the thread deliver a queued cancelExport, then answers the flag.
    bool exportStopRequested();

private:
    bool m_cancel = false;
};

} // namespace ImportExport
