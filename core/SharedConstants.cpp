/*
 * Defines the texts, colours, style sheets and check-box area that several screens share, plus two
 * variables holding the current task and imageset. The constants are built during static
 * initialisation, so a static object in another source file must not read them in its own
 * constructor: the order between files is not fixed. Style sheets are plain Qt style text applied
 * by the widgets' owners; several depend on object names or resource paths that must match
 * exactly, and a mismatch merely leaves the rule or icon without effect.
 */
#include "core/SharedConstants.h"

const QString kBurgerButtonObjectName = QStringLiteral("BurgerButton");

// Fill in %1 before use; the unfilled text is not a valid colour.
const QString kComponentNameEditorStyle = QStringLiteral(
    "QLineEdit { background-color: %1; border: none; color: white; "
    "selection-background-color: rgb(100, 100, 100);}");
const QString kComponentNameEditorBackground = QStringLiteral("#2D2F33");

// These names are matched against the contents of an archive, so changing one stops archives that
// use the present name from being recognised.
const QString kSessionArchiveJsonName = QStringLiteral("exp_session.json");
const QString kSessionExtractFolderTemplate = QStringLiteral("extracted_%1");
const QString kSessionArchiveSessionKey = QStringLiteral("session");
const QString kSessionArchiveImagesetsKey = QStringLiteral("imagesets");

QString sessionExtractFolderName(const QString& archiveFileName)
{
    // Expects a bare file name, since folders are not stripped. The cut is at the first dot, not
    // the last: "run.v2.zip" gives "extracted_run", the same as "run.v3.zip". A name without a dot
    // is used whole.
    return kSessionExtractFolderTemplate.arg(archiveFileName.section(QLatin1Char('.'), 0, 0));
}

// The opening pieces leave their font element open, so each needs one of the closing pieces after
// its text; the two closers differ only in adding one line break or two.
const QString kTrackerHeadingOpen = QStringLiteral("<br><font color=black size=4> &nbsp;&nbsp;&nbsp;");
const QString kTrackerSeparatorOpen = QStringLiteral("<font color=lightgray size=3> ");
const QString kTrackerLastLineClose = QStringLiteral("</font><br>");
const QString kTrackerLineClose = QStringLiteral("</font><br><br>");
// The title is shown before the value although it is the third argument: a red pen, "0.12" and
// "loss" show "loss", a gap, then "0.12" in red.
const QString kTrackerCurveEntry = QStringLiteral("<font color=%1>&nbsp;&nbsp;&nbsp;%3 &emsp; %2</font>");

const QColor kDefectPreviewRectangleColor(239, 64, 64, 255);
const QColor kDefectPreviewLineColor(255, 255, 0, 255);

// The arguments are x, y, width and height, so the area covers x 5 to 56 and y 5 to 46 inclusive.
const QRect kHeaderCheckBoxArea(5, 5, 52, 42);

// The zero-sized add-line and sub-line rules remove the arrow buttons from the scroll bars. The
// corner has its own rule because neither bar paints the square where they meet. The horizontal
// and vertical rules mirror each other; change them together.
const QString kCodeEditorStyleSheet = QStringLiteral(
    "QPlainTextEdit { border: none; border-radius: 5px; }"
    "QScrollBar:horizontal { height: 10px; background: #1a1d21; margin: 0px; }"
    "QScrollBar::handle:horizontal { background: #4a4d52; min-width: 30px; border-radius: 5px; }"
    "QScrollBar::handle:horizontal:hover { background: #6a6d72; }"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; height: 0px; }"
    "QScrollBar:vertical { width: 10px; background: #1a1d21; margin: 0px; }"
    "QScrollBar::handle:vertical { background: #4a4d52; min-height: 30px; border-radius: 5px; }"
    "QScrollBar::handle:vertical:hover { background: #6a6d72; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { width: 0px; height: 0px; }"
    "QAbstractScrollArea::corner { background: #1a1d21; border: none; }");

// Applies only to a widget whose object name is exactly NODE_BACKGROUND.
const QString kNodeBackgroundStyle = QStringLiteral(
    "#NODE_BACKGROUND { background-color: transparent; border: 1px solid #56585B; border-radius: 8px; }");

