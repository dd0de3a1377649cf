#pragma once
#include <QString>

class QHBoxLayout;
class QLabel;
class QWidget;

namespace oxel_gui {

class wxImage;

struct FolderRowHead
{
    QLabel* name = nullptr;
    QLabel* detail = nullptr;
};

// The start of an imageset or annotation-set row of a wizard list: 24 px, the
// folder picture, 9 px, the name (white, Inter 11) above a grey detail line
// (Inter 9). The caller goes on with the rest of the row.
FolderRowHead addFolderRowHead(QHBoxLayout* layout, QWidget* row, const QString& name, const QString& detail);

// The alert triangle (21 px) that marks a row that cannot be used.
wxImage* makeRowAlert(QWidget* row);

} // namespace oxel_gui
