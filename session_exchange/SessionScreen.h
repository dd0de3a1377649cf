/*
 * Declares the session page, which ties the table, its model, the import wizard, the exporter, the
 * importer and a delete worker together. User actions enter through the slots and are passed on to
 * these helpers, whose signals come back to the on... and slot...Completed methods. The private
 * methods that take a row expect the table's current order, held in orderColumn. Widgets stay on
 * the GUI thread, and only the delete worker runs on workerThread.
 */
#pragma once
#include <QModelIndex>
#include <QString>
#include <QThread>

#include "shell/ScreenInterface.h"

class QLabel;
class QStackedWidget;

namespace ImportExport {
class OxelSessionExporter;
class OxelSessionImporter;
} // namespace ImportExport

namespace oxel_gui {
class SessionImportLocalStep;
class SessionImportProgressStep;
class SessionImportTypeSelection;
class SessionModel;
class SessionWorker;
class SessionsTableView;
class wxButtonGreen;
class wxComboBox;
class wxFirstActionWidget;
class wxIconButton;
class wxTextButton;
class wxVirtualWizard;
} // namespace oxel_gui

namespace oxel_train_gui {

class SessionBottomBar;

// The page after login: the local sessions, to create, open, rename, delete,
// export and import. Opening one makes it the active session.
class SessionScreen : public SessionPageBase
{
    Q_OBJECT
public:
    // A null parent is accepted: the page then keeps its default geometry, as fitToParent() has
    // nothing to measure.
    explicit SessionScreen(QWidget* parent);
    ~SessionScreen() override;

    // Below the title bar, across the parent.
    void fitToParent();

    // The pointers handed out from here on are set once the constructor is done and belong to the
    // screen, so callers must not delete them.
    oxel_gui::SessionsTableView* table() const { return sessionTable; }
    oxel_gui::SessionModel* model() const { return sessionModel; }
    oxel_gui::wxFirstActionWidget* emptyState() const { return emptyStateWidget; }
    oxel_gui::wxButtonGreen* createButton() const { return createNewButton; }
    oxel_gui::wxIconButton* importButton() const { return importIconButton; }
    oxel_gui::wxComboBox* orderBox() const { return orderCombo; }
    oxel_gui::wxVirtualWizard* importWizard() const { return wizard; }
    oxel_gui::SessionImportTypeSelection* importTypePage() const { return typePage; }
    oxel_gui::SessionImportLocalStep* importLocalPage() const { return localPage; }
    oxel_gui::SessionImportProgressStep* importProgress() const { return progressDialog; }
    ImportExport::OxelSessionExporter* exporter() const { return sessionExporter; }
    ImportExport::OxelSessionImporter* importer() const { return sessionImporter; }
    SessionBottomBar* bottomBar() const { return sessionBottomBar; }
    const QString& order() const { return orderColumn; }

signals:
    // Emitted on the GUI thread and received by the worker on its own thread. The answer arrives
    // at slotSessionDeleteCompleted().
    void signalStartSessionDelete(int sessionId);

public slots:
    void slotCreateNewSession();
    // The cause is shown only when deleted is false.
    void slotSessionDeleteCompleted(bool deleted, const QString& cause);
    void slotImportSession();
    // The import wizard's finish: starts the import of the chosen archive.
    void slotImportWizardFinished();

private slots:
    void slotApplyMenuOperation(int row, int action);
    void activateSession(QModelIndex index);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildLayout();
    void buildImportWizard();
    // Shows the list or the empty state after the rows changed.
    void updateEmptyState();
    void openSessionAt(int row);
    void deleteSessionAt(int row);
    void renameSessionAt(int row);
    void exportSessionAt(int row);
    void onOrderChanged(int index);
    void onExportProgress(float percent);
    void onExportDone(bool success);
    void onImportDone(bool success);

    // Must be stopped before this member is destroyed, which the destructor does first.
    QThread workerThread;
    // Lives on workerThread and is freed when that thread finishes, so it is neither called nor
    // deleted directly.
    oxel_gui::SessionWorker* worker = nullptr;
    ImportExport::OxelSessionExporter* sessionExporter = nullptr;
    ImportExport::OxelSessionImporter* sessionImporter = nullptr;

    oxel_gui::SessionsTableView* sessionTable = nullptr;
    oxel_gui::SessionModel* sessionModel = nullptr;
    oxel_gui::wxFirstActionWidget* emptyStateWidget = nullptr;
    oxel_gui::wxTextButton* titleButton = nullptr;
    oxel_gui::wxButtonGreen* createNewButton = nullptr;
    oxel_gui::wxIconButton* importIconButton = nullptr;
    QLabel* orderLabel = nullptr;
    oxel_gui::wxComboBox* orderCombo = nullptr;
    SessionBottomBar* sessionBottomBar = nullptr;

    oxel_gui::wxVirtualWizard* wizard = nullptr;
    oxel_gui::SessionImportTypeSelection* typePage = nullptr;
    oxel_gui::SessionImportLocalStep* localPage = nullptr;
    oxel_gui::SessionImportProgressStep* progressDialog = nullptr;

    // Column name handed to the store, either "id" or "name". The model holds its own copy, which
    // must have the same value, or a row number would point at another session.
    QString orderColumn = QStringLiteral("id");
    QString exportFailure; // the reason of the running export's failure
};

} // namespace oxel_train_gui
