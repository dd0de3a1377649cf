#pragma once
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QThread;
class QTimer;

namespace oxel_gui {

class wxButton;
class wxButtonRed;
class wxImageButton;
class wxProgressChart;
class wxSelectablePushButton;

// First page of the session import wizard: where the archive comes from.
class SessionImportTypeSelection : public QWidget
{
    Q_OBJECT
public:
    explicit SessionImportTypeSelection(QWidget* parent);

    wxSelectablePushButton* localCardButton() const { return localCard; }

signals:
    void setNextButtonEnabled(bool enabled);
    void pathText(QString path);
    void importRemoteButtonPressed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    wxSelectablePushButton* localCard = nullptr;
};

// Second page: the archive file, checked by reading its "exp_session.json".
// The reading grows with the archive's description, so it runs on a thread
// of its own: the page shows how far it got, Next stays off meanwhile, and a
// new choice, a refresh, leaving the page or closing it stops it.
class SessionImportLocalStep : public QWidget
{
    Q_OBJECT
public:
    explicit SessionImportLocalStep(QWidget* parent);
    ~SessionImportLocalStep() override;

    // Checks the archive at the path label; its result (the imageset count,
    // or the error strip with the reason) comes with archiveChecked. A check
    // still running is stopped first.
    void checkArchive();
    // Asks for an archive with the open-file dialog.
    void browseArchive();
    // A check is running.
    bool isChecking() const;
    // Stops a running check; its result never comes.
    void stopCheck();

    QString path() const;
    QLabel* pathLabelWidget() const { return pathLabel; }
    QLabel* countLabelWidget() const { return countLabel; }
    QWidget* archiveCardWidget() const { return archiveCard; }
    QWidget* errorStripWidget() const { return errorStrip; }
    // The reason of the last refusal in at most two lines; the tool tip holds it whole.
    QLabel* errorReasonWidget() const { return errorReason; }
    wxSelectablePushButton* importButtonWidget() const { return importButton; }

public slots:
    void setPathTest(QString path);

signals:
    void setNextButtonEnabled(bool enabled);
    void goPreviousStep();
    // A check has ended with its answer (not sent for a stopped one).
    void archiveChecked(bool usable);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Check;
    // The page's state for the check's answer.
    void showCheckResult(bool usable, const QString& reason, int imagesets);
    void showCheckProgress();

    // Numbers the checks; the answer of an earlier one is dropped.
    int checkRun = 0;
    std::shared_ptr<Check> check;
    QTimer* checkProgressTimer = nullptr;
    // The reading threads of this page, stopped ones included, waited for
    // when the page goes.
    QList<QPointer<QThread>> checkThreads;
    QWidget* archiveCard = nullptr;
    QLabel* pathLabel = nullptr;
    QLabel* countLabel = nullptr;
    wxSelectablePushButton* importButton = nullptr;
    QWidget* errorStrip = nullptr;
    QLabel* errorReason = nullptr;
};

// The progress dialog of a running import, with Stop and, at the end, Done.
class SessionImportProgressStep : public QDialog
{
    Q_OBJECT
public:
    explicit SessionImportProgressStep(QWidget* parent);

    QLabel* headline() const { return headlineLabel; }
    QLabel* hint() const { return hintLabel; }
    QLabel* status() const { return statusLabel; }
    wxProgressChart* chart() const { return progressChart; }
    wxButtonRed* stop() const { return stopButton; }
    wxButton* done() const { return doneButton; }
    wxImageButton* close() const { return closeButton; }

signals:
    void stopImport();

public slots:
    void onImportProgressChange(float percent);
    void onImportDone(bool success);
    // The reason of a failed import, shown under the headline.
    void onImportFailed(QString reason);
    // What a successful import left out, shown when it is done.
    void onImportNotice(QString text);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onStopPressed();

    wxImageButton* closeButton = nullptr;
    QLabel* headlineLabel = nullptr;
    QLabel* hintLabel = nullptr;
    wxProgressChart* progressChart = nullptr;
    QLabel* statusLabel = nullptr;
    wxButtonRed* stopButton = nullptr;
    wxButton* doneButton = nullptr;
    QString notice;
};

} // namespace oxel_gui
