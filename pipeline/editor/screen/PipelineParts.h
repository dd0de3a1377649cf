#pragma once
#include "shell/ScreenNotices.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <string>

class QStackedWidget;
class QWidget;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_train_gui {

class PipelineCardPage;
class PipelineCustomNodes;
class PipelineEditorPage;
class PipelineExchangeFlows;
class PipelineImportFlow;
class PipelineNotices;
class PipelineRun;

// The objects the pipeline screen is made of. The screen owns them and fills
// this table while it builds them; each part keeps a reference to the table
// and reaches the others through it.
struct PipelineParts
{
    QWidget* host = nullptr; // the screen as a widget: parent of its dialogs
    PipelineNotices* notices = nullptr;
    QStackedWidget* pages = nullptr;          // the card page (0) and the editor page (1)
    PipelineCardPage* cards = nullptr;        // cards grid, search, card menu, create/rename/duplicate/delete
    PipelineEditorPage* editor = nullptr;     // the open graph, its palette, storing and checks
    PipelineRun* run = nullptr;               // running the open pipeline and the server's lists
    PipelineCustomNodes* customNodes = nullptr; // the palette's custom nodes and their wizards
    PipelineExchangeFlows* exchange = nullptr;  // move to the runtime and export, over SFTP
    PipelineImportFlow* importFlow = nullptr;   // pipeline import from a zip or the server
};

// What the parts of the pipeline screen tell the main window: notices, the
// screen lock and the way to the prediction screen. The screen passes every
// signal on as its own.
class PipelineNotices : public ScreenNotices
{
    Q_OBJECT
public:
    using ScreenNotices::ScreenNotices;

    void notify(const QString& text, int duration, bool progress = false, const QString& text2 = QString())
    {
        emit signalDisplayNotification(text, progress, duration, text2);
    }
    // What a failed request shows: the lock ended, the notice replaced by its text.
    void requestFailed(const std::string& msg);

signals:
    void signalGoToPredictionScreen(std::string task_key, std::string user_key, std::string imageset_key);
};

// A request of that type to the main server, under the login's token.
void sendToMainServer(Http::HttpConnectionManager* client, int type, const QByteArray& bodyOrKey = QByteArray());

} // namespace oxel_train_gui
