#pragma once
#include <QString>
#include <QWidget>

#include "shell/ScreenInterface.h"

namespace oxel_train_gui {

// Stand-ins for the screens and the page the program does not have yet: an
// empty screen showing its title. The ones for the linked screens answer
// the main window's calls with nothing.

// The title of a stand-in; empty for a real screen or page.
QString placeholderTitle(const QWidget* widget);

class PlaceholderScreen : public ShellScreen
{
    Q_OBJECT
public:
    PlaceholderScreen(QWidget* parent, const QString& title);
    QString title() const { return placeholderTitle(this); }
};

class PlaceholderGalleryScreen : public GalleryScreenBase
{
    Q_OBJECT
public:
    PlaceholderGalleryScreen(QWidget* parent, const QString& title);
    void slotGoToPageFolderView() override {}
    void slotGoToPageItemsView2(int) override {}
    void slotImageDeleted(int) override {}
    void cleanSession() override {}
};

class PlaceholderAnnotationScreen : public AnnotationScreenBase
{
    Q_OBJECT
public:
    PlaceholderAnnotationScreen(QWidget* parent, const QString& title);
    void setShowGenAIInfoOnShow(bool) override {}
    void setImageFilter(std::vector<ImageRecord*> images) override
    {
        for (ImageRecord* image : images)
            delete image;
    }
    void clearImageFilter() override {}
    void setActiveImage(int, bool) override {}
    void goToSelectionMode() override {}
};

class PlaceholderTrainingScreen : public TrainingScreenBase
{
    Q_OBJECT
public:
    PlaceholderTrainingScreen(QWidget* parent, const QString& title);
    void showTab(int) override {}
    void slotPipelineTaskCompleted(std::string, std::string, std::string) override {}
    void slotBtnStartButtonClicked() override {}
    void slotAbortProgress() override {}
};

class PlaceholderModelsScreen : public ModelsScreenBase
{
    Q_OBJECT
public:
    PlaceholderModelsScreen(QWidget* parent, const QString& title);
};

class PlaceholderPipelineScreen : public PipelineScreenBase
{
    Q_OBJECT
public:
    PlaceholderPipelineScreen(QWidget* parent, const QString& title);
};

// The full-width session page until it is built: fills the window below the
// title bar and shows its title.
class PlaceholderPage : public SessionPageBase
{
    Q_OBJECT
public:
    PlaceholderPage(QWidget* parent, const QString& title);
    QString title() const { return placeholderTitle(this); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace oxel_train_gui
