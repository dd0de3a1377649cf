/*
 * Builds a fixed-size page holding one grey, word-wrapped line made of the title and an
 * unavailability text; the label and layout are children of the page, so Qt deletes them with it.
 */
#include "training/TrainingWizardPages.h"

#include "core/Fonts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace oxel_train_gui {

PendingWizardPage::PendingWizardPage(QWidget* parent, const QString& title) : QWidget(parent)
{
    setFixedSize(580, 450);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* text = new QLabel(title + QStringLiteral(" is not available in this version."), this);
    text->setStyleSheet(QStringLiteral("color: #888888;"));
    text->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 10));
    text->setWordWrap(true);
    layout->addWidget(text);
    // The stretch takes the spare height, which keeps the text at the top.
    layout->addStretch();
}

} // namespace oxel_train_gui
