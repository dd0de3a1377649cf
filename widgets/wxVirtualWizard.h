#pragma once
#include <QDialog>
#include <QPointer>
#include <QString>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace oxel_gui {

class wxButton;
class wxImageButton;

// The frame of every step-by-step wizard. Owners add step pages (the page's
// object name is its step title), connect finished(QStackedWidget*) to read
// the pages and call run(). Next is disabled on every page change; a page
// enables it through setNextButtonEnabled once its input is complete.
// Completion is reported only by finished(QStackedWidget*): run() answers 0
// however the wizard ends.
class wxVirtualWizard : public QDialog
{
    Q_OBJECT
public:
    class TopWidget : public QWidget
    {
    public:
        explicit TopWidget(wxVirtualWizard* wizard);
        // Step title and "Step: n/m" counter of the current index.
        void refreshStepCounter();

        wxVirtualWizard* m_wizard;
        QVBoxLayout* m_layout;
        QHBoxLayout* m_row;
        wxImageButton* m_closeButton;
        QLabel* m_stepCounter;
        QLabel* m_stepTitle;
    };

    class BottomWidget : public QWidget
    {
    public:
        explicit BottomWidget(wxVirtualWizard* wizard);

        QString m_finishText = QStringLiteral("Finish");
        wxVirtualWizard* m_wizard;
        wxButton* m_previous;
        wxButton* m_next;
    };

    explicit wxVirtualWizard(QWidget* parent);

    void addStep(QWidget* page, const QString& title);
    void removeStep(QWidget* page);
    void setFinishButtonText(const QString& text);
    void setStepSkippingDisabled(bool disabled);
    void setSkipThirdStep(bool skip);
    void setSkipFifthAndSixthSteps(bool skip);

    void showCurrentStep();
    void restart();
    // Asks for the lock, starts at the first page and runs modally.
    int run();

    int currentIndex() const { return m_currentIndex; }
    QStackedWidget* stack() const { return m_stack; }

public slots:
    void setNextButtonEnabled(bool enabled);
    // Disables (true) or enables (false) the close cross and Previous.
    void setCloseButtonDisabled(bool disabled);

signals:
    // Hides QDialog::finished(int) for name lookup; that one is still
    // reachable as &QDialog::finished.
    void finished(QStackedWidget* widget_stacked);
    // A signal despite its name: asks for (true) or releases (false) the lock.
    void slotRequestLockScreen(bool state);
    void signalJobInProgress(bool state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void goNext();
    void goPrevious();
    // Fits the stack and the wizard to the page shown, with room for three
    // rows in every list of the page; a page taller than the screen's room
    // gives up its spare space, then scrolls between the header and the footer.
    void fitCurrentPage();
    // The room a page has on the screen once the header and footer are placed.
    int pageRoom() const;
    // The most height the other pages ask for, and the most they need.
    void otherPagesHeights(int* natural, int* least);
    // Header and footer without their outer margins, for a small screen.
    void setCompactFrame(bool compact);
    void keepOnScreen();
    // A key typed anywhere in the wizard: Return and Enter do what the
    // focused push button or Next does, Escape what the close cross does.
    // True when the key was taken.
    bool takeKey(QWidget* receiver, QKeyEvent* event);
    // Tab goes through the close cross, the page in reading order (row by
    // row, left to right), Previous and Next.
    void orderFocusChain();
    // Focus on the page's first field, unless the page holds it already.
    void focusPage();

    TopWidget* m_header = nullptr;
    QStackedWidget* m_stack = nullptr;
    QScrollArea* m_pageScroll = nullptr;
    BottomWidget* m_footer = nullptr;
    bool m_noSkip = false;
    bool m_skipThird = false;
    bool m_skipFifthAndSixth = false;
    int m_currentIndex = 0;
    bool m_refitPending = false;
    // The field of the page that had the focus last (see eventFilter).
    QPointer<QWidget> m_pageFocus;
    // The page's focused control was hidden or disabled by the page's own
    // work: Qt's next stop (Previous, the close cross) is not the user's.
    bool m_pageLostFocus = false;
};

} // namespace oxel_gui
