#pragma once
#include "storage/PipelineRows.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class BurgerMenu;
class Custom_Graphics_View;
class PipelineGraphModel;
class QPushButton;

namespace oxel_gui {
class dialogInfo;
class wxTextButton;
}

namespace oxel_train_gui {

struct PipelineParts;

// The node editor page: the open pipeline's graph, its palette and buttons.
// Every change of an opened graph is stored at once; a graph that could not
// be opened as stored is shown read-only and never written back.
class PipelineEditorPage : public QWidget
{
    Q_OBJECT
public:
    PipelineEditorPage(PipelineParts& parts, QWidget* parent);
    ~PipelineEditorPage() override;

    void buildPage();
    // The notice dialog of the page, made in the order the screen's dialogs stack up.
    void buildInfoDialog();
    // From here on every change of a loaded graph is stored.
    void connectStoring();

    // Stores the open graph; see savePipelineGraph. False when nothing was stored.
    bool saveOpenGraph(bool modified, bool executed);
    void closeOpenPipeline();

    // The checks before a run: false, with one notification and the
    // offending nodes shaken, at the first rule that fails.
    bool checkPipelineForRun();
    // Before a move: whether every branch ends; if not, the "Missing End
    // Node" notice and then an arrow at the palette's "End Branch" entry.
    bool confirmEndBranches(const QByteArray& graphJson);

    // The picture that "Screenshot" saves: the graph's items with a margin
    // of 50, at twice their size, on the editor's background.
    QImage renderGraphImage() const;
    void exportGraphImage();
    // Asks where to save the picture; the proposed path is given. Tests
    // answer it themselves; by default (and after null) a save dialog.
    using SavePathChooser = std::function<QString(QWidget* parent, const QString& proposed)>;
    static void setSavePathChooser(SavePathChooser chooser);

    PipelineGraphModel* graphModel() const { return m_graph.get(); }
    Custom_Graphics_View* graphView() const { return m_view; }
    BurgerMenu* palette() const { return m_palette; }
    // The palette's "Add Custom Node" row.
    QWidget* addCustomNodeRow() const { return m_addCustomNodeRow; }
    QPushButton* runButton() const { return m_runButton; }
    QPushButton* moveButton() const { return m_moveButton; }
    const PipelineRecord* openPipeline() const { return m_openPipeline.get(); }
    // True while the open graph is shown read-only because it could not be
    // opened as stored.
    bool storingBlocked() const { return m_storeBlocked; }
    QString pipelineNameText() const;

public slots:
    void slotShowNodeEditor(std::string pipeline_key);
    void slotShowFolderView();

private:
    void fillPalette();
    void setEditorReadOnly(bool readOnly);
    // Colours "Move to OxelAudit" by whether every branch of the open graph ends.
    void slotUpdateDeployButtonStyle();
    void notify(const QString& text, int duration, bool progress = false, const QString& text2 = QString());
    void lock(bool on);

    PipelineParts& m_parts;
    std::unique_ptr<PipelineGraphModel> m_graph;
    Custom_Graphics_View* m_view = nullptr;
    BurgerMenu* m_palette = nullptr;
    QWidget* m_addCustomNodeRow = nullptr;
    QPushButton* m_runButton = nullptr;
    QPushButton* m_moveButton = nullptr;
    oxel_gui::wxTextButton* m_pipelineNameLabel = nullptr;
    oxel_gui::dialogInfo* m_infoDialog = nullptr;
    std::unique_ptr<PipelineRecord> m_openPipeline;
    bool m_graphLoaded = false;
    bool m_storeBlocked = false;
    bool m_showSourceInfo = true;
};

} // namespace oxel_train_gui
