/*
 * Checks three wizard pages: defect details, dataset name and generation parameters. The pattern
 * is the same throughout: put text into a field, then read the page's value, its notices or error
 * label, and the last state it sent for the Next button. Text set by code bypasses a field's
 * validator, so value checks use setText, while tests of what may be typed send key presses. One
 * test places the details page in a real wizard to see how Return, Previous and Escape pass
 * between them.
 */
#include "genai/DefectWizardSetName.h"
#include "genai/GenerateWizardPages.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxTextBox.h"
#include "widgets/wxVirtualWizard.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using oxel_gui::DefectWizardSetName;
using oxel_gui::GenerateWizardDatasetName;
using oxel_gui::GenerateWizardParameters;

namespace {

// A spy without signals also gives false, so a check for true additionally proves that the page
// has emitted.
bool lastNext(const QSignalSpy& spy)
{
    return !spy.isEmpty() && spy.last().at(0).toBool();
}

QString noticeText(const QSignalSpy& spy, int i)
{
    return spy.at(i).at(0).toString();
}

// QIcon has no equality operator. Copies of one icon share a cache key, so equal keys mean that
// the button holds the registry's icon.
bool showsIcon(const QPushButton* button, const QIcon* icon)
{
    return button->icon().cacheKey() == icon->cacheKey();
}

// Restores the default locale that a test changes.
struct LocaleGuard {
    QLocale saved;
    // Restoring in the destructor also works when a failed assertion leaves the test early.
    ~LocaleGuard() { QLocale::setDefault(saved); }
};

} // namespace

TEST(DefectDetailsPage, ResetGivesTheDefaults)
{
    DefectWizardSetName page;
    QSignalSpy next(&page, &DefectWizardSetName::setNextButtonEnabled);
    // Everything is moved away from its default first, so that the checks after the reset can tell
    // a real reset from an untouched page.
    page.nameField()->setText(QStringLiteral("old"));
    page.descriptionField()->setText(QStringLiteral("text"));
    page.multipleTokensBox()->setCheckedMode(false);
    page.preprocessingBox()->setCheckedMode(false);
    page.chevronButton()->setChecked(true);
    // The page itself is never shown, so isVisible would be false in either state. isHidden tells
    // the panel's own setting.
    ASSERT_FALSE(page.advancedPanel()->isHidden());

    page.reset();
    EXPECT_TRUE(page.defectName().isEmpty());
    EXPECT_TRUE(page.defectDescription().isEmpty());
    EXPECT_FALSE(lastNext(next));
    EXPECT_EQ(page.tokenCount(), 77);
    EXPECT_TRUE(page.isPreprocessingEnabled());
    EXPECT_TRUE(page.advancedPanel()->isHidden());
    EXPECT_TRUE(showsIcon(page.chevronButton(), IconRegistry::instance()->chevronRightIcon()));

    // Clearing the multiple tokens box changes the count from 77 to 1.
    page.multipleTokensBox()->click();
    EXPECT_EQ(page.tokenCount(), 1);
}

TEST(DefectDetailsPage, FieldsRefuseCharactersAndOverlongInput)
{
    DefectWizardSetName page;
    // Key presses pass the validator one at a time: the colon and the percent sign are refused
    // while the letters around them get in.
    QTest::keyClicks(page.nameField(), QStringLiteral("a:b%c"));
    EXPECT_EQ(page.defectName(), QStringLiteral("abc"));
    QTest::keyClicks(page.descriptionField(), QStringLiteral("x:y%z"));
    EXPECT_EQ(page.defectDescription(), QStringLiteral("xyz"));

    page.reset();
    // The 51st letter of a name and the 81st of a description are refused as they are typed.
    QTest::keyClicks(page.nameField(), QString(51, QLatin1Char('n')));
    EXPECT_EQ(page.defectName().size(), 50);
    QTest::keyClicks(page.descriptionField(), QString(81, QLatin1Char('d')));
    EXPECT_EQ(page.defectDescription().size(), 80);
}

