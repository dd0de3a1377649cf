#pragma once
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace oxel_gui {

class PredictionImagesetSelectionItem;
class wxSearchBox;
class wxWidgetList;

// Wizard page on which the user picks one imageset of the open session. Mode
// 0 lists ordinary imagesets, 1 GenAI base imagesets and 2 GenAI defect
// imagesets; the GenAI modes first check that the imageset is annotated the
// way the GenAI task needs. A choice goes to predictionImagesetKey,
// activeImageset and (GenAI modes) selectedAnnotationSet.
class PredictionWizardStepTwo : public QWidget
{
    Q_OBJECT
public:
    explicit PredictionWizardStepTwo(QWidget* parent);

    int mode = 0;

    wxWidgetList* list() const { return m_list; }
    wxSearchBox* searchBox() const { return m_searchBox; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    QScrollArea* scrollArea() const { return m_scroll; }

    // Why the imageset does not suit the GenAI operations of the mode, or an
    // empty text when it does (mode 0: always empty).
    static QString genAIUnsuitability(int mode, int imagesetId);

signals:
    void setNextButtonEnabled(bool enabled);
    void signalDisplayNotification(QString text1, bool showProgress = false, int duration = 3000,
                                   QString text2 = QString());
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);
    void signalRequestLockScreen(bool state);
    void signalDisableWizard(bool disable);
    void signalHideNotification();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void filter(const QString& text);
    void onSelected();

    wxSearchBox* m_searchBox = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QScrollArea* m_scroll = nullptr;
    wxWidgetList* m_list = nullptr;
};

} // namespace oxel_gui
