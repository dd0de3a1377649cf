#pragma once
#include "storage/Records.h"

#include <QList>
#include <QModelIndex>
#include <QSplitter>
#include <QStringList>
#include <QTreeView>

#include <string>
#include <vector>

class QAbstractItemModel;
class QLabel;

namespace oxel_gui {
class ColorButtonDelegate;
class EyeButtonDelegate;
class RoiComboBoxDelegate;
class RoiGroupButtonDelegate;
class RoiGroupModel;
class RoiGroupTextEditor;
class RoiListModel;
class wxIconButton;
class wxMenu;
class wxToggleButton;
class wxToolTip;
} // namespace oxel_gui

namespace oxel_train_gui {

// Tree of the ROI LIST panel: Ctrl+A asks the canvas to select every shape
// instead of selecting the tree's own rows.
class CustomTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit CustomTreeView(QWidget* parent = nullptr);

signals:
    void selectAll_TreeView();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// The two side panels in their splitter: STATES (the components of the
// imageset with their states, and the annotation-set buttons) above ROI LIST
// (the shown image's ROIs by component, and the two switches), with their
// models and delegates. It also remembers which components the user hid,
// across images.
class AnnotationPanels : public QSplitter
{
    Q_OBJECT
public:
    // The tool tip and the menu are children of tipHost (the screen).
    AnnotationPanels(QWidget* tipHost, QWidget* parent);

    // Model loads: the components and states of the imageset; the ROIs of
    // the image in it.
    void showImageset(const ImagesetRecord& imageset);
    void showImage(const ImagesetRecord& imageset, int imageId);
    void reloadList();

    // The ROIs the ROI LIST holds for the component, as copies; none for "".
    std::vector<RoiRecord> roisOfComponent(const std::string& componentKey) const;
    // The row of the component (by key) among the top-level rows; -1 if absent.
    static int topRowOfKey(const QAbstractItemModel* model, const std::string& key);

    // The buttons editor of every component row, and of every state row of
    // one component.
    void openComponentEditors();
    void openStateEditors(const QModelIndex& component);
    void expandRoiList();
    // Repaints both trees after a rename or recolour and lists the ROIs anew.
    void refreshAfterEdit();

    // Components hidden with their eye, kept across images.
    const QStringList& hiddenComponents() const { return hiddenComponentKeys; }
    void setComponentHidden(const QString& key, bool hidden);
    void clearHiddenComponents() { hiddenComponentKeys.clear(); }
    void hideAllComponents();

    oxel_gui::RoiListModel* roiList() const { return roiListModel; }
    oxel_gui::RoiGroupModel* roiGroups() const { return roiGroupModel; }
    QTreeView* statesTreeView() const { return statesTree; }
    CustomTreeView* roiListTreeView() const { return roiListTree; }
    QWidget* statesPanelWidget() const { return statesPanel; }
    QWidget* roiListPanelWidget() const { return roiListPanel; }
    oxel_gui::wxIconButton* addAnnotationSetTool() const { return addAnnotationSetButton; }
    // "Add Annotation Set" beside the plus: a click on it does what the plus does.
    QLabel* addAnnotationSetText() const { return addAnnotationSetLabel; }
    oxel_gui::wxIconButton* annotationSetMenuTool() const { return annotationSetMenuButton; }
    oxel_gui::wxIconButton* deleteAnnotationSetTool() const { return deleteAnnotationSetButton; }
    oxel_gui::wxToggleButton* showAnnotationsToggle() const { return showAnnotationsSwitch; }
    oxel_gui::wxToggleButton* showFillingsToggle() const { return showFillingsSwitch; }
    oxel_gui::wxMenu* annotationSetMenu() const { return m_annotationSetMenu; }
    oxel_gui::RoiComboBoxDelegate* stateComboDelegate() const { return comboDelegate; }
    oxel_gui::EyeButtonDelegate* eyeButtonDelegate() const { return eyeDelegate; }
    oxel_gui::RoiGroupTextEditor* nameEditor() const { return textEditor; }
    oxel_gui::ColorButtonDelegate* colourDelegate() const { return colorDelegate; }
    oxel_gui::RoiGroupButtonDelegate* stateButtonsDelegate() const { return buttonDelegate; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildStatesPanel(QWidget* tipHost);
    void buildRoiListPanel();
    void buildModels();

    QStringList hiddenComponentKeys;
    QWidget* statesPanel = nullptr;
    QWidget* roiListPanel = nullptr;
    QTreeView* statesTree = nullptr;
    CustomTreeView* roiListTree = nullptr;
    oxel_gui::RoiListModel* roiListModel = nullptr;
    oxel_gui::RoiGroupModel* roiGroupModel = nullptr;
    oxel_gui::RoiComboBoxDelegate* comboDelegate = nullptr;
    oxel_gui::EyeButtonDelegate* eyeDelegate = nullptr;
    oxel_gui::RoiGroupTextEditor* textEditor = nullptr;
    oxel_gui::ColorButtonDelegate* colorDelegate = nullptr;
    oxel_gui::RoiGroupButtonDelegate* buttonDelegate = nullptr;
    oxel_gui::wxIconButton* addAnnotationSetButton = nullptr;
    QLabel* addAnnotationSetLabel = nullptr;
    oxel_gui::wxIconButton* annotationSetMenuButton = nullptr;
    oxel_gui::wxIconButton* deleteAnnotationSetButton = nullptr;
    oxel_gui::wxToggleButton* showAnnotationsSwitch = nullptr;
    oxel_gui::wxToggleButton* showFillingsSwitch = nullptr;
    oxel_gui::wxMenu* m_annotationSetMenu = nullptr;
    oxel_gui::wxToolTip* deleteTip = nullptr;
};

} // namespace oxel_train_gui
