#pragma once
// The room a widget leaves its text, as its own painting computes it: the
// tests that check text is not clipped share these.
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace text_room {

// Height of the rectangle a line edit clips its text to.
inline int lineEditTextHeight(const QLineEdit* edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins m = edit->textMargins();
    return r.height() - m.top() - m.bottom();
}

// True when a line of the edit's font fits in its text rectangle.
inline bool lineEditTextFits(const QLineEdit* edit)
{
    return lineEditTextHeight(edit) >= QFontMetrics(edit->font()).height();
}

} // namespace text_room
