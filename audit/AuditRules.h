#pragma once
#include "audit/AuditConfig.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>

class QIntValidator;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpacerItem;
class QTableWidget;
class QVBoxLayout;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {
class wxCheckBox;
class wxComboBox;
}

namespace oxel_train_gui {

// The OK criteria of one branch of one pipeline: a NULL box (the branch is
// not judged), an OR box (how the branch joins its rules) and a table of
// rules State / Operator / Value / OR.
class AuditRulesTableWidget : public QWidget
{
    Q_OBJECT
public:
    AuditRulesTableWidget(const AuditPipelineConfig& pipeline, bool showPipelineLabel, const QString& sourceName,
                          const QString& branchName, QWidget* parent = nullptr);
    ~AuditRulesTableWidget() override;

    // The branch's current rules: no entry in NULL mode, else one entry
    // under the branch name.
    AuditPipelineConfig branchResult() const;
    void setPipelineLabelVisible(bool visible);

    QString pipelineName() const { return m_pipelineName; }
    QString branchName() const { return m_branchName; }
    QString sourceName() const { return m_sourceName; }
    bool isNull() const { return m_null; }
    bool isOcrLocked() const { return m_ocr; }
    int stateCount() const { return m_stateCount; }
    // In NULL mode, or every value cell holds a number.
    bool allValuesFilled() const;

    // The controls; asking for one builds them.
    QTableWidget* table() const;
    oxel_gui::wxCheckBox* nullBox() const;
    oxel_gui::wxCheckBox* orBox() const;
    QLabel* nullLabel() const;
    QLabel* pipelineLabel() const;
    bool isBuilt() const { return m_built; }
    oxel_gui::wxComboBox* operatorBox(int row) const;
    QLineEdit* valueField(int row) const;
    bool rowMarkedOr(int row) const;
    // Made on the first request.
    Http::HttpConnectionManager* client();

public slots:
    void onTableCellClicked(int row, int column);

signals:
    void validInput(bool valid);
    void signalEdited(bool edited);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    void signalRequestLockScreen(bool state);

protected:
    bool event(QEvent* event) override;

private:
    void readRules(const AuditPipelineConfig& pipeline);
    void ensureBuilt() const;
    void build();
    void addRuleRow(const QString& state, const std::string& operatorText, const QString& value, bool orMark);
    void onNullToggled(bool checked);
    void onExtractPipelineCompleted(const Http::DtoAuditPipelineStates& states);
    void onError(const std::string& message);
    void showNullMode();
    void showRulesMode();
    void relayout();
    void fitTableHeight();
    void setRowMark(int row, bool orMark);

    QString m_pipelineName;
    QString m_branchName;
    QString m_sourceName;
    bool m_null = false;
    bool m_ocr = false;
    int m_stateCount = 0;
    bool m_showLabel = true;
    bool m_hasEntry = false;
    bool m_orChecked = false;
    bool m_built = false;
    std::vector<AuditRule> m_rules; // as loaded; the rows once built
    QIcon m_checkedIcon;
    QIcon m_uncheckedIcon;
    QIntValidator* m_validator = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_pipelineLabel = nullptr;
    oxel_gui::wxCheckBox* m_nullBox = nullptr;
    oxel_gui::wxCheckBox* m_orBox = nullptr;
    QLabel* m_nullLabel = nullptr;
    QTableWidget* m_table = nullptr;
    QSpacerItem* m_spacer = nullptr;
    std::unique_ptr<Http::HttpConnectionManager> m_client;
};

} // namespace oxel_train_gui

namespace oxel_gui {

// Last page of the audit wizards: one rule editor per branch of the chosen
// pipeline, as the runtime reports its branches and states.
class PipelineWizardAuditRuleStep : public QWidget
{
    Q_OBJECT
public:
    explicit PipelineWizardAuditRuleStep(QWidget* parent = nullptr);
    ~PipelineWizardAuditRuleStep() override;

    // The chosen pipeline with the rules of all its branches.
    AuditPipelineConfig pipelineConfig() const;
    const QList<oxel_train_gui::AuditRulesTableWidget*>& ruleWidgets() const { return m_widgets; }
    Http::HttpConnectionManager* client() const { return m_client.get(); }

signals:
    void setNextButtonEnabled(bool enabled);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    void signalHideNotification();
    void signalDisableWizard(bool disable);
    void signalRequestLockScreen(bool state);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onExtractPipelineCompleted(const Http::DtoAuditPipelineStates& states);
    void onError(const std::string& message);
    void buildRuleWidgets();
    void updateNext();

    QList<oxel_train_gui::AuditRulesTableWidget*> m_widgets;
    Http::DtoAuditPipelineStates m_states;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QSpacerItem* m_spacer = nullptr;
    std::unique_ptr<Http::HttpConnectionManager> m_client;
};

} // namespace oxel_gui
