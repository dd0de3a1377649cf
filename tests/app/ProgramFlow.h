#pragma once
#include "shell/MainWindow.h"
#include "tests/app/DeadlineScale.h"
#include "tests/support/TestDir.h"
#include "tests/testserver/TestCertificates.h"
#include "tests/testserver/TestServer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QModelIndex>
#include <QGraphicsView>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace oxel_gui {
class PipelineFolder;
class wxGalleryFolder;
}

// The program as a user meets it: a fresh working folder with settings.json
// pointed at the test main server, the main window built by
// createMainWindow(), a login typed into the login screen and a session made
// and opened by clicks. Flows drive the real widgets from there on.
class ProgramFlow : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The main server's reply to the path (and to the paths below it); the
    // rest say success, and the synchronisation asks for every image.
    void setMainReply(const QString& path, const QByteArray& json, int status = 200);

    // Settings of the loopback sshd and RabbitMQ (scripts/services); call
    // before startProgram(). Fails the test when they are not running.
    void useLoopbackSshdAndBroker();

    // settings.json, local.db and the main window, on the login page.
    void startProgram();
    // Types the server URL, the user name and the password, clicks Login
    // and waits for the session page.
    void logIn();
    // Clicks "Create New Session" and opens the new row by a double click;
    // answers the session's name.
    QString createAndOpenSession();
    // All three.
    void startLoggedInWithSession();
    // Opens the listed session of that name by a double click.
    void openSession(const QString& name);
    // Steps from the title bar's menu ("Switch Session") to the entry of the
    // first listed session's menu.
    void stepFirstSessionMenuEntry(const QString& entry);
    // The first row of the session list that shows the text, and its list.
    QModelIndex listedSession(const QString& text, Qt::MatchFlags flags, QAbstractItemView** table) const;
    // "Log Out OxelUI" from the title bar's menu, confirmed; waits for the
    // login page.
    void logOut();
    // The user's quit as the program meets it: the window's close, the
    // question answered ("Quit", or "Quit Anyway" while tasks run), the
    // program's event loop (QApplication::exec) until the quit sequence ends
    // it, then the program's end (endProgram) as runApplication runs it. The
    // window is gone afterwards. Answers the loop's result (99 when it did
    // not end in time); tookMs, from the answer to the end's return.
    int quitAsTheUserDoes(const QString& answer = QStringLiteral("Quit"), qint64* tookMs = nullptr);
    // Its two halves, for a quit from inside a job's modal loop: the close
    // and the answer, until the quit sequence has ended every event loop
    // (false when it did not in time); then, once back outside the loops,
    // the program's end.
    bool quitAndWait(const QString& answer = QStringLiteral("Quit"));
    void endAsTheProgramDoes(qint64* tookMs = nullptr);

    // --- Finding widgets as the user sees them ---------------------------
    // Visible widgets of the program (every top-level window) of type T.
    template <class T>
    std::vector<T*> visible() const
    {
        std::vector<T*> found;
        for (QWidget* w : visibleWidgets())
            if (auto* t = qobject_cast<T*>(w))
                found.push_back(t);
        return found;
    }
    QWidget* visibleNamed(const QString& objectName) const;
    // A visible, enabled button whose text (or tool tip) is the text.
    QAbstractButton* buttonWithText(const QString& text) const;
    // A visible widget whose text (label, button) is the text; only in the
    // dialog on top while one is modal.
    QWidget* widgetWithText(const QString& text) const;
    // A visible, enabled button with the text, or the card or button whose
    // label has it.
    QWidget* clickableWithText(const QString& text) const;
    QList<QWidget*> visibleWidgets() const;
    // What the user sees on top (for failure messages).
    QString describeScreen() const;
    // The side-bar entry with the caption ("Gallery", "Training", ...).
    void clickSideBar(const QString& caption);

    // --- Acting ----------------------------------------------------------
    static void click(QWidget* widget, QPoint at = QPoint(-1, -1));
    static void doubleClick(QWidget* widget, QPoint at);
    static void rightClick(QWidget* widget);
    // Press, moves with the left button held, release.
    static void drag(QWidget* widget, QPoint from, QPoint to);
    static void typeInto(QWidget* widget, const QString& text);
    // Clicks the visible button with the text; fails the test when none.
    bool clickButton(const QString& text);

    // --- Steps through modal dialogs -------------------------------------
    // A user's steps run one after the other, each as soon as its widget
    // shows; a step's action may open a modal loop, inside which the next
    // steps go on. runSteps() waits until all ran and fails naming the first
    // that never could.
    void step(const QString& what, std::function<QWidget*()> find, std::function<void(QWidget*)> action);
    // Clicks the visible, enabled button (or the label of a card) with the
    // text, the dialog on top first.
    void stepClick(const QString& text);
    // Steps that drag a rectangle over the lower right of the canvas's
    // picture and pick the state named for it.
    void stepDrawRectangle(QGraphicsView* canvas, const QString& state);
    // Clicks the row or card with the text until the button "Next" of the
    // dialog on top is enabled (a list that the page fills again from the
    // server may drop an early pick).
    void stepPick(const QString& text, const QString& enables = QStringLiteral("Next"));
    // Types into the visible line edit (by object name, or the focused one
    // of the dialog on top when the name is empty).
    void stepType(const QString& objectName, const QString& text);
    // Types into the nth text box (from 0) of the dialog on top; what names it.
    void stepTypeInDialog(const QString& what, const QString& text, int nth = 0);
    // Double-clicks the pipeline's card and confirms the note on its source
    // image sets.
    void stepOpenPipelineCard(const QString& name);
    // The visible card of the pipeline, if any.
    oxel_gui::PipelineFolder* pipelineCard(const QString& name) const;
    // Picks the entry of the pop-up menu that is open.
    void stepMenuEntry(const QString& text);
    // Steps of the training wizard as the user walks it, from TRAINING's
    // "Start New Training" to "Start Training": first training, detection,
    // the imported "labelme" imageset (split unless it is already), its
    // annotation set "Classes", the model name typed, the files synchronised.
    // Without start, the steps end with "Synchronize" clicked.
    void stepStartTraining(const QString& modelName = QStringLiteral("line-detector"), bool split = true,
                           bool start = true);
    // Steps of the prediction wizard from TRAINING's PREDICTION tab to
    // "Start Prediction": the server's model, the imageset, synchronised.
    void stepStartPrediction(const QString& model, const QString& imageset = QStringLiteral("labelme"));
    // Steps of GENAI's "Add New Defect" to "Start Embedding": the dataset, the
    // defect name typed, synchronised.
    void stepStartEmbedding(const QString& dataset, const QString& defect);
    // Waits for the condition before the next step.
    void stepWait(const QString& what, std::function<bool()> ready);
    bool runSteps(int timeoutMs = 30000);

    // --- Modal steps -----------------------------------------------------
    // The modal widget on top (dialogs, wizards), if any.
    static QWidget* activeModal();
    // Answers every file dialog with the paths (as the user would pick
    // them) until the test changes it.
    void answerFileDialogs(const QStringList& paths);

    // --- Waiting and the servers -----------------------------------------
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000);
    static void spin(int ms);
    // Requests to the path, on the main and the runtime server.
    QList<testserver::RecordedRequest> requestsTo(const QString& path) const;
    // Waits until a request to the path came (main or runtime server).
    bool waitForRequest(const QString& path, int timeoutMs = 10000) const;
    static QJsonObject bodyOf(const testserver::RecordedRequest& request);
    static int count(const std::string& sql);

    // --- Data the flows start from --------------------------------------
    // A PNG picture of that size (a grey gradient) at the path.
    static void writePicture(const QString& path, int width, int height);
    // That many pictures of noise (side x side) added to the imageset, their
    // files made on several threads and their rows in one transaction.
    void addNoisePictures(int imagesetId, int count, int side);
    // A LabelMe folder of two pictures, each with one polygon of the label
    // (the state of the annotation set "Classes") and the file flags;
    // answers the folder.
    QString writeLabelMeFolder(const QString& name, const QString& label = QStringLiteral("scratch"),
                               const QString& flags = QStringLiteral("{}"));
    // Imports the LabelMe folder's files through the gallery's "Import Data"
    // as the user does ("For GenAI" when genAI); answers whether the import
    // ended with its rows.
    bool importLabelMeFolder(const QString& folder, bool genAI = false);
    // Writes the pictures (40 x 30, by file name) under "pictures/" and
    // imports them through the gallery's "Import Data", "Import Images" as the
    // user does; answers whether they all ended as rows and the dialog closed.
    bool importPictures(const QStringList& names);
    // Imports writeLabelMeFolder("labelme") and answers its gallery tile, or
    // null after a failure.
    oxel_gui::wxGalleryFolder* importedLabelMeTile();
    std::string sessionId() const;
    // The key of the first local imageset and the keys of its images by name.
    static std::string firstImagesetKey(QStringList* imageKeys = nullptr);
    // Stores the pipeline of the open session as the editor would: the
    // imageset as its source, ending in an End Branch node.
    static void storeSourcePipeline(const QString& name, const std::string& imagesetKey);

    oxel_train_gui::MainWindow* window() const { return m_window; }

    ScopedWorkDir work;
    testserver::TestCertificates certs;
    testserver::TestServer main;    // HTTPS main server
    testserver::TestServer runtime; // HTTP inspection runtime server
    QString userName = QStringLiteral("alice");
    // The token the login must end with.
    std::string expectedToken = "tok-1";
    QString sessionName;
    // Asked first for every request to the main server: true with the reply
    // to send, false to go on with the replies of setMainReply.
    std::function<bool(const testserver::RecordedRequest&, testserver::CannedReply*)> mainReplyFirst;

private:
    QHash<QString, testserver::CannedReply> m_mainReplies;
    std::unique_ptr<QWidget> m_widget;
    oxel_train_gui::MainWindow* m_window = nullptr;
    int m_savedTrainingSftpPort = 0;
    bool m_loopback = false;
    bool m_quitCame = false;
    QElapsedTimer m_quitClock;
    struct Step
    {
        QString what;
        std::function<QWidget*()> find;
        std::function<void(QWidget*)> action;
    };
    void startNextStep();
    std::vector<Step> m_steps;
    size_t m_nextStep = 0;
    bool m_stepRunning = false;
};

// A PNG picture of noise at the path: its decoding, copying and packing take
// their real time.
void writeNoisePicture(const QString& path, int width, int height, quint32 seed);

inline QByteArray succeed(const QByteArray& content)
{
    return R"({"result":"succeed","content":)" + content + "}";
}
