/*
 * Drives the pipeline node models one by one, without wiring them into a graph. Settings go in
 * through load, setInData or the widgets, and the outcome is read back from save, outData, nPorts
 * and the widgets themselves. The combo boxes are filled from the fixture's remoteImagesets and
 * remoteModels, so a test changes those lists before it constructs the node that should see them.
 * Much of what is checked concerns saved data that is partial, out of range or refers to something
 * no longer in the lists.
 */
#include "tests/pipeline/editor/nodes/NodeTestSupport.h"

#include "pipeline/editor/nodes/AiModels.h"
#include "pipeline/editor/nodes/BranchingModels.h"
#include "pipeline/editor/nodes/ClickableSvgWidget.h"
#include "pipeline/editor/nodes/FilterModels.h"
#include "pipeline/editor/nodes/ImageProcessingModels.h"
#include "pipeline/editor/nodes/ImagesetModels.h"
#include "tests/support/ShownToolTip.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxSlider.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>
#include <QValidator>

using Nodes = RemoteListsTest;
using QtNodes::PortType;

TEST_F(Nodes, SourceImagesetListAndMissingEntry)
{
    remoteImagesets = {serverImageset("is-a", "Alpha"), serverImageset("is-b", "beta")};
    SourceImagesetModel fresh;
    EXPECT_EQ(fresh.comboBox()->itemText(0), "Alpha");
    EXPECT_EQ(fresh.nPorts(PortType::In), 0u);
    // A new node already has the first entry selected, so it saves a valid key before anyone
    // chooses.
    EXPECT_EQ(fresh.save().value("imageset-key").toString(), "is-a");

    SourceImagesetModel known;
    // The key decides the selection; the name is taken from the current list, so the stale one is
    // replaced on the next save.
    known.load(json(R"({"imageset-key":"is-b","imageset-name":"stale name"})"));
    EXPECT_EQ(known.comboBox()->currentText(), "beta");
    EXPECT_EQ(known.save().value("imageset-name").toString(), "beta");

    SourceImagesetModel gone;
    // An unknown key gets a red entry at index 0 and is still saved and passed on, so opening and
    // saving a graph does not lose the reference.
    gone.load(json(R"({"imageset-key":"is-gone"})"));
    EXPECT_TRUE(gone.showsMissing());
    EXPECT_EQ(gone.comboBox()->itemText(0), "Missing Imageset");
    EXPECT_EQ(gone.comboBox()->itemData(0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(gone.save().value("imageset-key").toString(), "is-gone");
    EXPECT_EQ(gone.save().value("imageset-name").toString(), "Missing Imageset");
    EXPECT_EQ(std::dynamic_pointer_cast<TextData>(gone.outData(0))->text(), "is-gone");
    gone.comboBox()->setCurrentIndex(2);  // beta, behind the missing entry
    EXPECT_FALSE(gone.showsMissing());
    // Choosing a real entry drops the placeholder: three entries become two, and beta moves from
    // index 2 to 1.
    EXPECT_EQ(gone.comboBox()->count(), 2);
    EXPECT_EQ(gone.save().value("imageset-key").toString(), "is-b");

    // With nothing to choose from, key and name are saved as empty strings and not left out.
    remoteImagesets.clear();
    SourceImagesetModel empty;
    EXPECT_EQ(text(empty.save()), text(json(
        R"({"imageset-key":"","imageset-name":"","model-name":"SourceImagesetModel","type":0})")));
}

// Imageset, model and state names come from the server: their tool tips show
// them as typed, however much they look like markup.
TEST_F(Nodes, ServerNamesInToolTipsShowAsTyped)
{
    const QString imagesetName = QStringLiteral("<b>Alpha</b>");
    const QString modelName = QStringLiteral("<i>Det</i> <img src='x'>");
    remoteImagesets = {serverImageset("is-0", "plain"), serverImageset("is-a", imagesetName.toStdString())};
    remoteModels.detection = {trainedModel("det-0", "plain", "detection", {"ok"}),
                              trainedModel("det-1", modelName.toStdString(), "detection", {"ok"})};
    // The tool tip follows the chosen entry.
    auto choose = [](QComboBox* box, const QString& text) {
        // A failed assertion here leaves only the lambda; the test itself goes on.
        const int at = box->findText(text);
        ASSERT_GE(at, 0);
        // Moves away and back so that the index really changes, since selecting the current entry
        // again emits no change signal. This is why both lists hold two entries: for at == 0 the
        // detour goes to index 1.
        box->setCurrentIndex(at == 0 ? 1 : 0);
        box->setCurrentIndex(at);
    };

    SourceImagesetModel source;
    choose(source.comboBox(), imagesetName);
    EXPECT_EQ(shownToolTip(source.comboBox()->toolTip()), imagesetName);
    EXPECT_EQ(shownToolTip(source.comboBox()->itemData(source.comboBox()->currentIndex(), Qt::ToolTipRole).toString()),
              imagesetName);

    DetectionModel detection;
    choose(detection.comboBox(), modelName);
    EXPECT_EQ(shownToolTip(detection.comboBox()->toolTip()), modelName);
    EXPECT_EQ(
        shownToolTip(detection.comboBox()->itemData(detection.comboBox()->currentIndex(), Qt::ToolTipRole).toString()),
        modelName);

    StateConditionModel branch;
    branch.load(json(R"({"states":["OK","<b>NG</b>"]})"));
    // After load the last state is the current one, so the tool tip shows index 1.
    EXPECT_EQ(shownToolTip(branch.stateList()->toolTip()), QStringLiteral("<b>NG</b>"));
    branch.stateList()->setCurrentIndex(0);
    // Changing an item's text leaves the index alone, so the selection goes to 1 and back to 0
    // before the tool tip is read again.
    branch.stateList()->setItemText(0, QStringLiteral("<u>OK</u>"));
    branch.stateList()->setCurrentIndex(1);
    branch.stateList()->setCurrentIndex(0);
    EXPECT_EQ(shownToolTip(branch.stateList()->toolTip()), QStringLiteral("<u>OK</u>"));
}

TEST_F(Nodes, OutputImagesetNameAndGallery)
{
    TargetImagesetModel node;
    EXPECT_TRUE(node.galleryBox()->isChecked());
    const QValidator* v = node.nameField()->validator();
    int pos = 0;
    for (const char* bad : {"a b", "a~b", "\xC3\xA4"}) {
        QString s = QString::fromUtf8(bad);
        // Anything short of Acceptable will do, whether Invalid or Intermediate. The last of the
        // three strings is a letter outside ASCII, given as UTF-8 bytes.
        EXPECT_NE(v->validate(s, pos), QValidator::Acceptable) << bad;
    }
    QString good = "../x:y\\z";
    EXPECT_EQ(v->validate(good, pos), QValidator::Acceptable);

    // Setting a text from code is not held to the validator, so the blanks survive in the field,
    // and trimming happens on save.
    node.load(json(R"({"imageset-name":"  ../out  "})"));
    EXPECT_EQ(node.nameField()->text(), "  ../out  ");
    // A new node has the box checked, but loading data without the gallery key clears it.
    EXPECT_FALSE(node.galleryBox()->isChecked());
    // The name stays a plain value of the graph, verbatim and trimmed.
    EXPECT_EQ(node.save().value("imageset-name").toString(), "../out");
    EXPECT_EQ(node.nPorts(PortType::Out), 0u);
}

TEST_F(Nodes, ImageProcessingLoads)
{
    struct Case
    {
        const char* saved;
        // A factory, so that each case starts from a new model and keeps nothing of the one
        // before.
        std::function<std::unique_ptr<PipelineNodeModel>()> make;
        const char* expect;  // keys after load and save
    } cases[] = {
        {R"({"angle":400,"negative-space-fill":1})", [] { return std::make_unique<RotateModel>(); },
         R"({"angle":360,"negative-space-fill":1})"},
        {R"({"angle":-400,"negative-space-fill":7})", [] { return std::make_unique<RotateModel>(); },
         R"({"angle":-360,"negative-space-fill":0})"},
        {R"({"left":5})", [] { return std::make_unique<CropEdgesModel>(); },
         R"({"top":0,"left":5,"right":0,"bottom":0})"},
        {R"({"height":20})", [] { return std::make_unique<ResizeResolutionModel>(); },
         R"({"width":1,"height":20,"interpolation-method":0})"},
        {R"({})", [] { return std::make_unique<ResizeFactorModel>(); }, R"({"factor":100,"interpolation-method":0})"},
        {R"({"factor":40,"interpolation-method":9})", [] { return std::make_unique<ResizeFactorModel>(); },
         R"({"factor":40,"interpolation-method":0})"},
        {R"({"x-shift":-20000,"y-shift":20000})", [] { return std::make_unique<ShiftModel>(); },
         R"({"x-shift":-10000,"y-shift":10000,"negative-space-fill":0})"},
        {R"({"flip-axis":-1})", [] { return std::make_unique<FlipModel>(); }, R"({"flip-axis":0})"},
        {R"({"flip-axis":2})", [] { return std::make_unique<FlipModel>(); }, R"({"flip-axis":2})"},
        {R"({"size-target":50,"resize-to":3,"interpolation-method":8,"resize-condition":2})",
         [] { return std::make_unique<ResizeToSideModel>(); },
         R"({"size-target":50,"resize-to":3,"interpolation-method":0,"resize-condition":2})"},
    };
    // Numbers are clamped to their range: angle 400 becomes 360 and x-shift -20000 becomes -10000.
    // A choice outside its list falls back to 0, as fill 7 and flip axis -1 do, while flip axis 2
    // is valid and stays. Missing keys take defaults, such as 1 for the width and 100 for the
    // factor.
    for (const Case& c : cases) {
        auto model = c.make();
        model->load(json(c.saved));
        QJsonObject saved = model->save();
        // Name and type are removed so that the table lists just the settings. The rest is
        // compared whole, so an unexpected extra key fails too.
        saved.remove("model-name");
        saved.remove("type");
        EXPECT_EQ(text(saved), text(json(c.expect))) << c.saved;
        // The output is this fixed text whatever the settings are.
        EXPECT_EQ(std::dynamic_pointer_cast<TextData>(model->outData(0))->text(), "selected_imageset_key");
    }
    GrayscaleModel gray;
    // A node without settings has no widget and saves nothing beyond its name and type.
    EXPECT_EQ(gray.embeddedWidget(), nullptr);
    EXPECT_EQ(text(gray.save()), text(json(R"({"model-name":"GrayscaleModel","type":8})")));
}

TEST_F(Nodes, DetectionStatesFollowTheChosenModel)
{
    DetectionModel node;
    // The first model, det-1, is selected on construction, and its states start checked.
    EXPECT_EQ(node.stateNames(), QStringList({"ok", "scratch", "dent"}));
    QSignalSpy clicks(node.selectAllToggle(), &ClickableSvgWidget::clicked);
    QTest::mouseClick(node.selectAllToggle(), Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(node.stateChecks(), QList<bool>({false, false, false}));
    // The tool tip names what the next click would do, not the present state.
    EXPECT_EQ(node.selectAllToggle()->toolTip(), "Select All");
    QTest::mouseClick(node.selectAllToggle(), Qt::RightButton);  // only the left button counts
    EXPECT_EQ(clicks.count(), 1);
    // The third entry is det-3. Its states arrive all checked although those of det-1 had just
    // been switched off, so checks do not carry over between models.
    node.comboBox()->setCurrentIndex(2);
    EXPECT_EQ(node.stateNames(), QStringList({"x", "y", "z", "w"}));
    EXPECT_EQ(node.stateChecks(), QList<bool>({true, true, true, true}));
    EXPECT_EQ(node.selectAllToggle()->toolTip(), "Deselect All");
    EXPECT_EQ(node.modelKey(), "det-3");
    // The first click clears all four states and the second sets them again, ending where it
    // began.
    QTest::mouseClick(node.selectAllToggle(), Qt::LeftButton);
    QTest::mouseClick(node.selectAllToggle(), Qt::LeftButton);
    EXPECT_EQ(node.stateChecks(), QList<bool>({true, true, true, true}));
    EXPECT_EQ(node.selectAllToggle()->toolTip(), "Deselect All");
}

TEST_F(Nodes, AiNodesLoadSavedStatesThresholdAndMissingModels)
{
    // Lists two of det-1's three states and gives the threshold as a string; both are meant not to
    // be taken over.
    const char* fewer = R"({"model-key":"det-1","states":[{"state":"ok","checked":true},{"state":"scratch","checked":false}],"threshold":"70","gallery-save":true})";
    DetectionModel det;
    det.load(json(fewer));
    EXPECT_EQ(det.stateNames(), QStringList({"ok", "scratch", "dent"}));
    // Because the saved list does not match the model's, the model's own list is used with
    // everything checked.
    EXPECT_EQ(det.stateChecks(), QList<bool>({true, true, true}));
    // The string "70" is not a number, so the default of 50 applies.
    EXPECT_EQ(det.threshold()->value(), 50);
    EXPECT_EQ(det.nPorts(PortType::Out), 1u);

    SemanticSegmentationModel seg;
    seg.load(json(R"({"model-key":"seg-1","states":[{"state":"ok","checked":true},{"state":"scratch","checked":false}],"threshold":30})"));
    // Here names and model agree, so the unchecked "scratch" survives, and the numeric threshold
    // 30 is kept.
    EXPECT_EQ(seg.stateNames(), QStringList({"ok", "scratch"}));
    EXPECT_EQ(seg.stateChecks(), QList<bool>({true, false}));
    EXPECT_EQ(seg.threshold()->value(), 30);
    EXPECT_EQ(seg.nPorts(PortType::Out), 0u);
    seg.setInData(std::make_shared<TextData>("det-9"), 0);
    // Null data, as after a disconnect, does not erase the key received before.
    seg.setInData(nullptr, 0);
    EXPECT_EQ(seg.save().value("connected-model-key").toString(), "det-9");

    DetectionModel gone;
    gone.load(json(R"({"model-key":"det-gone","states":[{"state":"a","checked":false}],"threshold":80})"));
    EXPECT_TRUE(gone.showsMissing());
    EXPECT_EQ(gone.comboBox()->itemText(0), "Missing Model");
    EXPECT_TRUE(gone.comboBox()->styleSheet().endsWith(" QComboBox { color: #E05555; }"));
    // With no model to compare against, the saved states are all there is, so they are shown as
    // they were.
    EXPECT_EQ(gone.stateNames(), QStringList({"a"}));
    EXPECT_EQ(gone.save().value("model-key").toString(), "det-gone");
    EXPECT_EQ(std::dynamic_pointer_cast<TextData>(gone.outData(0))->text(), "det-gone");
    // Moves away from the default first, so that the button has something to restore.
    gone.threshold()->setValue(10);
    QTest::mouseClick(gone.loadDefaultButton(), Qt::LeftButton);
    EXPECT_EQ(gone.threshold()->value(), 50);
    // Index 0 is the placeholder, so 1 is det-1; choosing it also replaces the saved states with
    // the model's.
    gone.comboBox()->setCurrentIndex(1);
    EXPECT_FALSE(gone.showsMissing());
    EXPECT_EQ(gone.modelKey(), "det-1");
    EXPECT_EQ(gone.stateNames(), QStringList({"ok", "scratch", "dent"}));

    ClassificationModel cls;
    // The node has no use for resx, and the full comparison below shows that it is not written
    // back.
    cls.load(json(R"({"model-key":"cls-2","resx":5,"gallery-save":true})"));
    EXPECT_EQ(cls.comboBox()->currentText(), "Cls two");
    EXPECT_EQ(text(cls.save()), text(json(
        R"({"model-name":"ClassificationModel","type":12,"model-key":"cls-2","gallery-save":true})")));
}

TEST_F(Nodes, GenerateOutputSwitchesTheOutputPort)
{
    // Held through the shared base class, so one loop covers all the node types with a switchable
    // output.
    std::vector<std::unique_ptr<SwitchedOutputModel>> models;
    models.push_back(std::make_unique<DetectionModel>());
    models.push_back(std::make_unique<ClassificationModel>());
    models.push_back(std::make_unique<SemanticSegmentationModel>());
    models.push_back(std::make_unique<AnomalyModel>());
    models.push_back(std::make_unique<SizeFilterModel>());
    models.push_back(std::make_unique<PredictionPositionFilterModel>());
    models.push_back(std::make_unique<PredictionRotationFilterModel>());
    models.push_back(std::make_unique<PredictionCropModel>());
    models.push_back(std::make_unique<OcrReadoutModel>());
    models.push_back(std::make_unique<CustomNodeModel>("m", ""));
    for (auto& m : models) {
        // Attached after construction, so it counts just what the click causes. Exactly one signal
        // is expected for one change of the port count.
        QSignalSpy ports(m.get(), &PipelineNodeModel::portCountChanged);
        EXPECT_EQ(m->nPorts(PortType::Out), 0u) << m->name().toStdString();
        QTest::mouseClick(m->generateOutputBox(), Qt::LeftButton);
        EXPECT_EQ(m->nPorts(PortType::Out), 1u);
        EXPECT_TRUE(m->save().value("gallery-save").toBool());
        EXPECT_EQ(ports.count(), 1);
        EXPECT_EQ(m->generateOutputBox()->objectName(), "checkboxGenerateOutput");
    }
}

TEST_F(Nodes, OcrReadoutAllMergeAndDirection)
{
    OcrReadoutModel ocr;
    // "all" is on in a new node, which locks the line number.
    EXPECT_FALSE(ocr.lineNumber->isEnabled());
    ocr.all->setChecked(false);
    EXPECT_EQ(ocr.lineNumber->value(), 1);
    EXPECT_EQ(ocr.charStart->value(), 1);
    EXPECT_EQ(ocr.charEnd->value(), 10);
    EXPECT_TRUE(ocr.charEnd->isEnabled());
    ocr.all->setChecked(true);
    EXPECT_EQ(ocr.charEnd->value(), 0);

    // Set beforehand, so that the load below can show what it does to a key it does not find.
    ocr.merge->setChecked(true);
    ocr.load(json(R"({"line-number":3,"char-start":2,"char-end":8,"reading-direction":7})"));
    // Saved line and character numbers imply that "all" is off, although it was on just before the
    // load.
    EXPECT_FALSE(ocr.all->isChecked());
    EXPECT_EQ(ocr.lineNumber->value(), 3);
    EXPECT_EQ(ocr.charStart->value(), 2);
    EXPECT_EQ(ocr.charEnd->value(), 8);
    EXPECT_TRUE(ocr.lineNumber->isEnabled());
    EXPECT_TRUE(ocr.merge->isChecked());  // no "single-mode": left alone
    // 7 is not a known direction and becomes 0, whereas 2 is kept further down.
    EXPECT_EQ(ocr.save().value("reading-direction").toInt(), 0);
    ocr.load(json(R"({"reading-direction":2,"single-mode":false})"));
    EXPECT_EQ(ocr.save().value("reading-direction").toInt(), 2);
    EXPECT_FALSE(ocr.merge->isChecked());
    // This data has no line or character numbers, so "all" comes back on.
    EXPECT_TRUE(ocr.all->isChecked());
}

TEST_F(Nodes, MedianAndAnomaly)
{
    MedianFilterModel median;
    median.load(json("{}"));
    // An absent amount loads as 1.
    EXPECT_EQ(median.save().value("amount").toInt(), 1);
    // The output is there without any switch, unlike in the nodes with a generate output box.
    EXPECT_EQ(median.nPorts(PortType::Out), 1u);

    AnomalyModel anomaly;
    anomaly.load(json(R"({"model-key":"an-gone","threshold":"high"})"));
    EXPECT_TRUE(anomaly.showsMissing());
    EXPECT_EQ(anomaly.threshold()->value(), 50);
    EXPECT_EQ(anomaly.save().value("model-key").toString(), "an-gone");
    // The placeholder sits at 0 and an-1 at 1. Selecting an-1 removes the placeholder, so the
    // index then reads 0 with the same model chosen.
    anomaly.comboBox()->setCurrentIndex(1);
    EXPECT_FALSE(anomaly.showsMissing());
    EXPECT_EQ(anomaly.comboBox()->currentIndex(), 0);
    EXPECT_EQ(anomaly.save().value("model-key").toString(), "an-1");
    EXPECT_EQ(anomaly.comboBox()->findText("Missing Model"), -1);

    remoteModels.anomaly_detection.clear();
    AnomalyModel none;
    EXPECT_EQ(none.save().value("model-key").toString(), "");
    // An empty key counts as missing when loaded, so a node saved without any models comes back
    // marked.
    none.load(none.save());
    EXPECT_TRUE(none.showsMissing());
}

TEST_F(Nodes, InMemoryNodesKeepAnUnknownKey)
{
    DetectionInMemoryModel fresh;
    EXPECT_EQ(fresh.save().value("model-key").toString(), "det-1");
    // The size comes with the selected model, here the first one.
    EXPECT_EQ(fresh.save().value("resx").toInt(), 640);
    DetectionInMemoryModel unknown;
    unknown.load(json(R"({"model-key":"det-gone","resx":10})"));
    EXPECT_EQ(unknown.save().value("model-key").toString(), "det-gone");
    // resy is absent from the loaded data and no model supplies it, so it is saved as 0.
    EXPECT_EQ(unknown.save().value("resy").toInt(), 0);
    DetectionInMemoryModel known;
    known.load(json(R"({"model-key":"det-2"})"));
    EXPECT_EQ(known.comboBox()->currentIndex(), 1);

    ClassificationInMemoryModel cls;
    EXPECT_EQ(cls.nPorts(PortType::Out), 0u);
    // The incoming key is kept under connected-model-key and leaves the node's own choice, cls-1,
    // untouched.
    cls.setInData(std::make_shared<TextData>("det-2"), 0);
    EXPECT_EQ(cls.save().value("connected-model-key").toString(), "det-2");
    EXPECT_EQ(cls.save().value("model-key").toString(), "cls-1");
    EXPECT_EQ(cls.save().value("resx").toInt(), 224);
    EXPECT_EQ(cls.save().value("type").toInt(), 13);
}

TEST_F(Nodes, StateConditionOutputsAndCaptions)
{
    StateConditionModel sc;
    EXPECT_EQ(sc.nPorts(PortType::Out), 0u);
    sc.stateList()->clear();
    // There is one output port per list entry, so three names give three ports.
    sc.stateList()->insertItems(0, {"OK", "NG", "Scratch"});
    sc.stateList()->setCurrentIndex(2);
    EXPECT_EQ(sc.nPorts(PortType::Out), 3u);
    EXPECT_EQ(sc.portCaption(PortType::Out, 1), "NG");
    // A port index beyond the list falls back to a number counted from 1: index 5 reads "Output
    // 6".
    EXPECT_EQ(sc.portCaption(PortType::Out, 5), "Output 6");
    EXPECT_TRUE(sc.portCaptionVisible(PortType::Out, 0));
    EXPECT_FALSE(sc.portCaptionVisible(PortType::In, 0));
    sc.setInData(std::make_shared<TextData>("det-1"), 0);
    // The connected key outlives a disconnect, here too.
    sc.setInData(nullptr, 0);
    EXPECT_EQ(sc.connectedModelKey(), "det-1");
    sc.decisiveBox()->setChecked(true);

    StateConditionModel loaded;
    // Ports, state names and the decisive flag must all survive being saved and loaded into
    // another node.
    loaded.load(sc.save());
    EXPECT_EQ(loaded.nPorts(PortType::Out), 3u);
    EXPECT_EQ(loaded.states(), QStringList({"OK", "NG", "Scratch"}));
    EXPECT_TRUE(loaded.decisiveBox()->isChecked());
}

TEST_F(Nodes, ForkAddsAndRemovesOutputs)
{
    ForkModel fork;
    EXPECT_EQ(fork.nPorts(PortType::Out), 1u);
    // Port counts after two adds and three removes. The last remove finds one output and must
    // leave it, since a fork keeps at least one.
    const unsigned expected[] = {2, 3, 2, 1, 1};
    fork.add();
    EXPECT_EQ(fork.nPorts(PortType::Out), expected[0]);
    fork.add();
    EXPECT_EQ(fork.nPorts(PortType::Out), expected[1]);
    fork.remove();
    EXPECT_EQ(fork.nPorts(PortType::Out), expected[2]);
    fork.remove();
    EXPECT_EQ(fork.nPorts(PortType::Out), expected[3]);
    fork.remove();
    EXPECT_EQ(fork.nPorts(PortType::Out), expected[4]);
    EXPECT_EQ(fork.save().value("outputNumber").toInt(), 1);

    ForkModel loaded;
    loaded.load(json(R"({"outputNumber":3})"));
    EXPECT_EQ(loaded.nPorts(PortType::Out), 3u);
    // Labels count from 1, so the entry at index 2 reads "3".
    EXPECT_EQ(loaded.outputList()->itemText(2), "3");
    ForkModel negative;
    // A count below one is raised to the minimum of 1.
    negative.load(json(R"({"outputNumber":-2})"));
    EXPECT_EQ(negative.nPorts(PortType::Out), 1u);
}

TEST_F(Nodes, EndAndSerialBranch)
{
    EndBranchModel end;
    QTest::keyClicks(end.nameField(), "x");
    end.nameField()->setText("serial_number");
    // The field does not accept exactly this name and appends an underscore to it.
    EXPECT_EQ(end.nameField()->text(), "serial_number_");
    end.nameField()->clear();
    // Typed keys do pass through the field's restrictions: the blank and the tilde are refused one
    // by one, and the letters around them stay.
    QTest::keyClicks(end.nameField(), "a b~c");
    EXPECT_EQ(end.nameField()->text(), "abc");
    end.setBranchName("  lane  ");
    EXPECT_EQ(end.save().value("branch-name").toString(), "lane");
    end.outOfScopeBox()->setChecked(true);
    end.load(json(R"({"branch-name":"b"})"));
    // A missing key leaves this box as it was, unlike the gallery box of the output imageset,
    // which is cleared.
    EXPECT_TRUE(end.outOfScopeBox()->isChecked());
    EXPECT_EQ(end.nPorts(PortType::Out), 0u);

    SerialBranchModel serial;
    EXPECT_EQ(serial.embeddedWidget(), nullptr);
    EXPECT_EQ(text(serial.save()), text(json(R"({"model-name":"SerialBranchModel","type":27})")));
}

TEST_F(Nodes, FilterLoads)
{
    struct Case
    {
        std::function<std::unique_ptr<PipelineNodeModel>()> make;
        const char* saved;
        const char* key;
        // A double, because the rotation angle has decimals.
        double expect;
    } cases[] = {
        {[] { return std::make_unique<SizeFilterModel>(); }, R"({"area":20000000})", "area", 10000000},
        {[] { return std::make_unique<SizeFilterModel>(); }, R"({"method":5})", "method", 0},
        {[] { return std::make_unique<SizeFilterModel>(); }, R"({"method":1})", "method", 1},
        {[] { return std::make_unique<PredictionPositionFilterModel>(); }, R"({"percentage_top":-5})", "percentage_top", 0},
        {[] { return std::make_unique<PredictionPositionFilterModel>(); }, R"({"top":40})", "percentage_top", 0},
        {[] { return std::make_unique<PredictionPositionFilterModel>(); }, R"({"percentage_right":120})", "percentage_right", 99},
        {[] { return std::make_unique<PredictionRotationFilterModel>(); }, R"({"angle":50.5})", "angle", 45.0},
        {[] { return std::make_unique<PredictionRotationFilterModel>(); }, R"({"angle":12.3456})", "angle", 12.35},
        {[] { return std::make_unique<PredictionCropModel>(); }, R"({"top":1,"left":2,"right":3,"bottom":4})", "right", 3},
        {[] { return std::make_unique<PredictionCropModel>(); }, R"({"top":1,"left":2,"right":3,"bottom":4})", "bottom", 4},
    };
    // Values are limited on load: area 20000000 becomes 10000000, percentage 120 becomes 99 and
    // angle 50.5 becomes 45. Angle 12.3456 is rounded to two decimals, 12.35. An unknown method
    // such as 5 turns into 0. The position filter reads percentage_top and ignores a plain "top",
    // while the crop node does use the plain side names.
    for (const Case& c : cases) {
        auto m = c.make();
        m->load(json(c.saved));
        EXPECT_DOUBLE_EQ(m->save().value(c.key).toDouble(), c.expect) << c.saved << " " << c.key;
    }
}

TEST_F(Nodes, StringFilterRows)
{
    StringFilterModel filter;
    QTest::keyClicks(filter.field(), "abc");
    QTest::mouseClick(filter.addButton(), Qt::LeftButton);
    filter.field()->setText("  x y ");
    // Return adds the text just as the button does. Outer blanks are trimmed and the inner one is
    // kept, giving "x y".
    QTest::keyClick(filter.field(), Qt::Key_Return);
    filter.field()->setText("   ");
    QTest::mouseClick(filter.addButton(), Qt::LeftButton);
    EXPECT_EQ(filter.filterStrings(), QStringList({"abc", "x y"}));
    EXPECT_EQ(std::dynamic_pointer_cast<TextData>(filter.outData(0))->text(), "abc,x y");
    EXPECT_TRUE(filter.field()->text().isEmpty() == false);  // a blank field is left as it was
    // Removes "abc", the first row; the output text is the remaining rows joined by commas.
    QTest::mouseClick(filter.removeButton(0), Qt::LeftButton);
    EXPECT_EQ(std::dynamic_pointer_cast<TextData>(filter.outData(0))->text(), "x y");
    filter.addFilterString("abc");
    filter.addFilterString("abc");
    // Duplicates are allowed: "x y" and "abc" twice make three rows.
    EXPECT_EQ(filter.filterStrings().size(), 3);
    // Loading replaces the existing rows and does not add to them.
    filter.load(json(R"({"strings":["a","b"]})"));
    settle();
    EXPECT_EQ(filter.filterStrings(), QStringList({"a", "b"}));
    EXPECT_EQ(text(filter.save()), text(json(R"({"model-name":"StringFilterModel","type":28,"strings":["a","b"]})")));
}

TEST_F(Nodes, CustomNodeModel)
{
    CustomNodeModel node("detect_scratches", "a < b & c");
    EXPECT_EQ(node.caption(), "detect_scratches");
    EXPECT_EQ(node.name(), "CustomNode_detect_scratches");
    EXPECT_EQ(node.nPorts(PortType::Out), 0u);
    EXPECT_EQ(text(node.save()), text(json(
        R"({"model-name":"CustomNode_detect_scratches","type":99,"module-name":"detect_scratches","gallery-save":false})")));
    // The description is escaped for the tool tip, so characters that look like markup show as
    // text.
    EXPECT_TRUE(node.embeddedWidget()->toolTip().contains("a &lt; b &amp; c"));
    EXPECT_FALSE(node.embeddedWidget()->toolTip().contains("a < b"));
    node.load(json(R"({"gallery-save":true})"));
    EXPECT_EQ(node.nPorts(PortType::Out), 1u);
    // Without gallery-save in the data the output stays switched on. The new module name changes
    // the model name and the output text as well.
    node.load(json(R"({"module-name":"other"})"));
    EXPECT_EQ(node.nPorts(PortType::Out), 1u);
    EXPECT_EQ(node.name(), "CustomNode_other");
    EXPECT_EQ(std::dynamic_pointer_cast<TextData>(node.outData(0))->text(), "other");
    // An empty description gives no tool tip at all.
    CustomNodeModel bare("m", "");
    EXPECT_TRUE(bare.embeddedWidget()->toolTip().isEmpty());
}
