/*
 * Ties the models table, the details page, the server requests and the archive transfer together
 * in one widget. m_allModels holds the server's full list, while the table model holds the
 * filtered and ordered copy that row numbers refer to. A row passed to a slot is therefore
 * meaningful only for the table as it stands at that moment. Requests are answered later through
 * signals: a slot stores what the reply handler will need, such as m_currentModel or m_exportName,
 * and the handler picks it up.
 */
#pragma once
#include "server/DtoModels.h"
#include "server/ParseIteration.h"
#include "shell/ScreenInterface.h"

#include <QList>
#include <QModelIndex>
#include <QString>

#include <atomic>
#include <string>
#include <vector>

// Forward declarations are enough here, as the header uses only pointers to these classes.
class QLabel;

namespace Http {
class HttpConnectionManager;
}

class ModelArchiveTransfer;

namespace oxel_gui {
class ModelsModel;
class ModelsTableView;
class wxButtonGreen;
class wxComboBox;
class wxFirstActionWidget;
class wxIconButton;
class wxSearchBox;
class wxTextButton;
class wxToolTip;
}

namespace oxel_train_gui {

class ModelDetailsPage;

// The "Models" screen: the server's trained models as a table to search,
// filter and order, a details page with the training curves, and the
// import, export and deletion of models. Its signals are those of
// ModelsScreenBase.
class ModelsScreen : public ModelsScreenBase
{
    Q_OBJECT
public:
    explicit ModelsScreen(QWidget* parent);
    ~ModelsScreen() override;

    // Asks the server for the list unless the details page is open (then true).
    bool requestModels();
    void applyFilterAndOrder();
    void setListPageVisible(bool list);
    void recreateSftpClient();

    // The reference shows the live list: applyFilterAndOrder() reorders it in place and the next
    // reply replaces it, so copy what has to last.
    const std::vector<Http::DtoModelWithParams>& allModels() const { return m_allModels; }
    const Http::DtoModelWithParams& currentModel() const { return m_currentModel; }
    int pendingDeletions() const { return m_pendingDeletions.load(); }
    QString lastExportFolder() const { return m_lastExportFolder; }

    // The pointers returned from here on are set while the screen is constructed and not replaced
    // afterwards. The caller must not delete them.
    oxel_gui::ModelsModel* tableModel() const { return m_model; }
    oxel_gui::ModelsTableView* tableView() const { return m_view; }
    ModelDetailsPage* detailsPage() const { return m_details; }
    oxel_gui::wxSearchBox* searchBox() const { return m_searchBox; }
    oxel_gui::wxComboBox* typeBox() const { return m_typeBox; }
    oxel_gui::wxComboBox* orderBox() const { return m_orderBox; }
    QLabel* countLabel() const { return m_countLabel; }
    QLabel* headerLabel() const { return m_headerLabel; }
    oxel_gui::wxTextButton* titleButton() const { return m_titleButton; }
    oxel_gui::wxTextButton* modelNameButton() const { return m_modelNameButton; }
    oxel_gui::wxIconButton* importButton() const { return m_importButton; }
    oxel_gui::wxIconButton* saveButton() const { return m_saveButton; }
    oxel_gui::wxButtonGreen* trainButton() const { return m_trainButton; }
    oxel_gui::wxFirstActionWidget* emptyState() const { return m_emptyState; }
    ModelArchiveTransfer* transfer() const { return m_transfer; }

public slots:
    void slotGetModelsCompleted(std::vector<Http::DtoModelWithParams> models);
    // The entry is 0 for export, 1 for the source images and 2 for deletion; other values do
    // nothing.
    void slotApplyAuditMenuOperation(int row, int entry);
    void comboTypeChanged(int index);
    void comboOrderByChanged(QString text);
    void slotUploadModelClicked();
    void slotDownloadModelClicked(int row);
    void slotViewSourceData(int row);
    void slotShowGraphs(QModelIndex index);
    void slotLoadGraphs(std::vector<Http::DtoIteration> iterations);
    void slotLoadStats();
    void slotDeleteMultipleModels(QList<int> rows);
    void slotSaveGraphs();
    void slotTrainNewModel();
    // Drops the server's list and the open model.
    void slotOnLogOut() override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildLayout();
    void connectTransfer();
    // A duration of -1 goes with progress messages, which a later step hides or replaces; passing
    // messages have a positive duration.
    void notify(const QString& text, bool progress, int duration);
    void onIterations(std::vector<Http::DtoIteration> iterations);
    void onHttpError(const std::string& message);
    void onExportReply();
    void onUploaded(const QString& key);
    void onDeleteAnswered();
    bool confirmDeletion(const QString& title, const QString& message);

    // The full list without filters, in the order of the last sort.
    std::vector<Http::DtoModelWithParams> m_allModels;
    // The model of the details page, copied when a row is opened and reset at logout.
    Http::DtoModelWithParams m_currentModel;
    // Deletions sent and not yet answered. While it is zero, onDeleteAnswered() ignores further
    // calls.
    std::atomic<int> m_pendingDeletions{0};
    Http::HttpConnectionManager* m_client = nullptr;
    // Deletions have a client of their own, so that their errors are told
    // apart from those of the other requests.
    Http::HttpConnectionManager* m_deleteClient = nullptr;
    ModelArchiveTransfer* m_transfer = nullptr;
    std::string m_exportKey;
    // Name of the model whose export is awaited. Empty means that none is, and onExportReply()
    // then does nothing.
    std::string m_exportName;
    // Target of the export and start folder of the next export dialog; a cancelled dialog leaves
    // it empty.
    QString m_lastExportFolder;

    // The table model and the widgets below are made by buildLayout() during construction and used
    // without null checks after it.
    oxel_gui::ModelsModel* m_model = nullptr;
    oxel_gui::ModelsTableView* m_view = nullptr;
    ModelDetailsPage* m_details = nullptr;
    oxel_gui::wxFirstActionWidget* m_emptyState = nullptr;
    oxel_gui::wxTextButton* m_titleButton = nullptr;
    QLabel* m_headerLabel = nullptr;
    oxel_gui::wxTextButton* m_modelNameButton = nullptr;
    oxel_gui::wxIconButton* m_importButton = nullptr;
    oxel_gui::wxIconButton* m_saveButton = nullptr;
    oxel_gui::wxButtonGreen* m_trainButton = nullptr;
    oxel_gui::wxSearchBox* m_searchBox = nullptr;
    QLabel* m_typeLabel = nullptr;
    QLabel* m_orderLabel = nullptr;
    oxel_gui::wxComboBox* m_typeBox = nullptr;
    oxel_gui::wxComboBox* m_orderBox = nullptr;
    QLabel* m_countLabel = nullptr;
};

} // namespace oxel_train_gui
