#pragma once
#include <QDialog>
#include <QString>
#include <QWidget>

class QLabel;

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
class SessionImportLocalStep : public QWidget
{
    Q_OBJECT
public:
    explicit SessionImportLocalStep(QWidget* parent);

    // True when the archive at the path label can be imported; shows its
    // imageset count.
    bool checkArchive();
    // Asks for an archive with the open-file dialog.
    void browseArchive();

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

protected:
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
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
