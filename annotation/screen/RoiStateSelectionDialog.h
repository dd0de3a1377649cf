#pragma once
#include "annotation/canvas/ScenePanels.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <string>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace oxel_gui {

class GraphicsScene;
class IShape;
class RoiStateSelectionDialog;
class wxButtonGreen;
class wxIconButton;

// The circular colour swatch of a state row.
class ColorButton : public QPushButton
{
    Q_OBJECT
public:
    ColorButton(const QColor& color, QWidget* parent);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

class CustomScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit CustomScrollArea(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
};

// One row of the picker: a component header (disabled, takes no clicks) or
// a state of that component. A left click on a state row assigns the state
// to the picker's shape, or to every selected shape.
class SelectableStates : public QWidget
{
    Q_OBJECT
public:
    SelectableStates(RoiStateSelectionDialog* picker, GraphicsScene* scene, IShape* item,
                     bool componentRow, std::string componentKey, std::string stateKey,
                     int imageId, const QString& text, const QColor& color, QWidget* parent);

    bool isComponentRow() const { return m_componentRow; }
    std::string componentKey() const { return m_componentKey; }
    std::string stateKey() const { return m_stateKey; }
    QString text() const;
    ColorButton* swatch() const { return m_swatch; }

signals:
    void colorChangedCommand(IShape* item, std::string oldGroup, int oldState);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void assignState();
    void assignTo(IShape* shape);

    RoiStateSelectionDialog* m_picker = nullptr;
    GraphicsScene* m_scene = nullptr;
    IShape* m_item = nullptr;
    bool m_componentRow = false;
    std::string m_componentKey;
    std::string m_stateKey;
    int m_imageId = -1;
    QLabel* m_label = nullptr;
    ColorButton* m_swatch = nullptr;
};

// The state picker shown beside the mouse after a shape was drawn or
// clicked: the visible components of the image's imageset with their states,
// or the "No States" page when there is none.
class RoiStateSelectionDialog : public QDialog, public IRoiStatePicker
{
    Q_OBJECT
public:
    explicit RoiStateSelectionDialog(GraphicsScene* scene, QWidget* parent = nullptr);
    ~RoiStateSelectionDialog() override;

    // IRoiStatePicker
    QWidget* pickerWidget() override { return this; }
    // Rebuilds the rows for the image's imageset and shows the picker at the
    // mouse cursor.
    void setItem(IShape* item, int imageId) override;

    GraphicsScene* scene() const { return m_scene; }
    IShape* item() const { return m_item; }
    int imageId() const { return m_imageId; }
    QStackedWidget* stack() const { return m_stack; }
    wxButtonGreen* copyButton() const { return m_copyButton; }
    wxIconButton* addComponentButton() const { return m_addButton; }
    // "Add Component" beside the icon: a click on it does what the icon does.
    QLabel* addComponentLabel() const { return m_addLabel; }
    // The rows of the last setItem that found visible components, top down.
    QList<SelectableStates*> rows() const;
    // Whether the shape is still one of the scene's items (shapes go away
    // with an image change while the picker keeps its pointer).
    bool isLiveShape(IShape* shape) const;

signals:
    void addStateClicked(IShape* item);
    void copyToOtherImagesClicked();
    void updateRoiList();
    void addUndoCommand(IShape* item, std::string oldGroup, int oldState);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onAddComponentClicked();
    void clearRows();

    GraphicsScene* m_scene = nullptr;
    QStackedWidget* m_stack = nullptr;
    CustomScrollArea* m_scroll = nullptr;
    QWidget* m_contents = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    wxButtonGreen* m_copyButton = nullptr;
    wxIconButton* m_addButton = nullptr;
    QLabel* m_addLabel = nullptr;
    int m_imageId = -1;
    IShape* m_item = nullptr;
};

} // namespace oxel_gui
