/*
 * Pins the texts, colours and style sheets that several parts of the program share, and checks the
 * process-wide login state and remote lists. The expected values are written out in full, so a
 * change to a shared constant has to be made here too. The login state and the remote lists are
 * globals that live as long as the process, so their tests rely on nothing having filled them
 * earlier.
 */
#include "core/LoginState.h"
#include "core/SharedConstants.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

TEST(SharedConstants, TextsAndValues)
{
    EXPECT_EQ(kBurgerButtonObjectName, "BurgerButton");
    EXPECT_EQ(kSessionArchiveJsonName, "exp_session.json");
    EXPECT_EQ(kSessionArchiveSessionKey, "session");
    EXPECT_EQ(kSessionArchiveImagesetsKey, "imagesets");
    // The style is a template whose placeholder takes the background colour, here #2D2F33.
    EXPECT_EQ(kComponentNameEditorStyle.arg(kComponentNameEditorBackground),
              "QLineEdit { background-color: #2D2F33; border: none; color: white; "
              "selection-background-color: rgb(100, 100, 100);}");
    // The arguments are colour, value and name, but the name comes first in the text: "loss"
    // precedes "0.125". Swapping them at a call would still give valid markup with the two
    // exchanged.
    EXPECT_EQ(kTrackerCurveEntry.arg("red", "0.125", "loss"),
              "<font color=red>&nbsp;&nbsp;&nbsp;loss &emsp; 0.125</font>");
    EXPECT_EQ(kTrackerHeadingOpen, "<br><font color=black size=4> &nbsp;&nbsp;&nbsp;");
    EXPECT_EQ(kTrackerSeparatorOpen, "<font color=lightgray size=3> ");
    EXPECT_EQ(kTrackerLastLineClose, "</font><br>");
    EXPECT_EQ(kTrackerLineClose, "</font><br><br>");
    EXPECT_EQ(kDefectPreviewRectangleColor, QColor(239, 64, 64, 255));
    EXPECT_EQ(kDefectPreviewLineColor, QColor(255, 255, 0, 255));
    EXPECT_EQ(kHeaderCheckBoxArea, QRect(5, 5, 52, 42));
    EXPECT_EQ(kNodeLineEditPlaceholderColor, QColor("#707780"));
}

// Cutting at the first dot and not at the last means that "exp_a.b.zip" loses ".b" as well.
// Archives that differ only after the first dot therefore share a folder.
TEST(SharedConstants, ExtractionFolderIsTheArchiveNameUpToItsFirstDot)
{
    const std::pair<QString, QString> cases[] = {
        {"exp_abc.zip", "extracted_exp_abc"},
        {"exp_a.b.zip", "extracted_exp_a"},
        {"noext", "extracted_noext"},
    };
    for (const auto& [archive, folder] : cases)
        EXPECT_EQ(sessionExtractFolderName(archive), folder) << archive.toStdString();
}

TEST(SharedConstants, ProcessWideStateStartsEmpty)
{
    // Before any login or task, as every test process starts.
    EXPECT_TRUE(LoginState.token.empty());
    EXPECT_TRUE(LoginState.user_key.empty());
    EXPECT_TRUE(LoginState.user_name.empty());
    EXPECT_TRUE(LoginState.role.empty());
    EXPECT_TRUE(currentTaskKey.empty());
}

TEST(SharedConstants, StyleSheetsApplyAndHoldTheirRules)
{
    struct Case
    {
        // Points to the shared constant, so the test reads the very string the program uses and
        // not a copy.
        const QString* sheet;
        const char* rule;
    };
    const Case cases[] = {
        {&kCodeEditorStyleSheet, "QAbstractScrollArea::corner { background: #1a1d21; border: none; }"},
        {&kNodeBackgroundStyle, "border: 1px solid #56585B; border-radius: 8px;"},
        {&kNodeComboBoxStyle, "image: url(:/Icons/Assets/Icons/Shared/ChevronDown.svg); width: 28px;"},
        {&kNodeFlatButtonStyle, "QPushButton:disabled { color: rgb(100,100,100); }"},
        {&kNodeLabelStyle, "QLabel { color: #E0E0E0; }"},
        {&kNodeLineEditStyle, "QLineEdit:read-only { background-color: #282C34; color: #A0A0A0; }"},
        {&kNodeListViewStyle, "QListView::item:selected { background-color: #4CAF50;"},
        {&kNodeListCheckBoxStyle, "image: url(:/Icons/Assets/Icons/Shared/Dash.svg);"},
        {&kNodePushButtonStyle, "QPushButton#primaryButton:pressed { background-color: #3E8E41;"},
        {&kNodeSliderStyle, "margin: -6px 0; border-radius: 7px;"},
        {&kNodeSpinBoxStyle, "image: url(:/Icons/Assets/Icons/Shared/ChevronUp.svg); width: 24px; height: 24px;"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.sheet->contains(QLatin1String(c.rule))) << c.rule;
        // A missing or extra brace can make the parser drop rules that follow it, while the one
        // rule searched for above would still be found as text.
        EXPECT_EQ(c.sheet->count('{'), c.sheet->count('}')) << c.rule;
        QLabel widget;
        widget.setStyleSheet(*c.sheet); // parses without complaint
        // Applies the sheet now; without it a widget that is not shown would put this off.
        widget.ensurePolished();
    }
}

#include "server/RemoteLists.h"

TEST(SharedConstants, RemoteListsStartEmptyAndAreKeptByModelType)
{
    EXPECT_TRUE(remoteImagesets.empty());
    EXPECT_TRUE(remoteModels.classification.empty() && remoteModels.detection.empty()
                && remoteModels.semseg.empty() && remoteModels.anomaly_detection.empty());
    // The pointer leads to the list itself, so what is added through it lands in remoteModels.
    EXPECT_EQ(remoteModels.ofType("classification"), &remoteModels.classification);
    EXPECT_EQ(remoteModels.ofType("detection"), &remoteModels.detection);
    EXPECT_EQ(remoteModels.ofType("semseg"), &remoteModels.semseg);
    EXPECT_EQ(remoteModels.ofType("anomaly_detection"), &remoteModels.anomaly_detection);
    // An unknown type gives a null pointer and no empty list, so callers have to check before
    // using it.
    EXPECT_EQ(remoteModels.ofType("pipeline"), nullptr);
    remoteModels.ofType("semseg")->push_back(Http::DtoModelWithParams{});
    EXPECT_EQ(remoteModels.semseg.size(), 1u);
    // Other tests of the same process see this global, so the added entry must not remain.
    remoteModels.clear();
    EXPECT_TRUE(remoteModels.semseg.empty());
}
