#pragma once
#include "server/DtoPipelines.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class QAction;
class QLabel;
class QWidget;

namespace Http {
class HttpConnectionManager;
}

namespace oxel_gui {
class CustomNodeCreateWizard;
class CustomNodeInfo;
class CustomNodeUpdateCodeEditor;
class CustomNodeWizardCodeEditor;
class CustomNodeWizardDescriptionRefine;
class wxVirtualWizard;
}

namespace oxel_train_gui {

struct PipelineParts;

// The server's custom nodes in the palette's "CUSTOM NODES" section and
// their menu: information, refinement, code editing and deletion, and the
// wizard that adds one.
class PipelineCustomNodes : public QObject
{
    Q_OBJECT
public:
    enum CustomNodeMenuEntry { CustomNodeMenuInfo, CustomNodeMenuRefine, CustomNodeMenuEditCode, CustomNodeMenuDelete };

    explicit PipelineCustomNodes(PipelineParts& parts);

    // The list of custom nodes, then the server's model and imageset lists.
    void fetchCustomNodes();
    void onAvailableCustomNodes(const QVector<Http::DtoCustomNode>& list);
    // The log-out: the server's custom nodes leave the palette.
    void forgetCustomNodes();
    void runCustomNodeMenuEntry(int entry, const QString& nodeName);
    void startAddCustomNode();
    void showCustomNodeInfo(const QString& name);
    void showCustomNodeCodeEditor(const QString& name);
    void showCustomNodeRefine(const QString& name);
    void deleteCustomNode(const QString& name);
    void saveUpdatedCustomNode();
    void saveRefinedCustomNode();

    const QStringList& customNodeNames() const { return m_customNodeNames; }
    const QList<QAction*>& customNodeActions() const { return m_customNodeActions; }
    const QList<QLabel*>& customNodeSectionLabels() const { return m_customNodeSectionLabels; }
    oxel_gui::CustomNodeCreateWizard* customNodeWizard() const { return m_customNodeWizard; }
    oxel_gui::CustomNodeInfo* customNodeInfoPage() const { return m_customNodeInfoPage; }
    oxel_gui::CustomNodeUpdateCodeEditor* customNodeUpdatePage() const { return m_customNodeUpdatePage; }
    oxel_gui::CustomNodeWizardDescriptionRefine* customNodeRefinePage() const { return m_customNodeRefinePage; }
    oxel_gui::CustomNodeWizardCodeEditor* customNodeRefineCodePage() const { return m_customNodeRefineCodePage; }
    // The name whose delete awaits the server's answer, or empty.
    QString pendingCustomNodeDelete() const { return m_pendingCustomNodeDelete; }

public slots:
    void slotCustomNodeRightClicked(QString nodeName);

private:
    void buildCreateWizard();
    void buildWizards();
    void requestCustomNodeList();
    void addCustomNodeToPalette(const QString& name, const QString& prompt);
    void refreshCustomNodeEntry(const QString& name, const QString& prompt);
    void removeCustomNodeFromEditor(const QString& name);
    void giveViewCustomNodeNames();
    const Http::DtoCustomNode* findCustomNode(const QString& name) const;
    void sendCustomNodeSave(const QString& notice, const QString& name, const QString& prompt, const QString& code,
                            bool refine);
    void customNodeDeleted();
    void notify(const QString& text, int duration, bool progress = false);
    void lock(bool on);

    PipelineParts& m_parts;
    QVector<Http::DtoCustomNode> m_availableCustomNodes;
    QStringList m_customNodeNames;
    QList<QAction*> m_customNodeActions;
    QList<QLabel*> m_customNodeSectionLabels;
    QHash<QString, std::shared_ptr<QString>> m_customNodePrompts;
    oxel_gui::CustomNodeCreateWizard* m_customNodeWizard = nullptr;
    oxel_gui::wxVirtualWizard* m_customNodeInfoWizard = nullptr;
    oxel_gui::wxVirtualWizard* m_customNodeUpdateWizard = nullptr;
    oxel_gui::wxVirtualWizard* m_customNodeRefineWizard = nullptr;
    oxel_gui::CustomNodeInfo* m_customNodeInfoPage = nullptr;
    oxel_gui::CustomNodeUpdateCodeEditor* m_customNodeUpdatePage = nullptr;
    oxel_gui::CustomNodeWizardDescriptionRefine* m_customNodeRefinePage = nullptr;
    oxel_gui::CustomNodeWizardCodeEditor* m_customNodeRefineCodePage = nullptr;
    // The list and the saves share a client; a delete has its own, so that
    // its answer (or failure) is known to be the delete's.
    Http::HttpConnectionManager* m_customNodeHttp = nullptr;
    Http::HttpConnectionManager* m_customNodeDeleteHttp = nullptr;
    QString m_pendingCustomNodeDelete;
};

} // namespace oxel_train_gui