// The "on" state is the box with its popup open. The popup is a separate item view, so its colours
// and scroll bar need the descendant rules. The tool-tip rule is here because a widget's style
// sheet also reaches its tool tips.
const QString kNodeComboBoxStyle = QStringLiteral(
    "QComboBox { background-color: #56585B; border: 1px solid rgba(128, 128, 128, 0.3); border-radius: 3px; "
    "padding: 2px 5px; color: #E0E0E0; selection-background-color: #4CAF50; selection-color: white; }"
    "QComboBox:on { background-color: #3A4047; }"
    "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 25px; "
    "border-left: none; border-top-right-radius: 3px; border-bottom-right-radius: 3px; }"
    "QComboBox::down-arrow { image: url(:/Icons/Assets/Icons/Shared/ChevronDown.svg); width: 28px; "
    "height: 28px; padding-right: 2px; }"
    "QComboBox QAbstractItemView { background-color: #56585B; color: #E0E0E0; }"
    "QComboBox QAbstractItemView QScrollBar:vertical { border: none; background: #3A4047; width: 10px; "
    "margin: 0; }"
    "QComboBox QAbstractItemView QScrollBar::handle:vertical { background: #505863; border-radius: 4px; "
    "min-height: 20px; }"
    "QComboBox QAbstractItemView QScrollBar::add-line:vertical, "
    "QComboBox QAbstractItemView QScrollBar::sub-line:vertical { border: none; background: none; "
    "height: 0px; width: 0px; subcontrol-origin: margin; }"
    "QComboBox QAbstractItemView QScrollBar::add-page:vertical, "
    "QComboBox QAbstractItemView QScrollBar::sub-page:vertical { background: none; }"
    "QToolTip { background-color: #22252A; color: #E0E0E0; border: 1px solid #393C36; border-radius: 5px; "
    "padding: 5px; font-size: 14px; }");

// The first rule picks one widget by its object name; the others reach each push button under the
// widget that carries this sheet.
const QString kNodeFlatButtonStyle = QStringLiteral(
    "#checkboxGenerateOutput { background-color: transparent; }"
    "QPushButton { color: white; background-color: none; border: none; text-align: left; }"
    "QPushButton:hover { color: grey; background-color: none; border: none; text-align: left; }"
    "QPushButton:pressed { color: grey; background-color: none; border: none; text-align: left; }"
    "QPushButton:disabled { color: rgb(100,100,100); }");

const QString kNodeLabelStyle = QStringLiteral("QLabel { color: #E0E0E0; }");

// The read-only rule must stay after the focus rule: both are equally specific, so the later one
// wins and a focused read-only field keeps its read-only colours.
const QString kNodeLineEditStyle = QStringLiteral(
    "QLineEdit { background-color: #56585B; border: 1px solid rgba(128, 128, 128, 0.3); border-radius: 3px; "
    "color: #E0E0E0; padding: 2px 5px; selection-background-color: #4CAF50; selection-color: white; }"
    "QLineEdit:hover { border: 1px solid rgba(128, 128, 128, 0.5); }"
    "QLineEdit:focus { background-color: #3A4047; color: white; }"
    "QLineEdit:read-only { background-color: #282C34; color: #A0A0A0; }");
const QColor kNodeLineEditPlaceholderColor(0x70, 0x77, 0x80);

// Each row is at least 24 pixels high: 20 of content plus 2 of padding above and below.
const QString kNodeListViewStyle = QStringLiteral(
    "QListView { background-color: #56585B; border: 1px solid rgba(128, 128, 128, 0.3); border-radius: 3px; "
    "color: #E0E0E0; padding: 2px; }"
    "QListView::item { background-color: transparent; min-height: 20px; padding: 2px 5px; }"
    "QListView::item:selected { background-color: #4CAF50; color: white; border-radius: 2px; }"
    "QListView QScrollBar:vertical { border: none; background: #56585B; width: 3px; margin: 0px; }"
    "QListView QScrollBar::handle:vertical { background: #36393C; border-radius: 4px; min-height: 4px; }"
    "QListView QScrollBar::add-line:vertical, QListView QScrollBar::sub-line:vertical { border: none; "
    "background: none; height: 0px; width: 0px; }"
    "QListView QScrollBar::add-page:vertical, QListView QScrollBar::sub-page:vertical { background: none; }");

// Styles only the check marks of a list. Setting a style sheet replaces the widget's previous one,
// so a list that also wants kNodeListViewStyle needs both texts joined in one call.
const QString kNodeListCheckBoxStyle = QStringLiteral(
    "QListView::indicator { width: 10px; height: 10px; background-color: #3A4047; "
    "border: 1px solid rgba(128, 128, 128, 0.5); border-radius: 3px; }"
    "QListView::indicator:hover { border: 1px solid #E0E0E0; }"
    "QListView::indicator:checked { background-color: #4CAF50; border: 1px solid #4CAF50; "
    "image: url(:/OxelWidgets/Assets/Icons/Gallery/checkbox_selected.svg); }"
    "QListView::indicator:indeterminate { background-color: #4CAF50; border: 1px solid #4CAF50; "
    "image: url(:/Icons/Assets/Icons/Shared/Dash.svg); }");

