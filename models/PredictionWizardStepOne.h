#pragma once
#include "server/DtoModels.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QScrollArea;

namespace Http {
class HttpConnectionManager;
}

class ModelArchiveTransfer;

namespace oxel_gui {

class PredictionModelSelectionItem;
class wxSearchBox;
class wxWidgetList;
class wxWidgetListItem;

// Wizard page "Select Model": the server's trained models, one row each, with
// a name filter, export into a local folder and deletion. The selected row
// becomes the prediction model, or the base model while a fine-tuning is set
// up (fineTuningSelected); the choice goes into the values of
// models/PredictionContext.h.
class PredictionWizardStepOne : public QWidget
{
    Q_OBJECT
public:
    explicit PredictionWizardStepOne(QWidget* parent);
    ~PredictionWizardStepOne() override;

    wxWidgetList* list() const { return m_list; }
    wxSearchBox* searchBox() const { return m_searchBox; }
    ModelArchiveTransfer* transfer() const { return m_transfer; }
    bool isBusy() const { return m_busy; }
    QString downloadFolder() const { return m_downloadFolder; }
    // The rows in list order.
    std::vector<PredictionModelSelectionItem*> rows() const;

    static QString rowToolTip(const Http::DtoModelWithParams& model);

signals:
    void setNextButtonEnabled(bool enabled);
    void signalDisplayNotification(QString text1, bool showProgress = false, int duration = 3000,
                                   QString text2 = QString());
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);
    void signalHideNotification();
    void lockParentWidget(bool lock);
    void signalDisableWizard(bool disable);

public slots:
    void slotGetModelsWithParamsCompleted(std::vector<Http::DtoModelWithParams> models);
    void deleteItem(std::string model_name);
    void downloadModel(std::string model_name);
    void filterImagesByName(QString text);
    void showContextMenu(oxel_gui::wxWidgetListItem* item, QPoint position);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onSelected();
    void onDeleteReply();
    void onExportReply();
    void onDownloaded(const QString& savedPath, const QString& serverKey);
    void onDownloadFailed(const QString& message);
    void onHttpError(const std::string& message);
    void endBusy();
    PredictionModelSelectionItem* senderRow() const;

    wxSearchBox* m_searchBox = nullptr;
    QScrollArea* m_scroll = nullptr;
    wxWidgetList* m_list = nullptr;
    Http::HttpConnectionManager* m_client = nullptr;
    ModelArchiveTransfer* m_transfer = nullptr;

    bool m_busy = false;
    std::string m_downloadKey;
    std::string m_downloadName;
    QString m_downloadFolder;
    // The row whose deletion the server has not answered yet.
    QPointer<PredictionModelSelectionItem> m_pendingDelete;
};

} // namespace oxel_gui
