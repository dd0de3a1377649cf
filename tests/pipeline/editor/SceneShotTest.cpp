/*
 * Paints a populated editor scene and judges the picture by how many distinct colours it holds.
 * Nodes come first, then the switched outputs, and the connections last, because a connection
 * needs both of its ports to exist.
 */
#include "tests/pipeline/editor/GraphTestSupport.h"

#include "pipeline/editor/Custom_Graphics_View.h"
#include "pipeline/editor/nodes/AiModels.h"
#include "pipeline/editor/nodes/FilterModels.h"
#include "tests/support/TestDir.h"

#include <QImage>
#include <QPixmap>
#include <QSet>

using SceneShot = GraphTest;

// One node of each family on a view, painted into a picture. Set
// OXEL_SCENE_SHOT to a file name to keep the picture.
TEST_F(SceneShot, OneNodeOfEachFamilyPaints)
{
    // Must precede the loops: row2 asks for CustomNode_detect_scratches, a type that exists only
    // once it is registered.
    registerCustomNodeModel(graph->registry(), "detect_scratches", "finds scratches");
    const char* row1[] = {"SourceImagesetModel", "ResizeScaleModel", "DetectionModel", "StateConditionModel",
                          "EndBranchModel", "EndBranchModel"};
    const char* row2[] = {"AnomalyDetectionModel", "SizeFilterModel", "OcrReadoutModel", "StringFilterModel",
                          "MedianFilterModel", "CustomNode_detect_scratches", "TargetImagesetModel", "ForkModel"};
    std::vector<NodeId> top, bottom;
    double x = 0;
    for (const char* t : row1) {
        top.push_back(add(t, QPointF(x, 0)));
        x += 300;
    }
    x = 0;
    for (const char* t : row2) {
        bottom.push_back(add(t, QPointF(x, 420)));
        x += 260;
    }
    // The indexes follow the rows: top[2] is the detection and bottom[2] the OCR readout. Both
    // start without an output port, which the connections below need.
    graph->delegateModel<DetectionModel>(top[2])->setGenerateOutput(true);
    graph->delegateModel<SwitchedOutputModel>(bottom[2])->setGenerateOutput(true);
    settle();
    Custom_Graphics_View view(&graph->scene());
    view.setGraphModel(graph.get());
    view.resize(1900, 1000);
    EXPECT_TRUE(connect(top[0], 0, top[1]));
    EXPECT_TRUE(connect(top[1], 0, top[2]));
    EXPECT_TRUE(connect(top[2], 0, top[3]));
    // The state condition starts without outputs and gets them from the detection's states, so
    // this comes before its ports 0 and 2 are used.
    settle();
    EXPECT_TRUE(connect(top[3], 0, top[4]));
    EXPECT_TRUE(connect(top[3], 2, top[5]));
    EXPECT_TRUE(connect(bottom[2], 0, bottom[3]));
    view.show();
    view.fitInView(graph->scene().itemsBoundingRect(), Qt::KeepAspectRatio);
    settle();
    const QImage shot = view.grab().toImage();
    QSet<QRgb> colours;
    // Sampling every seventh pixel both ways is enough to tell a painted scene from a blank one,
    // which would yield a single colour.
    for (int y = 0; y < shot.height(); y += 7)
        for (int xx = 0; xx < shot.width(); xx += 7)
            colours.insert(shot.pixel(xx, y));
    EXPECT_GT(colours.size(), 20);
    const QString keep = qEnvironmentVariable("OXEL_SCENE_SHOT");
    if (!keep.isEmpty()) {
        EXPECT_TRUE(shot.save(keep));
    }
}
