/*
 * Creates the screen's dialogs and wizards once, up front, and offers the calls that run them and
 * return the user's answer. Pages are put into their wizards as steps, and their signals are wired
 * so that a page can enable the wizard's button and pass notices on. The merge dialogs and wizard
 * pages with known classes use checked connections, while the two picker pages are connected by
 * signature text. Each modal call first looks for a replacement function and opens the real window
 * only when none is set.
 */
#include "annotation/screen/AnnotationDialogs.h"

#include "annotation/canvas/AddNewComponent.h"
#include "annotation/screen/AnnotationActionRules.h"
#include "annotation/screen/AnnotationNotices.h"
#include "annotation/screen/AnnotationPickerSteps.h"
#include "annotation/screen/DialogGenAIInfo.h"
#include "annotation/screen/DialogMergeComponents.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxDialogQuestionBox.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxMenu.h"
#include "widgets/wxVirtualWizard.h"

#include <QLabel>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

// Connects a signal the page may have, by its signature, to a slot or signal
// of the receiver; nothing when the page has no such signal.
void connectIfPresent(QObject* page, const char* signalSignature, QObject* receiver, const char* method,
                      Qt::ConnectionType type = Qt::AutoConnection)
{
    // The lookup compares signature text, so spaces have to be normalized away first: "f(QString,
    // bool)" becomes "f(QString,bool)".
    const QByteArray normalized = QMetaObject::normalizedSignature(signalSignature);
    if (page->metaObject()->indexOfSignal(normalized.constData()) < 0)
        return;
    // The leading "2" is the code that the SIGNAL macro puts before a signature, needed here
    // because the text is built by hand. The method argument already has its code from SLOT or
    // SIGNAL at the call.
    QObject::connect(page, QByteArray("2" + normalized).constData(), receiver, method, type);
}

} // namespace

LockRelay::LockRelay(QObject* parent, std::function<void(bool)> onLockChanged)
    : QObject(parent), m_onLockChanged(std::move(onLockChanged))
{
}

void LockRelay::onLock(bool lock)
{
    // Calling an empty std::function would throw, so a relay without a function ignores the
    // signal.
    if (m_onLockChanged)
        m_onLockChanged(lock);
}

AnnotationDialogs::AnnotationDialogs(QWidget* screen, AnnotationNotices* notices, const AnnotationPickerPages& pickers)
    : QObject(screen), m_screen(screen)
{
    m_mergeSets = new DialogMergeComponents(screen, 0);
    m_mergeStates = new DialogMergeComponents(screen, 1);
    for (DialogMergeComponents* dialog : {m_mergeSets, m_mergeStates}) {
        connect(dialog, &DialogMergeComponents::signalRequestLockScreen, notices, &AnnotationNotices::lock);
        // The signal has overloads, and qOverload picks the form with four arguments. The target
        // is itself a signal, so notices passes the message on to its own listeners.
        connect(dialog, qOverload<QString, bool, int, QString>(&DialogMergeComponents::signalDisplayNotification),
                notices, &AnnotationNotices::signalDisplayNotification);
        connect(dialog, &DialogMergeComponents::signalDisplayNotificationWithPercentage, notices,
                &AnnotationNotices::signalDisplayNotificationWithPercentage);
    }

    m_copyDialog = new wxFramelessDialog(*IconRegistry::instance()->importCirclePixmap(), QStringLiteral("Copying ROI"),
                                         QStringLiteral("This copying can not be reverted!"), screen, false, true, true,
                                         nullptr);

    m_newSetWizard = new wxVirtualWizard(screen);
    m_newSetPage = new AddNewComponent(screen);
    m_newSetWizard->addStep(m_newSetPage, QStringLiteral("Set Annotation Set Name and States"));
    m_newSetWizard->setFinishButtonText(QStringLiteral("Create"));
    // The page decides when its input is complete; the wizard's button follows it.
    connect(m_newSetPage, &AddNewComponent::setNextButtonEnabled, m_newSetWizard,
            &wxVirtualWizard::setNextButtonEnabled);

    buildImportWizards(notices, pickers);

    m_genAIWizard = new wxVirtualWizard(screen);
    m_genAIPage = new DialogGenAIInfo(screen);
    m_genAIWizard->addStep(m_genAIPage, QStringLiteral("Annotate All Images to Generate Data"));
    m_genAIWizard->setFinishButtonText(QStringLiteral("Close"));
    connect(m_genAIPage, &DialogGenAIInfo::setNextButtonEnabled, m_genAIWizard,
            &wxVirtualWizard::setNextButtonEnabled);
}

