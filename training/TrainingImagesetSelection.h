#pragma once
#include "storage/Records.h"
#include "widgets/wxWidgetList.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QFontMetrics;
class QLabel;
class QScrollArea;

namespace oxel_gui {

class wxButtonBlue;
class wxImage;
class wxSearchBox;

// One training imageset in the imageset step's list with the sizes of its
// training and test sets (images' assign_type 1 and 2).
class TrainingImagesetSelectionItem : public wxWidgetListItem
{
    Q_OBJECT
public:
    TrainingImagesetSelectionItem(const ImagesetRecord& imageset, QWidget* parent);

    // Recounts both sets and whether each holds an annotated image (one with
    // a ROI of a visible annotation set).
    void refreshSetCounts();

    std::string key() const { return m_key; }
    std::string name() const { return m_name; }
    bool isNotSplit() const { return !(m_trainHasImages && m_testHasImages); }
    // An annotated training set needs an annotated test set.
    bool testSetUsable() const { return m_trainAnnotated ? m_testAnnotated : true; }
    int imageCount() const { return m_imageCount; }
    int trainCount() const { return m_trainCount; }
    int testCount() const { return m_testCount; }

    QLabel* nameLabel() const { return m_nameLabel; }
    QLabel* trainLabel() const { return m_trainLabel; }
    QLabel* testLabel() const { return m_testLabel; }
    QLabel* totalLabel() const { return m_totalLabel; }
    wxImage* alert() const { return m_alert; }

    // The name as shown: unchanged up to 210 px, else its longest prefix that
    // fits with "..." appended.
    static QString shownName(const QString& name, const QFontMetrics& metrics);

private:
    bool m_trainHasImages = false;
    bool m_testHasImages = false;
    bool m_trainAnnotated = false;
    bool m_testAnnotated = false;
    std::string m_key;
    std::string m_name;
    int m_imageCount = 0;
    int m_trainCount = 0;
    int m_testCount = 0;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_totalLabel = nullptr;
    QLabel* m_testLabel = nullptr;
    QLabel* m_trainLabel = nullptr;
    wxImage* m_alert = nullptr;
};

// What choosing an imageset leads to for a training type.
struct ImagesetVerdict
{
    bool nextEnabled = false;
    // It becomes the imageset of the training.
    bool publish = false;
    bool showSplitButton = false;
    bool showActionBar = false;
    bool showMessage = false;
    QString notice;
    int noticeDuration = 0;
};
// selected: a row is selected; split: both of its sets hold images.
ImagesetVerdict evaluateImagesetForTraining(const std::string& trainingType, bool selected, bool split,
                                            bool testSetUsable);

struct ImagesetWarning
{
    QString text;
    int duration = 0;
};
// The warning that goes with a usable imageset of these image sizes; it
// leaves Next on. Empty text for none.
ImagesetWarning imagesetWarningFor(const std::string& trainingType, const std::vector<QSize>& imageSizes);

// Test images of a split of n images: one tenth, rounded up.
int testSetSize(int imageCount);

// Wizard page "Select Imageset": the training imagesets of the open session
// with their train/test split, the split itself, and the choice of the
// imageset to train on (activeImageset, trainingImageset,
// trainingImagesetKey and, for anomaly detection, the image extents).
class TrainingImagesetSelection : public QWidget
{
    Q_OBJECT
public:
    explicit TrainingImagesetSelection(QWidget* parent);

    wxSearchBox* searchBox() const { return m_searchBox; }
    wxWidgetList* list() const { return m_list; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    QWidget* actionBar() const { return m_actionBar; }
    QLabel* messageLabel() const { return m_messageLabel; }
    wxButtonBlue* splitButton() const { return m_splitButton; }
    TrainingImagesetSelectionItem* row(const std::string& name) const;

signals:
    void setNextButtonEnabled(bool enabled);
    void signalDisplayNotification(QString text1, bool showProgress = false, int duration = 3000,
                                   QString text2 = QString());
    void signalDisplayNotificationWithPercentage(QString status, QString item, float percentage, int type);
    void signalRequestLockScreen(bool state);
    void signalHideNotification();
    void signalDisableWizard(bool disable);

public slots:
    // Splits the selected imageset into a training and a test set.
    void splitSelected();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void reload();
    void evaluateSelection();
    void filter(const QString& text);
    void setActionsVisible(bool bar, bool split, bool message);
    // Writes the split; false (nothing changed) after a database error.
    bool writeSplit(const std::vector<int>& imageIds, bool withProgress);

    wxSearchBox* m_searchBox = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QScrollArea* m_scroll = nullptr;
    wxWidgetList* m_list = nullptr;
    QWidget* m_actionBar = nullptr;
    QLabel* m_messageLabel = nullptr;
    wxButtonBlue* m_splitButton = nullptr;
    bool m_splitting = false;
};

} // namespace oxel_gui
