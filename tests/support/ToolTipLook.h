#pragma once
// How a rich tool tip reads: the tests of the screens' tips share this.
#include "tests/support/Contrast.h"
#include "widgets/wxToolTip.h"

#include <QLabel>

#include <algorithm>

namespace tooltip_look {

// The worst contrast of the tip's texts on its card, as painted.
inline double worstTextContrast(oxel_gui::wxToolTip* tip)
{
    tip->adjustSize();
    const QImage image = tip->grab().toImage();
    double worst = 21.0;
    for (QLabel* label : {tip->topLabel(), tip->bottomLabel()})
        if (label && !label->text().isEmpty())
            worst = std::min(worst, contrast_support::textContrastIn(image, label->geometry()));
    return worst;
}

// True for the program's dark card (not the light one).
inline bool isDarkCard(oxel_gui::wxToolTip* tip)
{
    tip->adjustSize();
    const QImage image = tip->grab().toImage();
    return contrast_support::luminance(contrast_support::commonestColor(image, image.rect())) < 0.05;
}

} // namespace tooltip_look
