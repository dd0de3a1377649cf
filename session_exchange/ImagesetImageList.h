#pragma once
#include "storage/Records.h"

#include <QMap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QScrollArea;

namespace oxel_gui {

class wxImageExtractList;

// Wizard page "Select Image": the images of one local imageset with their
// file sizes, of which the user checks one. Rows are built 20 per tick of a
// zero-interval timer, so a large imageset does not freeze the window; a
// choice whose files exceed sizeLimitMb keeps Next disabled.
class ImagesetImageList : public QWidget
{
    Q_OBJECT
public:
    explicit ImagesetImageList(QWidget* parent);
    ~ImagesetImageList() override;

    // The imageset to show; the host writes it before the page shows.
    int requestedImagesetId = -1;
    // Largest total size of the checked images, MiB.
    int sizeLimitMb = 18;

    std::vector<int> selectedImageIds() const;
    void clearSelection();
    void clearList();

    int loadedImagesetId() const { return m_loadedImagesetId; }
    bool sizeLimitExceeded() const { return m_sizeLimitExceeded; }
    bool isLoading() const { return m_loadTimer.isActive(); }
    QLabel* titleLabel() const { return m_title; }
    wxImageExtractList* rowList() const { return m_list; }

    // "1023 B", "1.0 KB", "1.00 MB".
    static QString formatFileSize(qint64 bytes);

signals:
    void anyImageSelected(bool selected);
    void setNextButtonEnabled(bool enabled);
    void signalDisplayNotification(QString text1, bool showProgress = false, int duration = 3000,
                                   QString text2 = QString());
    void signalHideNotification();

public slots:
    void onImageSelected(int image_id, bool checked);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadImageset(int imagesetId);
    void addNextRows();
    void checkSizeLimit();
    void onAnyCheckboxSelected(bool any);

    int m_loadedImagesetId = -1;
    bool m_sizeLimitExceeded = false;
    QMap<int, bool> m_checkedById;
    QMap<int, qint64> m_fileSizeById;
    std::vector<std::unique_ptr<ImageRecord>> m_pendingImages;
    size_t m_nextIndex = 0;
    QTimer m_loadTimer;
    QLabel* m_title = nullptr;
    QScrollArea* m_scroll = nullptr;
    wxImageExtractList* m_list = nullptr;
};

} // namespace oxel_gui
