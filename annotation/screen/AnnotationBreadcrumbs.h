#pragma once
#include <QWidget>

class QLabel;
class QPushButton;

namespace oxel_gui {
class wxTextButton;
}

namespace oxel_train_gui {

// The row under the toolbar: the imageset and image names, the filter tag,
// the picture size, the mouse position in image pixels and Delete Image.
class AnnotationBreadcrumbs : public QWidget
{
    Q_OBJECT
public:
    explicit AnnotationBreadcrumbs(QWidget* parent);

    void showNames(const QString& imageset, const QString& image);
    void showPictureSize(int width, int height);
    void showPosition(int x, int y);
    void resetPosition();
    void setFiltered(bool filtered);

    oxel_gui::wxTextButton* imagesetCrumb() const { return imagesetButton; }
    oxel_gui::wxTextButton* imageCrumb() const { return imageButton; }
    QLabel* filteredTag() const { return filteredLabel; }
    QLabel* imageSize() const { return imageSizeLabel; }
    QLabel* coordinates() const { return coordinatesLabel; }
    QPushButton* deleteImage() const { return deleteImageButton; }

private:
    oxel_gui::wxTextButton* imagesetButton = nullptr;
    oxel_gui::wxTextButton* imageButton = nullptr;
    QLabel* filteredLabel = nullptr;
    QLabel* imageSizeLabel = nullptr;
    QLabel* coordinatesLabel = nullptr;
    QPushButton* deleteImageButton = nullptr;
};

} // namespace oxel_train_gui
