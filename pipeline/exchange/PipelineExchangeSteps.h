#pragma once
#include "widgets/wxWidgetList.h"

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QScrollArea;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {
class wxSelectablePushButton;
}

namespace oxel_train_gui {

// A wizard page offering two exclusive image cards; the subclasses name the
// cards and keep which one was chosen.
class PipelineTypeChoiceStep : public QWidget
{
    Q_OBJECT
public:
    oxel_gui::wxSelectablePushButton* firstChoice() const { return m_first; }
    oxel_gui::wxSelectablePushButton* secondChoice() const { return m_second; }
    QLabel* messageLabel() const { return m_message; }

signals:
    void setNextButtonEnabled(bool enabled);

protected:
    PipelineTypeChoiceStep(QWidget* parent, const QString& firstTitle, const QString& firstText,
                           const QString& secondTitle, const QString& secondText, int cardHeight);
    // The card chosen: the first (false) or the second (true).
    virtual void choose(bool second) = 0;

    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void released(oxel_gui::wxSelectablePushButton* chosen, oxel_gui::wxSelectablePushButton* other, bool second);
    void askBothToUncheck();

    oxel_gui::wxSelectablePushButton* m_first = nullptr;
    oxel_gui::wxSelectablePushButton* m_second = nullptr;
    QLabel* m_message = nullptr;
};

// Export wizard: a zip for the training product or for the audit product.
class ExportPipelineTypeSelectionStep : public PipelineTypeChoiceStep
{
    Q_OBJECT
public:
    explicit ExportPipelineTypeSelectionStep(QWidget* parent);

    bool forAudit = false;
    int pipelineIndex = 0;

protected:
    void choose(bool second) override { forAudit = second; }
};

// Import wizard: a pipeline of the training server or a zip on the local drive.
class ImportPipelineTypeSelectionStep : public PipelineTypeChoiceStep
{
    Q_OBJECT
public:
    explicit ImportPipelineTypeSelectionStep(QWidget* parent);

    bool isLocal = false;

signals:
    void setType(bool is_local);

protected:
    void choose(bool second) override;
};

} // namespace oxel_train_gui

namespace oxel_gui {

// One pipeline name of the server's list.
class ImportPipelineSelectionItem : public wxWidgetListItem
{
    Q_OBJECT
public:
    ImportPipelineSelectionItem(const QString& name, QWidget* parent);
    std::string getPipelineName() const { return m_name; }

private:
    std::string m_name;
};

// Import wizard: the pipelines of the training server, fetched at every
// show; the user picks one (a single one is picked at once).
class ImportPipelineSelectStep : public QWidget
{
    Q_OBJECT
public:
    explicit ImportPipelineSelectStep(QWidget* parent);

    std::string getSelectedPipeline() const { return m_selected; }
    wxWidgetList* list() const { return m_list; }
    QLabel* emptyLabel() const { return m_empty; }

signals:
    void setNextButtonEnabled(bool enabled);
    void signalDisableWizard(bool disable);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    void signalHideNotification();
    void signalRequestLockScreen(bool lock);
    void isLocalSelected(bool is_local_selected);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void pipelinesArrived(const std::vector<std::string>& names);
    void requestFailed(const std::string& message);
    void rowSelected();

    wxWidgetList* m_list = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_empty = nullptr;
    std::string m_selected;
    Http::HttpConnectionManager* m_http = nullptr;
};

} // namespace oxel_gui