TEST(DefectDetailsPage, NameCheckAgainstTheLibrary)
{
    struct Case {
        const char* typed;
        bool next;
        bool notice;
    };
    // Names are compared exactly. Another case, a trailing space or a missing letter makes a
    // different name, while an empty field blocks Next without a notice.
    const Case cases[] = {
        {"Scratch", false, true}, {"scratch", true, false}, {"Scratch ", true, false},
        {"Scratc", true, false},  {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        DefectWizardSetName page;
        page.setExistingDefectNames({"Dent", "Scratch"});
        QSignalSpy next(&page, &DefectWizardSetName::setNextButtonEnabled);
        QSignalSpy notices(&page, &DefectWizardSetName::signalDisplayNotification);
        // Starting from other text makes the empty case a real change too; setting an empty field
        // to empty would emit nothing.
        page.nameField()->setText(QStringLiteral("seed"));
        next.clear();
        page.nameField()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(lastNext(next), c.next);
        // A fatal check, since the lines below index into the notices.
        ASSERT_EQ(notices.size(), c.notice ? 1 : 0);
        if (c.notice) {
            EXPECT_EQ(noticeText(notices, 0), QStringLiteral("Defect name already exists!"));
            EXPECT_FALSE(notices.at(0).at(1).toBool());
            EXPECT_EQ(notices.at(0).at(2).toInt(), 2000);
        }
    }
}

TEST(DefectDetailsPage, TokenToggleRunsTheNameCheckAgain)
{
    DefectWizardSetName page;
    page.setExistingDefectNames({"Dent"});
    QSignalSpy notices(&page, &DefectWizardSetName::signalDisplayNotification);
    page.nameField()->setText(QStringLiteral("Dent"));
    page.multipleTokensBox()->click();
    // One notice comes from entering the name and one from the toggle, which validates the
    // unchanged name again.
    EXPECT_EQ(notices.size(), 2);
    EXPECT_EQ(page.tokenCount(), 1);
}

TEST(DefectDetailsPage, AdvancedButtonAndChevronFoldThePanel)
{
    DefectWizardSetName page;
    IconRegistry* icons = IconRegistry::instance();
    page.advancedButton()->click();
    EXPECT_FALSE(page.advancedPanel()->isHidden());
    EXPECT_TRUE(showsIcon(page.chevronButton(), icons->chevronDownIcon()));
    page.advancedButton()->click();
    EXPECT_TRUE(page.advancedPanel()->isHidden());
    EXPECT_TRUE(showsIcon(page.chevronButton(), icons->chevronRightIcon()));
    // The arrow works by itself as well, not just through the advanced button.
    page.chevronButton()->click();
    EXPECT_FALSE(page.advancedPanel()->isHidden());
}

// Return goes on to the wizard, which presses Next only when it is enabled;
// Previous from the page after keeps the typed details; Escape closes.
TEST(DefectDetailsPage, ReturnAndPreviousInTheWizard)
{
    oxel_gui::wxVirtualWizard wizard(nullptr);
    auto* first = new QWidget;
    auto* page = new DefectWizardSetName;
    auto* last = new QWidget;
    wizard.addStep(first, QStringLiteral("Select GenAI Defect Dataset"));
    wizard.addStep(page, QStringLiteral("Provide Defect Details"));
    wizard.addStep(last, QStringLiteral("Synchronization"));
    // The wizard learns whether Next is allowed through this connection alone, so Return in the
    // name field depends on it.
    QObject::connect(page, &DefectWizardSetName::setNextButtonEnabled, &wizard,
                     &oxel_gui::wxVirtualWizard::setNextButtonEnabled);
    wizard.show();
    // The first step is a plain widget that sends no signal, so the test enables Next itself.
    wizard.setNextButtonEnabled(true);
    auto* nextButton = wizard.findChild<QPushButton*>(QStringLiteral("nextButton"));
    auto* previousButton = wizard.findChild<QPushButton*>(QStringLiteral("previousButton"));
    ASSERT_TRUE(nextButton && previousButton);
    nextButton->click();
    ASSERT_EQ(wizard.currentIndex(), 1);

    // With an empty name Next is disabled, so Return must leave the wizard on this page.
    QTest::keyClick(page->nameField(), Qt::Key_Return);
    EXPECT_EQ(wizard.currentIndex(), 1);

    QTest::keyClicks(page->nameField(), QStringLiteral("Crack"));
    page->descriptionField()->setText(QStringLiteral("fine"));
    QTest::keyClick(page->nameField(), Qt::Key_Return);
    ASSERT_EQ(wizard.currentIndex(), 2);

    // The spy is created after the page was left, so what it records comes from the return to the
    // page: the name is validated again when the page is shown.
    QSignalSpy next(page, &DefectWizardSetName::setNextButtonEnabled);
    previousButton->click();
    ASSERT_EQ(wizard.currentIndex(), 1);
    EXPECT_EQ(page->defectName(), QStringLiteral("Crack"));
    EXPECT_EQ(page->defectDescription(), QStringLiteral("fine"));
    EXPECT_TRUE(lastNext(next));
    EXPECT_TRUE(nextButton->isEnabled());
    // Escape in the field does what the close cross does.
    QTest::keyClick(page->nameField(), Qt::Key_Escape);
    EXPECT_FALSE(wizard.isVisible());
}

TEST(GeneratedDatasetNamePage, PrefixAndTakenNames)
{
    struct Case {
        const char* typed;
        bool next;
        int notices;
    };
    // "GenAI_Set" stands twice in the list: two notices. "Other" alone is no
    // generated name, but "GenAI_Other" is taken.
    const Case cases[] = {
        {"Set", false, 2}, {"Other", false, 1}, {"set", true, 0}, {"GenAI_Other", true, 0}, {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        GenerateWizardDatasetName page;
        // Typed names are compared with the prefix added. Typing GenAI_Other gives
        // GenAI_GenAI_Other, which is free, while Other gives the taken GenAI_Other.
        page.setExistingDatasetNames({"GenAI_Set", "Other", "GenAI_Other", "GenAI_Set"});
        QSignalSpy next(&page, &GenerateWizardDatasetName::setNextButtonEnabled);
        QSignalSpy notices(&page, &GenerateWizardDatasetName::signalDisplayNotification);
        // Text that no case uses makes each following setText a change; the spy is then cleared so
        // that it holds results for the case alone.
        page.nameField()->setText(QStringLiteral("seed"));
        next.clear();
        page.nameField()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(page.datasetName(), QStringLiteral("GenAI_") + QString::fromUtf8(c.typed));
        EXPECT_EQ(lastNext(next), c.next);
        ASSERT_EQ(notices.size(), c.notices);
        for (int i = 0; i < notices.size(); ++i)
            EXPECT_EQ(noticeText(notices, i), QStringLiteral("Dataset name already exists!"));
    }
    GenerateWizardDatasetName page;
    EXPECT_EQ(page.prefixLabel()->text(), QStringLiteral("GenAI_"));
    QSignalSpy next(&page, &GenerateWizardDatasetName::setNextButtonEnabled);
    page.nameField()->setText(QStringLiteral("x"));
    // Clearing the name must also disable Next, as the former text had enabled it.
    page.clearName();
    EXPECT_FALSE(lastNext(next));
    QTest::keyClicks(page.nameField(), QStringLiteral("a:b"));
    EXPECT_EQ(page.datasetName(), QStringLiteral("GenAI_ab"));
}

TEST(GenerationParametersPage, FieldValuesAndTheErrorLabel)
{
    struct Case {
        const char* output;
        const char* blending;
        bool valid;
    };
    // The image count runs from 1 to 1000 and the blending strength from 0 to 1, with both ends
    // valid. A strength of "0." still reads as a number, but an empty field does not.
    const Case cases[] = {
        {"50", "0", true},    {"0", "0", false},   {"1000", "0", true}, {"1001", "0", false},
        {"", "0", false},     {"1", "0.5", true},  {"1", "1", true},    {"1", "1.5", false},
        {"1", "0.", true},    {"1", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output) + " / " + c.blending);
        GenerateWizardParameters page;
        // These starting values differ from those in the cases, so both fields really change and
        // are validated. Next then depends on the two together: a count of 1 with a strength of
        // 1.5 is refused.
        page.outputImagesField()->setText(QStringLiteral("7"));
        page.blendingField()->setText(QStringLiteral("0.3"));
        QSignalSpy next(&page, &GenerateWizardParameters::setNextButtonEnabled);
        page.outputImagesField()->setText(QString::fromUtf8(c.output));
        page.blendingField()->setText(QString::fromUtf8(c.blending));
        EXPECT_EQ(lastNext(next), c.valid);
        EXPECT_EQ(page.errorLabel()->text(), c.valid ? QString() : QStringLiteral("Invalid input!"));
    }
}

TEST(GenerationParametersPage, ValidatorsRefuseTyping)
{
    GenerateWizardParameters page;
    page.outputImagesField()->clear();
    // The fifth digit is refused, which leaves four. A value such as 9999 can still be typed and
    // is caught by the range check instead.
    QTest::keyClicks(page.outputImagesField(), QStringLiteral("12345"));
    EXPECT_EQ(page.outputImagesField()->text().size(), 4);
    page.blendingField()->clear();
    // Two decimals are allowed, so the 5 is dropped rather than rounded in.
    QTest::keyClicks(page.blendingField(), QStringLiteral("0.125"));
    EXPECT_EQ(page.blendingField()->text(), QStringLiteral("0.12"));
    page.blendingField()->clear();
    QTest::keyClicks(page.blendingField(), QStringLiteral("-1"));
    // Only the minus sign is checked; the digit after it may still enter the field.
    EXPECT_FALSE(page.blendingField()->text().startsWith(QLatin1Char('-')));
}

TEST(GenerationParametersPage, LoadDefaultsAfterInvalidInput)
{
    GenerateWizardParameters page;
    QSignalSpy next(&page, &GenerateWizardParameters::setNextButtonEnabled);
    // Both numbers are out of range, so loading the defaults has to clear the error and enable
    // Next as well as replace the values.
    page.outputImagesField()->setText(QStringLiteral("0"));
    page.blendingField()->setText(QStringLiteral("1.5"));
    page.preserveColorBox()->setCheckedMode(true);
    page.defectsPerImageField()->setText(QStringLiteral("3"));
    ASSERT_FALSE(lastNext(next));

    page.loadDefaultsButton()->click();
    EXPECT_EQ(page.outputImageCount(), 50);
    EXPECT_EQ(page.defectsPerImage(), 1);
    EXPECT_FALSE(page.preserveColor());
    EXPECT_EQ(page.blendingField()->text(), QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(page.blendingStrength(), 0.0);
    EXPECT_TRUE(page.errorLabel()->text().isEmpty());
    EXPECT_TRUE(lastNext(next));
    EXPECT_TRUE(page.defectsPerImageField()->isHidden());
}

TEST(GenerationParametersPage, ShownWithDefaultsEnablesNext)
{
    GenerateWizardParameters page;
    QSignalSpy next(&page, &GenerateWizardParameters::setNextButtonEnabled);
    // Showing the page validates the defaults, so the user can go on without touching a field.
    page.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(lastNext(next));
    EXPECT_EQ(page.outputImageCount(), 50);
    EXPECT_EQ(page.defectsPerImage(), 1);
}

// On a comma locale the decimal comma never enters the field and nothing is
// read as 0.0 in its place; the point still works.
TEST(GenerationParametersPage, NumbersUseTheCLocaleOnACommaLocale)
{
    // Created before the default changes, so it holds the old locale.
    LocaleGuard guard;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    GenerateWizardParameters page;
    QSignalSpy next(&page, &GenerateWizardParameters::setNextButtonEnabled);
    page.blendingField()->clear();
    QTest::keyClicks(page.blendingField(), QStringLiteral("0,5"));
    EXPECT_FALSE(page.blendingField()->text().contains(QLatin1Char(',')));
    EXPECT_NE(page.blendingField()->text(), QStringLiteral("0,5"));

    page.blendingField()->clear();
    QTest::keyClicks(page.blendingField(), QStringLiteral("0.5"));
    EXPECT_EQ(page.blendingField()->text(), QStringLiteral("0.5"));
    // The value must be read with a decimal point here as well, although German writes a comma.
    EXPECT_DOUBLE_EQ(page.blendingStrength(), 0.5);
    EXPECT_TRUE(lastNext(next));

    // In German this text means one thousand. Read by C locale rules it is not a whole number, so
    // Next is disabled and the count is 0.
    page.outputImagesField()->setText(QStringLiteral("1.000"));
    EXPECT_FALSE(lastNext(next));
    EXPECT_EQ(page.outputImageCount(), 0);
}
