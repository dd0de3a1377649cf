#pragma once
#include <QObject>
#include <QString>

namespace oxel_gui {
class wxGalleryFolder;
class wxMenu;
} // namespace oxel_gui

namespace oxel_train_gui {

struct GalleryParts;

// A tile's menu and the operations on whole imagesets it offers itself:
// rename, duplicate, delete and the conversion to training data. Its other
// entries open the flows of the other parts.
class GalleryFolderMenu : public QObject
{
    Q_OBJECT
public:
    GalleryFolderMenu(GalleryParts& parts, QObject* parent);

    void build();
    oxel_gui::wxMenu* folderMenu() const { return folderEditMenu; }

    // The name for a copy of an imageset: "<base> Copy (n)"; empty without an
    // active session.
    QString duplicateFolderName(const QString& name) const;

public slots:
    void showMenuFolderEdit(oxel_gui::wxGalleryFolder* folder);
    void slotRenameFolder(oxel_gui::wxGalleryFolder* folder);
    void slotDuplicateFolder(oxel_gui::wxGalleryFolder* folder);
    void slotConvertToTrainingSelectedGenAIFolder(oxel_gui::wxGalleryFolder* folder);
    void slotDeleteSelectedFolders();

private:
    GalleryParts& p;
    oxel_gui::wxMenu* folderEditMenu = nullptr;
};

} // namespace oxel_train_gui
