#pragma once
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

namespace oxel_gui {
class AddNewComponent;
struct AnnotationPickerPages;
class DialogGenAIInfo;
class wxFramelessDialog;
class wxMenu;
class wxVirtualWizard;
} // namespace oxel_gui

namespace oxel_train_gui {

class AnnotationNotices;
class DialogMergeComponents;

// The wizards and dialogs the annotation screen builds once and keeps: the
// new-annotation-set wizard, the imports from a model and from an imageset,
// the synthetic-defect guide, the two merge dialogs and the copy
// confirmation. It also runs every modal step of the screen (wizards,
// dialogs, questions, pop-up menus); tests replace those runs.
class AnnotationDialogs : public QObject
{
    Q_OBJECT
public:
    using WizardRunner = std::function<void(oxel_gui::wxVirtualWizard* wizard)>;
    using DialogRunner = std::function<int(DialogMergeComponents* dialog)>;
    using QuestionRunner = std::function<int(const QString& title, const QString& message)>;
    using DeleteImageRunner = std::function<int()>;
    using MenuRunner = std::function<int(oxel_gui::wxMenu* menu, QPoint globalPosition)>;

    // The dialogs are children of screen; the import wizards take their
    // picker steps from pickers.
    AnnotationDialogs(QWidget* screen, AnnotationNotices* notices, const oxel_gui::AnnotationPickerPages& pickers);

    void runWizard(oxel_gui::wxVirtualWizard* wizard);
    int runDialog(DialogMergeComponents* dialog);
    // The shared question box with Delete and Cancel; 1 confirms.
    int askAction(const QString& title, const QString& message);
    // The delete-image question; 1 confirms.
    int askDeleteImage();
    // The chosen entry, -1 for none.
    int runMenu(oxel_gui::wxMenu* menu, QPoint globalPosition);

    void setWizardRunner(WizardRunner runner) { m_wizardRunner = std::move(runner); }
    void setDialogRunner(DialogRunner runner) { m_dialogRunner = std::move(runner); }
    void setQuestionRunner(QuestionRunner runner) { m_question = std::move(runner); }
    void setDeleteImageRunner(DeleteImageRunner runner) { m_deleteQuestion = std::move(runner); }
    void setMenuRunner(MenuRunner runner) { m_menuRunner = std::move(runner); }

    oxel_gui::wxVirtualWizard* newAnnotationSetWizard() const { return m_newSetWizard; }
    oxel_gui::AddNewComponent* newAnnotationSetPage() const { return m_newSetPage; }
    oxel_gui::wxVirtualWizard* importFromModelWizard() const { return m_modelWizard; }
    QWidget* modelStep() const { return m_modelStep; }
    QLabel* modelStepDimmer() const { return m_modelDimmer; }
    oxel_gui::wxVirtualWizard* importFromImagesetWizard() const { return m_imagesetWizard; }
    QWidget* imagesetStep() const { return m_imagesetStep; }
    oxel_gui::wxVirtualWizard* genAIInfoWizard() const { return m_genAIWizard; }
    DialogMergeComponents* mergeAnnotationSetsDialog() const { return m_mergeSets; }
    DialogMergeComponents* mergeStatesDialog() const { return m_mergeStates; }
    oxel_gui::wxFramelessDialog* copyRoiDialog() const { return m_copyDialog; }

private:
    void buildImportWizards(AnnotationNotices* notices, const oxel_gui::AnnotationPickerPages& pickers);

    QWidget* m_screen = nullptr;
    oxel_gui::wxVirtualWizard* m_newSetWizard = nullptr;
    oxel_gui::AddNewComponent* m_newSetPage = nullptr;
    oxel_gui::wxVirtualWizard* m_modelWizard = nullptr;
    QWidget* m_modelStep = nullptr;
    QLabel* m_modelDimmer = nullptr;
    oxel_gui::wxVirtualWizard* m_imagesetWizard = nullptr;
    QWidget* m_imagesetStep = nullptr;
    oxel_gui::wxVirtualWizard* m_genAIWizard = nullptr;
    oxel_gui::DialogGenAIInfo* m_genAIPage = nullptr;
    DialogMergeComponents* m_mergeSets = nullptr;
    DialogMergeComponents* m_mergeStates = nullptr;
    oxel_gui::wxFramelessDialog* m_copyDialog = nullptr;
    WizardRunner m_wizardRunner;
    DialogRunner m_dialogRunner;
    QuestionRunner m_question;
    DeleteImageRunner m_deleteQuestion;
    MenuRunner m_menuRunner;
};

} // namespace oxel_train_gui
