#pragma once
#include <QString>

namespace oxel_gui {

// A tool tip for an outside text (a name from a server, a file or a user):
// shown as typed, line breaks kept, even when it looks like markup. Qt reads
// a tool tip as rich text whenever it looks like markup.
QString plainToolTip(const QString& text);

} // namespace oxel_gui
