#pragma once
#include <QColor>
#include <QRect>
#include <QString>
#include <string>

// Fixed texts, style sheets, colours and one rectangle shared by several
// screens. They exist before main runs and never change; any thread may read
// them.

// Object name of every node-palette entry of the pipeline editor.
extern const QString kBurgerButtonObjectName; // "BurgerButton"

// Inline name editor of a component in the component tree; %1 is
// kComponentNameEditorBackground.
extern const QString kComponentNameEditorStyle;
extern const QString kComponentNameEditorBackground; // "#2D2F33"

// Session archive import.
extern const QString kSessionArchiveJsonName;        // "exp_session.json"
extern const QString kSessionExtractFolderTemplate;  // "extracted_%1"
extern const QString kSessionArchiveSessionKey;      // "session"
extern const QString kSessionArchiveImagesetsKey;    // "imagesets"
// The extraction folder name of an archive: the template with the archive's
// file name up to its first "." ("exp_abc.zip" -> "extracted_exp_abc").
QString sessionExtractFolderName(const QString& archiveFileName);

// Rich-text pieces of the training curves' tracker.
extern const QString kTrackerHeadingOpen;
extern const QString kTrackerSeparatorOpen;
extern const QString kTrackerLastLineClose;
extern const QString kTrackerLineClose;
extern const QString kTrackerCurveEntry; // %1 pen colour, %2 value, %3 title

// Pens of the synthetic-defect preview.
extern const QColor kDefectPreviewRectangleColor; // (239, 64, 64, 255)
extern const QColor kDefectPreviewLineColor;      // (255, 255, 0, 255)

// Check-box area in the first header section of the gallery's image table.
extern const QRect kHeaderCheckBoxArea; // x 5, y 5, 52 x 42

// Style sheet of the custom-node description page, code editor and
// information view.
extern const QString kCodeEditorStyleSheet;

// Style sheets of the widgets embedded in pipeline-editor nodes.
extern const QString kNodeBackgroundStyle;
extern const QString kNodeComboBoxStyle;
extern const QString kNodeFlatButtonStyle;
extern const QString kNodeLabelStyle;
extern const QString kNodeLineEditStyle;
// Qt 5 style sheets cannot colour placeholders: set it on the palette
// (QPalette::PlaceholderText) of the node line edits.
extern const QColor kNodeLineEditPlaceholderColor; // #707780
extern const QString kNodeListViewStyle;
extern const QString kNodeListCheckBoxStyle;
extern const QString kNodePushButtonStyle;
extern const QString kNodeSliderStyle;
extern const QString kNodeSpinBoxStyle;

// Process-wide state, empty at start and written on the GUI thread only.
// (The signed-in user is LoginState, core/LoginState.h.)

// Key of the remote task being followed (training, pipeline run, defect
// generation): a UUID text without braces. The broker client names its
// queues with it when it connects.
extern std::string currentTaskKey;

// Id of the imageset of the image the annotation screen shows; 0 before the
// first image. The STATES delegates edit the components of this imageset.
extern int activeAnnotationImagesetId;