void AnnotationDialogs::buildImportWizards(AnnotationNotices* notices, const AnnotationPickerPages& pickers)
{
    m_modelWizard = new wxVirtualWizard(m_screen);
    // The page must not be null, since its meta object is read right below.
    m_modelStep = makeModelPickerPage(pickers, m_screen);
    m_modelWizard->addStep(m_modelStep, QStringLiteral("Select Model"));
    m_modelWizard->setFinishButtonText(QStringLiteral("Import"));
    // The dimmer is a child of the wizard but in no layout, so nothing sizes it until a lock
    // arrives. Its black has alpha 160 of 255, which leaves the page faintly visible beneath.
    m_modelDimmer = new QLabel(QStringLiteral(" "), m_modelWizard);
    m_modelDimmer->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,160);"));
    m_modelDimmer->hide();
    // The page comes from another library: its signals are found at run time.
    connectIfPresent(m_modelStep, "setNextButtonEnabled(bool)", m_modelWizard, SLOT(setNextButtonEnabled(bool)));
    connectIfPresent(m_modelStep, "signalDisplayNotification(QString,bool,int,QString)", notices,
                     SIGNAL(signalDisplayNotification(QString,bool,int,QString)));
    connectIfPresent(m_modelStep, "signalDisplayNotificationWithPercentage(QString,QString,float,int)", notices,
                     SIGNAL(signalDisplayNotificationWithPercentage(QString,QString,float,int)));
    if (m_modelStep->metaObject()->indexOfSignal("lockParentWidget(bool)") >= 0) {
        // The label keeps the size the wizard had when the lock came.
        auto* relay = new LockRelay(this, [this](bool lock) {
            m_modelDimmer->setFixedSize(m_modelWizard->width(), m_modelWizard->height());
            m_modelDimmer->setVisible(lock);
            // Raised on each lock, so that it lies above widgets that were added or raised since
            // the last one.
            if (lock)
                m_modelDimmer->raise();
            // repaint() draws at once instead of waiting for the event loop, so the change shows
            // even if the page goes straight on to long work on this thread.
            m_modelDimmer->repaint();
        });
        // A signal named by text can only be connected to a slot named by text, not to a lambda,
        // which is why the relay stands in between. With a direct connection the lambda runs
        // inside the page's emit, and since it touches widgets, that emit has to happen on the GUI
        // thread.
        connect(m_modelStep, SIGNAL(lockParentWidget(bool)), relay, SLOT(onLock(bool)), Qt::DirectConnection);
    }

    m_imagesetWizard = new wxVirtualWizard(m_screen);
    m_imagesetStep = makeImagesetPickerPage(pickers, m_screen);
    m_imagesetStep->setFixedSize(570, 450);
    m_imagesetWizard->addStep(m_imagesetStep, QStringLiteral("Select Imageset"));
    m_imagesetWizard->setFinishButtonText(QStringLiteral("Import"));
    // Of this page's signals only the button state is connected; unlike the model page it gets no
    // link to the notices.
    connectIfPresent(m_imagesetStep, "setNextButtonEnabled(bool)", m_imagesetWizard,
                     SLOT(setNextButtonEnabled(bool)));
}

// ---------------------------------------------------------------------------
// Modal steps

void AnnotationDialogs::runWizard(wxVirtualWizard* wizard)
{
    // A runner, when set, takes the place of the modal run and receives the same wizard.
    if (m_wizardRunner)
        m_wizardRunner(wizard);
    else
        wizard->run();
}

// The caller cannot tell the two paths apart, so a runner has to return the codes that exec()
// would.
int AnnotationDialogs::runDialog(DialogMergeComponents* dialog)
{
    return m_dialogRunner ? m_dialogRunner(dialog) : dialog->exec();
}

int AnnotationDialogs::askAction(const QString& title, const QString& message)
{
    if (m_question)
        return m_question(title, message);
    wxDialogQuestionBox* box = wxDialogQuestionBox::instance();
    // Centres the box by its own size: on a screen 1200 wide, a box 400 wide goes to x = 600 - 200
    // = 400. The move comes before run(), so the box is in place when it opens.
    box->move(m_screen->width() / 2 - box->width() / 2, m_screen->height() / 2 - box->height() / 2);
    return box->run(title, message, QStringLiteral("Delete"), QStringLiteral("Cancel"),
                    IconRegistry::instance()->signDeletePixmap());
}

// Asks the question and returns the answer; the deletion itself is left to the caller.
int AnnotationDialogs::askDeleteImage()
{
    if (m_deleteQuestion)
        return m_deleteQuestion();
    return wxDialogQuestionBox::instance()->run(
        QStringLiteral("Are you sure?"), QStringLiteral("This image and all the ROIs assigned to\nthis image will be deleted"),
        QStringLiteral("Delete"), QStringLiteral("Cancel"), IconRegistry::instance()->signDeletePixmap());
}

// The runner gets the same menu and global position, and its result is returned unchanged in place
// of the menu's own.
int AnnotationDialogs::runMenu(wxMenu* menu, QPoint globalPosition)
{
    if (m_menuRunner)
        return m_menuRunner(menu, globalPosition);
    return menu->execAt(globalPosition);
}

} // namespace oxel_train_gui
