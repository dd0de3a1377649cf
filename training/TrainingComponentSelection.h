#pragma once
#include "widgets/wxWidgetList.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;

namespace oxel_train_gui {

// One visible annotation set of the chosen imageset with its ROI count.
class TrainingComponentSelectionItem : public oxel_gui::wxWidgetListItem
{
    Q_OBJECT
public:
    TrainingComponentSelectionItem(QString name, QString roiCountText, std::string key, bool hasRois,
                                   QWidget* parent);

    QString name() const { return m_name; }
    QString roiCountText() const { return m_roiCountText; }
    bool hasRois() const { return m_hasRois; }
    std::string key() const { return m_key; }

private:
    QString m_name;
    QString m_roiCountText;
    bool m_hasRois = false;
    std::string m_key;
};

// Whether an annotation set suits the training, and what to tell the user.
struct AnnotationSetVerdict
{
    bool usable = false;
    QString notice;
    int duration = 0;
};

// The states used by a set (those that label a ROI) match the base model's
// when both hold the same names the same number of times, in any order.
bool statesMatchBaseModel(std::vector<std::string> used, std::vector<std::string> base);

// Checks the annotation set with that key for the training type; with
// fineTuning, first against the base model's states. For classification
// every image is checked in turn; progress hears of each (its number from 1
// and the number of images).
AnnotationSetVerdict checkAnnotationSet(const std::string& groupKey, const std::string& imagesetKey,
                                        const std::string& trainingType, bool fineTuning,
                                        const std::vector<std::string>& baseStates,
                                        const std::function<void(int, int)>& progress);

// Wizard page "Select Annotation Set": the visible annotation sets of the
// chosen imageset (activeImageset); picking one loads it as
// selectedAnnotationSet and checks it for the training.
class TrainingComponentSelection : public QWidget
{
    Q_OBJECT
public:
    explicit TrainingComponentSelection(QWidget* parent);

    oxel_gui::wxWidgetList* list() const { return m_list; }
    QLabel* noAnnotationLabel() const { return m_noAnnotation; }
    TrainingComponentSelectionItem* row(const QString& name) const;

signals:
    void setNextButtonEnabled(bool enabled);
    void signalDisplayNotification(QString text1, bool showProgress = false, int duration = 3000,
                                   QString text2 = QString());
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);
    void signalHideNotification();
    void signalDisableWizard(bool disable);
    void signalRequestLockScreen(bool state);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void reload();
    void checkPicked();

    QLabel* m_noAnnotation = nullptr;
    QScrollArea* m_scroll = nullptr;
    oxel_gui::wxWidgetList* m_list = nullptr;
};

} // namespace oxel_train_gui
