#pragma once
#include "server/DtoPipelines.h"

#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace oxel_gui {

// The status line of the pages that wait for the server. Its text is always
// plain: server messages never reach a rich-text label.
enum class StatusLook { Neutral, Success, Failure };
QString statusLookStyle(StatusLook look);
QLabel* makeStatusLine(QWidget* parent, int width, const char* objectName);
void showStatusLine(QLabel* line, StatusLook look, const QString& text);

// The server's complaint about its assistant's key, shown without the
// vendor's variable name; any other message unchanged.
QString assistantErrorText(const QString& serverMessage);

// A borderless push button drawn as a coloured link.
QPushButton* makeLinkButton(const QString& text, const QString& colour, const QString& hover, int weight,
                            int pointSize, QWidget* parent, const char* objectName);

// The dark scroll bars of the code views.
QString codeViewStyle();

// One entry of a node's history as a card: badge, time label and prompt.
// Further rows go into column.
QString historyBadgeText(const Http::DtoCustomNodeHistory& entry);
QString historyTimeText(const QString& timestamp);
QWidget* makeHistoryCard(const Http::DtoCustomNodeHistory& entry, QWidget* parent, QVBoxLayout** column = nullptr);

// Edits among the entries: "REFINE" and "MANUAL_EDIT", compared exactly.
int historyEditCount(const std::vector<Http::DtoCustomNodeHistory>& history);

} // namespace oxel_gui
