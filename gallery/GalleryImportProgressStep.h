#pragma once
#include <QDialog>

class QLabel;

namespace oxel_gui {

class wxButton;
class wxButtonRed;
class wxImage;
class wxImageButton;
class wxProgressChart;

// The modal progress dialog of a gallery import: it follows the progress,
// closes itself when the import ends and remembers how it ended.
class GalleryImportProgressStep : public QDialog
{
    Q_OBJECT
public:
    explicit GalleryImportProgressStep(QWidget* parent);

    // The import shown last succeeded; false again each time the dialog shows.
    bool importSucceeded() const { return m_succeeded; }
    // The last import reported an error (reset each time the dialog shows).
    bool importFailed() const { return m_failed; }

    // The owner starts an import that this dialog follows: its number. The
    // owner routes to the dialog only what belongs to the run shown now.
    int beginRun() { return ++m_run; }
    int currentRun() const { return m_run; }

    wxProgressChart* chart() const { return m_chart; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* explanationLabel() const { return m_explanation; }
    wxButtonRed* stopButton() const { return m_stop; }
    wxButton* doneButton() const { return m_done; }
    wxImageButton* closeButton() const { return m_close; }

signals:
    void signalCancelImport();

public slots:
    void onImportProgressChange(float percent);
    void onImportDone(bool success);
    void onErrorOccured(QString error);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onStopClicked();

    wxImageButton* m_close = nullptr;
    wxImage* m_sandTimer = nullptr;
    wxProgressChart* m_chart = nullptr;
    QLabel* m_explanation = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_error = nullptr;
    wxButtonRed* m_stop = nullptr;
    wxButton* m_done = nullptr;
    bool m_succeeded = false;
    bool m_failed = false;
    int m_run = 0;
};

} // namespace oxel_gui
