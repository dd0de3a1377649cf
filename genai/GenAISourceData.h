#pragma once
#include "server/DtoImages.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace oxel_gui {
class ImagesetDownloadWizard;
}

namespace oxel_train_gui {

struct GenAIParts;

// The way from the GenAI screen to the annotation screen: a card's "View
// Source Data" opens the defect's source imageset, the "Dataset Generated"
// dialog the new dataset. An imageset not in the store is looked up in the
// server's list and downloaded first.
class GenAISourceData : public QObject
{
    Q_OBJECT
public:
    GenAISourceData(const GenAIParts& parts, QObject* parent);

    // Connects the shared client's imageset list.
    void connectParts();

    // The imageset waiting for the server's list: a key, "tobefilled" for
    // the generated dataset, empty for none.
    QString pendingImagesetKey() const { return m_pendingImagesetKey; }
    void clearPendingImagesetKey() { m_pendingImagesetKey.clear(); }

    // Brings a server imageset into the local store by its key and answers
    // whether it did; the download wizard unless a test answers.
    std::function<bool(const std::string& imagesetKey)> downloadRunner;

public slots:
    void viewSourceData(const std::string& sourceImagesetKey);
    void checkGeneratedDataset();
    void slotGetImagesetsCompleted(const std::vector<Http::DtoImageset>& imagesets);

private:
    void openFirstImageOf(const std::string& imagesetKey);
    static int firstImageIdOf(const std::string& imagesetKey);

    const GenAIParts& m_parts;
    QString m_pendingImagesetKey;
    oxel_gui::ImagesetDownloadWizard* m_downloadWizard = nullptr;
};

} // namespace oxel_train_gui
