/*
 * Builds one horizontal row of labels and buttons and offers small setters for their texts. The
 * widgets are created once in the constructor and live as children of the row; the setters then
 * only change text or visibility. No clicks are connected here, so whoever owns the row reaches
 * the buttons through the accessors and wires them. The size and position labels share one pair of
 * brackets and have to be kept in matching form.
 */
#include "annotation/screen/AnnotationBreadcrumbs.h"
#include "annotation/screen/AnnotationParts.h"

#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"

#include <QHBoxLayout>
#include <QVariant>
#include <QLabel>
#include <QPushButton>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

// The height is fixed, while the Minimum policy lets the label grow with its text but not shrink
// below it, so long names are not cut by the layout.
QLabel* crumbLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(annotationFont(11, 50));
    label->setFixedHeight(80);
    label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return label;
}

wxTextButton* crumbButton(const QString& text, QWidget* parent)
{
    auto* button = new wxTextButton(parent, text, Qt::AlignLeft, QStringLiteral("rgb(255,255,255)"));
    button->setFont(annotationFont(11, 50));
    button->setProperty("color", QStringLiteral("gray"));
    button->setFixedHeight(80);
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The crumb starts disabled and acts as plain text; it takes clicks only after someone enables
    // it through its accessor.
    button->setEnabled(false);
    return button;
}

} // namespace

AnnotationBreadcrumbs::AnnotationBreadcrumbs(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    QLabel* lead = crumbLabel(QStringLiteral("    "), this);
    lead->setStyleSheet(QStringLiteral("color: gray;"));
    row->addWidget(lead);

    imagesetButton = crumbButton(QStringLiteral("Image Set"), this);
    row->addWidget(imagesetButton);

    filteredLabel = new QLabel(QStringLiteral(" [ Filtered ] "), this);
    filteredLabel->setFont(annotationFont(9, 50));
    filteredLabel->setProperty("color", QStringLiteral("gray"));
    filteredLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A hidden widget takes no room in the layout, so the names close up until setFiltered(true)
    // shows the tag.
    filteredLabel->hide();
    row->addWidget(filteredLabel);

    QLabel* bar = crumbLabel(QStringLiteral(" | "), this);
    bar->setProperty("color", QStringLiteral("gray"));
    row->addWidget(bar);

    imageButton = crumbButton(QStringLiteral("Image"), this);
    row->addWidget(imageButton);
    row->addSpacing(10);

    imageSizeLabel = crumbLabel(QStringLiteral(" (Size)"), this);
    imageSizeLabel->setProperty("type", QStringLiteral("toogle_button_label"));
    row->addWidget(imageSizeLabel);
    coordinatesLabel = crumbLabel(QStringLiteral(" X:0 Y:0)"), this);
    coordinatesLabel->setProperty("type", QStringLiteral("toogle_button_label"));
    row->addWidget(coordinatesLabel);
    // The stretch takes up the spare width and so pushes Delete Image to the right end.
    row->addStretch();

    deleteImageButton = new QPushButton(*IconRegistry::instance()->deleteImageIcon(), QStringLiteral("Delete Image"),
                                        this);
    deleteImageButton->setFont(annotationFont(11, 50));
    deleteImageButton->setFixedHeight(30);
    deleteImageButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    deleteImageButton->setStyleSheet(QStringLiteral(
        "QPushButton{color: #EF4040; background-color:transparent; border: none; font-family: Inter; "
        "font-size: 15px; font-weight: 600;}QPushButton::hover {color: #ff5a5a;}"));
    row->addWidget(deleteImageButton);
    row->addSpacing(20);
}

void AnnotationBreadcrumbs::showNames(const QString& imageset, const QString& image)
{
    imagesetButton->setText(imageset);
    imageButton->setText(image);
}

// Opens the bracket that the coordinates label closes: 640 by 480 gives "(640x480 -", and with
// showPosition(12, 7) the two labels read "(640x480 - X:12 Y:7)".
void AnnotationBreadcrumbs::showPictureSize(int width, int height)
{
    imageSizeLabel->setText(QStringLiteral("(") + QString::number(width) + QStringLiteral("x")
                            + QString::number(height) + QStringLiteral(" -"));
}

void AnnotationBreadcrumbs::showPosition(int x, int y)
{
    coordinatesLabel->setText(QStringLiteral(" X:") + QString::number(x) + QStringLiteral(" Y:") + QString::number(y)
                              + QStringLiteral(")"));
}

// Puts back the text the constructor starts with, closing bracket included.
void AnnotationBreadcrumbs::resetPosition()
{
    coordinatesLabel->setText(QStringLiteral(" X:0 Y:0)"));
}

void AnnotationBreadcrumbs::setFiltered(bool filtered)
{
    filteredLabel->setVisible(filtered);
}

} // namespace oxel_train_gui