// An object-name selector outranks a plain state selector, so the general hover, pressed and
// disabled backgrounds cannot override that of primaryButton. It therefore repeats each state; a
// new state needs a rule for both kinds.
const QString kNodePushButtonStyle = QStringLiteral(
    "QPushButton { background-color: #56585B; border: 1px solid rgba(128, 128, 128, 0.3); color: #E0E0E0; "
    "padding: 5px 10px; min-height: 20px; border-radius: 3px; }"
    "QPushButton:hover { background-color: #3A4047; border: 1px solid rgba(128, 128, 128, 0.5); }"
    "QPushButton:pressed { background-color: #282C34; border: 1px solid rgba(128, 128, 128, 0.5); }"
    "QPushButton:disabled { background-color: #282C34; color: #707780; "
    "border: 1px solid rgba(128, 128, 128, 0.1); }"
    "QPushButton#primaryButton { background-color: #4CAF50; border: 1px solid #4CAF50; color: white; }"
    "QPushButton#primaryButton:hover { background-color: #45A049; border: 1px solid #45A049; }"
    "QPushButton#primaryButton:pressed { background-color: #3E8E41; border: 1px solid #3E8E41; }"
    "QPushButton#primaryButton:disabled { background-color: #4CAF50; color: rgba(255, 255, 255, 100); "
    "border: 1px solid #4CAF50; }");

// The negative margin lets the handle reach past the thin groove by 6 pixels on each side: 2 + 6 +
// 6 = 14, its height. The radius of 7 is half of that and makes it round. Change these numbers
// together.
const QString kNodeSliderStyle = QStringLiteral(
    "QSlider::groove:horizontal { border: none; background: #56585B; height: 2px; border-radius: 2px; }"
    "QSlider::handle:horizontal { background: #0576B9; border: 1px solid #4FA0D8; width: 14px; height: 14px; "
    "margin: -6px 0; border-radius: 7px; }");

// Both classes are named throughout because neither derives from the other. The right padding of
// 20 keeps the digits clear of the buttons, which take 18 pixels plus a margin of 1.
const QString kNodeSpinBoxStyle = QStringLiteral(
    "QSpinBox, QDoubleSpinBox { background-color: #56585B; border: 1px solid rgba(128, 128, 128, 0.3); "
    "border-radius: 3px; padding: 2px 5px; padding-right: 20px; color: #E0E0E0; "
    "selection-background-color: #4CAF50; selection-color: white; }"
    "QSpinBox:disabled, QDoubleSpinBox:disabled { background-color: #282C34; color: #707780; "
    "border: 1px solid rgba(128, 128, 128, 0.1); }"
    "QSpinBox:focus, QDoubleSpinBox:focus { background-color: #3A4047; color: white; }"
    "QSpinBox::up-button, QDoubleSpinBox::up-button { subcontrol-origin: border; "
    "subcontrol-position: top right; width: 18px; border-left: 1px solid #3A4047; "
    "border-bottom: 1px solid #3A4047; border-top-right-radius: 3px; background-color: #56585B; "
    "margin-right: 1px; margin-top: 1px; }"
    "QSpinBox::down-button, QDoubleSpinBox::down-button { subcontrol-origin: border; "
    "subcontrol-position: bottom right; width: 18px; border-left: 1px solid #3A4047; "
    "border-top: 1px solid #3A4047; border-bottom-right-radius: 3px; background-color: #56585B; "
    "margin-right: 1px; margin-bottom: 1px; }"
    "QSpinBox::up-button:hover, QDoubleSpinBox::up-button:hover, "
    "QSpinBox::down-button:hover, QDoubleSpinBox::down-button:hover { background-color: #3A4047; }"
    "QSpinBox::up-button:pressed, QDoubleSpinBox::up-button:pressed, "
    "QSpinBox::down-button:pressed, QDoubleSpinBox::down-button:pressed { background-color: #282C34; }"
    "QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { image: url(:/Icons/Assets/Icons/Shared/ChevronUp.svg); "
    "width: 24px; height: 24px; }"
    "QSpinBox::down-arrow, QDoubleSpinBox::down-arrow { "
    "image: url(:/Icons/Assets/Icons/Shared/ChevronDown.svg); width: 24px; height: 24px; }");

// Neither variable has a lock, so work on another thread should be handed a copy taken on the GUI
// thread.
std::string currentTaskKey;
int activeAnnotationImagesetId = 0;
