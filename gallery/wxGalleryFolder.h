#pragma once
#include <QPushButton>
#include <QString>

#include <string>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace oxel_gui {

class wxIconButton;
class wxImage;

// The tile of one imageset on the gallery's folder page: its picture (the
// folder frame with the first image inside), the GenAI tag, a menu button,
// the name and the image count. A checkable button: the folder page takes
// the checked tiles as its selection. The tile reports clicks by signals and
// leaves every operation to the screen.
class wxGalleryFolder : public QPushButton
{
    Q_OBJECT
public:
    wxGalleryFolder(QWidget* parent, QString name, int index, std::string key, int id);

    // Read by the screen and the dialogs it fills from the tiles.
    std::string imagesetKey;
    int imagesetId = 0;
    QString displayName;
    int folderIndex = 0;
    // Written by the screen: while set, the tile's imageset is not opened.
    bool isBusy = false;
    int imageCount = 0;
    // 0 none, 1 GenAI base images, 2 GenAI defect samples, 3 GenAI generated.
    int genAIType = 0;

    // The images rows of the imageset, counted now (nothing stored).
    int queryImageCount() const;
    // Recounts and shows "No image", "1 image" or "<n> images".
    void updateImageCount();
    // Composes the picture from the current first image again and replaces
    // the cached "icon.png".
    void refreshIcon();
    // Renames the tile and its imageset row; nothing for an empty name or a
    // missing imageset.
    void renameFolder(const QString& name);
    void setGenAIType(int type);

    // The text shown for a name: the longest prefix that, followed by "...",
    // is at most maxWidth pixels wide, or the whole name when it fits.
    static QString elidedName(const QString& name, const QFontMetrics& metrics, int maxWidth = kNameWidth);

    QLabel* countLabel() const { return m_countLabel; }
    QLabel* nameLabel() const { return m_nameLabel; }
    QLabel* tagLabel() const { return m_tagLabel; }
    wxImage* picture() const { return m_picture; }
    wxIconButton* menuButton() const { return m_menuButton; }

    static constexpr int kNameWidth = 190;
    static constexpr int kPictureSize = 48;
    static constexpr int kTagWidth = 94;
    static constexpr int kTagHeight = 20;

signals:
    void signalRequestLockScreen(bool state);
    void signalFolderSelected(wxGalleryFolder* folder);
    void signalFolderChecked(wxGalleryFolder* folder);
    void signalShowEditMenu(wxGalleryFolder* folder);

public slots:
    void slotToggled(bool checked);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildPicture();
    // The frame with the first image drawn inside its mask.
    static QPixmap composePicture(const QString& imagePath);
    void showName();

    QVBoxLayout* m_mainLayout = nullptr;
    QVBoxLayout* m_pictureBox = nullptr;
    QVBoxLayout* m_buttonBox = nullptr;
    QHBoxLayout* m_topRow = nullptr;
    QLabel* m_countLabel = nullptr;
    wxImage* m_picture = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_tagLabel = nullptr;
    wxIconButton* m_menuButton = nullptr;
};

} // namespace oxel_gui
