/*
 * Builds bare widgets that show only a title, to hold the place of screens and a page. The
 * constructors below pass themselves and their title to a shared helper, which sets an object
 * name, stores the title as a property and centres a label. placeholderTitle() reads that property
 * back, so it works through a plain QWidget pointer without knowing the class. The screens set
 * their background through scrScreenQt, while the page paints the same colour itself.
 */
#include "shell/PlaceholderScreens.h"

#include <QLabel>
#include <QPainter>
#include <QVariant>
#include <QVBoxLayout>

#include "core/Fonts.h"

namespace oxel_train_gui {

namespace {

// Key of the stored title, written by setUpPlaceholder() and read by placeholderTitle(). No class
// here declares it as a Q_PROPERTY, so Qt keeps it as a dynamic property of the single widget.
constexpr const char* kTitleProperty = "placeholderTitle";

void setUpPlaceholder(QWidget* widget, const QString& objectName, const QString& title)
{
    widget->setObjectName(objectName);
    widget->setProperty(kTitleProperty, title);
    auto* label = new QLabel(title, widget);
    label->setObjectName(QStringLiteral("placeholderTitle"));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(loadInterFonts()->interFontFamily(57, 21));
    label->setStyleSheet(QStringLiteral("color: rgb(222,222,222); background: transparent;"));
    // Constructed with the widget, the layout installs itself there and stretches the label over
    // the whole area, which is what centres the text.
    auto* layout = new QVBoxLayout(widget);
    layout->addWidget(label);
}

void setUpPlaceholderScreen(oxel_gui::scrScreenQt* screen, const QString& title)
{
    screen->setBackgroundColor(QColor(34, 37, 42));
    // The title is part of the object name: "Models" gives "screen_Models", where a page would get
    // "page_Models".
    setUpPlaceholder(screen, QStringLiteral("screen_") + title, title);
}

} // namespace

QString placeholderTitle(const QWidget* widget)
{
    // A widget that never got the property answers with an invalid QVariant, and its toString() is
    // empty, just as for a null pointer.
    return widget ? widget->property(kTitleProperty).toString() : QString();
}

PlaceholderScreen::PlaceholderScreen(QWidget* parent, const QString& title) : ShellScreen(parent)
{
    setUpPlaceholderScreen(this, title);
}

PlaceholderGalleryScreen::PlaceholderGalleryScreen(QWidget* parent, const QString& title)
    : GalleryScreenBase(parent)
{
    setUpPlaceholderScreen(this, title);
}

PlaceholderAnnotationScreen::PlaceholderAnnotationScreen(QWidget* parent, const QString& title)
    : AnnotationScreenBase(parent)
{
    setUpPlaceholderScreen(this, title);
}

PlaceholderTrainingScreen::PlaceholderTrainingScreen(QWidget* parent, const QString& title)
    : TrainingScreenBase(parent)
{
    setUpPlaceholderScreen(this, title);
}

PlaceholderModelsScreen::PlaceholderModelsScreen(QWidget* parent, const QString& title) : ModelsScreenBase(parent)
{
    setUpPlaceholderScreen(this, title);
}

PlaceholderPipelineScreen::PlaceholderPipelineScreen(QWidget* parent, const QString& title)
    : PipelineScreenBase(parent)
{
    setUpPlaceholderScreen(this, title);
}

PlaceholderPage::PlaceholderPage(QWidget* parent, const QString& title) : SessionPageBase(parent)
{
    setUpPlaceholder(this, QStringLiteral("page_") + title, title);
}

void PlaceholderPage::paintEvent(QPaintEvent*)
{
    // Child widgets are painted after their parent, so the label's text lands on top of this fill
    // and its transparent background lets the colour through.
    QPainter painter(this);
    painter.fillRect(rect(), QColor(34, 37, 42));
}

} // namespace oxel_train_gui
