#pragma once
#include "shell/ScreenNotices.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_train_gui {

class GenAILibraryPage;
class GenAINotices;
class GenAIPackages;
class GenAISourceData;
class GenAITaskFlow;
class GenAIWizards;

// Runs a wizard, dialog or pop-up of the GenAI screen modally: the widget's
// own run or exec() unless a test puts an answer in place.
class GenAIModals : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void run(QWidget* widget);

    std::function<void(QWidget*)> runner;
};

// The objects the GenAI screen is made of. The screen owns them (as Qt
// children) and fills this table while it builds them; each part keeps a
// reference to the table and reaches the others through it.
struct GenAIParts
{
    QWidget* host = nullptr;                   // the screen as a widget
    GenAINotices* notices = nullptr;
    GenAIModals* modals = nullptr;
    // The main server's client for the library, the pending list, the abort,
    // the packages and the imagesets.
    Http::HttpConnectionManager* client = nullptr;
    GenAILibraryPage* library = nullptr;       // header, search and the cards
    GenAITaskFlow* tasks = nullptr;            // the running task and its view
    GenAIWizards* wizards = nullptr;           // the defect and generation wizards
    GenAIPackages* packages = nullptr;         // defect package import and export
    GenAISourceData* sources = nullptr;        // a defect's source data, a generated dataset
};

// What the parts of the GenAI screen tell the main window: notices, the
// status bar, the screen lock and the way to an image. The screen passes
// every signal on as its own signal of the same name.
class GenAINotices : public ScreenNotices
{
    Q_OBJECT
public:
    using ScreenNotices::ScreenNotices;

    void notify(const QString& text, bool progress, int duration)
    {
        emit signalDisplayNotification(text, progress, duration, QString());
    }
    // A failed request of the main server's client: said, and the lock goes.
    void httpError(const std::string& message);
};

// Passes a page's or a wizard's notifications on to the notices.
template <class Page>
void forwardPageNotifications(GenAINotices* notices, Page* page)
{
    QObject::connect(page, qOverload<QString, bool, int, QString>(&Page::signalDisplayNotification), notices,
                     &GenAINotices::signalDisplayNotification);
}

} // namespace oxel_train_gui
