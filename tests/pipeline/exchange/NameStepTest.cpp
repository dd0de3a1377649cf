/*
 * Checks what counts as a pipeline name, whether a name is already in use, and the page where name
 * and purpose are typed. The rule is tested as a plain table, the lookup against rows stored for
 * two sessions. The page is driven by key clicks and read back through its getters, its note and a
 * spy on the signal that switches the Next button. What a field shows and what the getter returns
 * can differ, so the tests look at both.
 */
#include "tests/storage/SessionStoreFixture.h"

#include "pipeline/exchange/AddNewPipelineName.h"
#include "pipeline/exchange/PipelineNames.h"
#include "storage/PipelineRows.h"
#include "widgets/wxTextBox.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using oxel_gui::AddNewPipelineName;

TEST(PipelineNameRule, Table)
{
    // The limits sit side by side: 50 letters pass and 51 fail; "." and ".." are refused only as
    // whole names, so "..." and "a.b" pass. Control characters fail wherever they stand, while
    // letters outside ASCII pass.
    struct Case
    {
        QString name;
        bool valid;
    } cases[] = {
        {"Latch", true},
        {"Fan-Line_2 (a),b", true},
        {QString(50, 'a'), true},
        {QString(51, 'a'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"...", true},
        {"a.b", true},
        {"a/b", false},
        {"a\\b", false},
        {"..\\x", false},
        {"a:b", false},
        {"a*b", false},
        {"a?b", false},
        {"a%b", false},
        {"a&b", false},
        {"a\"b", false},
        {"a<b", false},
        {"a|b", false},
        {QString("a") + QChar(0x01) + "b", false},
        {"a\tb", false},
        {QString("a") + QChar(0x7F), false},
        {"a#b", true},
        {QString::fromUtf8("Größe"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidPipelineName(c.name), c.valid) << c.name.toStdString();
}

using PipelineNameUses = SessionStoreTest;

TEST_F(PipelineNameUses, ComparedCaseSensitivelyOverAllSessions)
{
    const SessionRecord mine = makeSession("mine");
    const SessionRecord other = makeSession("other");
    // The lookup is asked from the session "mine", so the row "There" of the other session must be
    // reported as OtherSession.
    std::unique_ptr<PipelineRecord> a(insertPipeline("Here", "", mine.key));
    std::unique_ptr<PipelineRecord> b(insertPipeline("There", "", other.key));
    struct Case
    {
        const char* name;
        // Key of a row to leave out of the lookup. With the key of "Here" itself the name is Free,
        // so a pipeline does not collide with its own name.
        std::string except;
        PipelineNameUse use;
    } cases[] = {
        {"Here", "", PipelineNameUse::ThisSession},
        {"There", "", PipelineNameUse::OtherSession},
        {"there", "", PipelineNameUse::Free},
        {"Nowhere", "", PipelineNameUse::Free},
        {"Here", a->key, PipelineNameUse::Free},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pipelineNameUse(c.name, mine.key, c.except), c.use) << c.name;
    EXPECT_EQ(pipelineNameUseText(PipelineNameUse::OtherSession),
              "Pipeline with this name exists in another session. Use another name.");
    EXPECT_EQ(pipelineNameUseText(PipelineNameUse::ThisSession), "Pipeline with this name exists. Use another name.");
    EXPECT_TRUE(pipelineNameUseText(PipelineNameUse::Free).isEmpty());
}

class NameStep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page.show();
        // Attached after the first show, so the spy holds only what later input causes.
        next = std::make_unique<QSignalSpy>(&page, &AddNewPipelineName::setNextButtonEnabled);
    }
    // The last signal decides; before any signal Next counts as disabled.
    bool nextEnabled() const { return !next->isEmpty() && next->last().at(0).toBool(); }
    AddNewPipelineName page;
    std::unique_ptr<QSignalSpy> next;
};

TEST_F(NameStep, NextFollowsTheNameAndAnEmptiedFieldHoldsNoName)
{
    QTest::keyClicks(page.nameField(), "Fan");
    EXPECT_EQ(page.getPipelineName(), "Fan");
    EXPECT_TRUE(nextEnabled());
    page.nameField()->clear();
    EXPECT_TRUE(page.getPipelineName().isEmpty());
    EXPECT_FALSE(nextEnabled());
    QTest::keyClicks(page.purposeField(), "Open");
    EXPECT_FALSE(nextEnabled()) << "a purpose alone is no pipeline";
    EXPECT_TRUE(page.getPipelineName().isEmpty());

    // Each dot may be typed, but the whole text is no valid name, so the getter returns nothing.
    QTest::keyClicks(page.nameField(), "..");
    EXPECT_TRUE(page.getPipelineName().isEmpty());
    EXPECT_FALSE(nextEnabled());
}

TEST_F(NameStep, BlanksAndRefusedCharacters)
{
    EXPECT_FALSE(page.blanksNote()->isVisible());
    // Of 14 typed characters 13 stay, as the field drops the blank while typing goes on.
    QTest::keyClicks(page.nameField(), "Latch Pipeline");
    EXPECT_EQ(page.nameField()->text(), "LatchPipeline");
    EXPECT_EQ(page.getPipelineName(), "LatchPipeline");
    // The dropped blank is told, with the name that is kept.
    EXPECT_TRUE(page.blanksNote()->isVisible());
    EXPECT_EQ(page.blanksNote()->text(), "Pipeline names hold no blanks: the name is \"LatchPipeline\".");

    page.nameField()->clear();
    EXPECT_FALSE(page.blanksNote()->isVisible());
    QTest::keyClicks(page.nameField(), "a/b\\c");
    EXPECT_EQ(page.nameField()->text(), "abc");
    page.nameField()->clear();
    // Typing past the limit is cut at 50, the longest length the name rule accepts.
    QTest::keyClicks(page.nameField(), QString(60, 'x'));
    EXPECT_EQ(page.nameField()->text().size(), 50);

    // Blanks typed between words stay; only the held purpose is trimmed.
    QTest::keyClicks(page.purposeField(), " Open Latch, Closed Latch ");
    EXPECT_EQ(page.purposeField()->text(), " Open Latch, Closed Latch ");
    EXPECT_EQ(page.getPurpose(), "Open Latch, Closed Latch");
    page.purposeField()->clear();
    QTest::keyClicks(page.purposeField(), "   ");
    EXPECT_TRUE(page.getPurpose().isEmpty());
}

TEST_F(NameStep, ShowingEmptiesBothFields)
{
    QTest::keyClicks(page.nameField(), "Fan");
    QTest::keyClicks(page.purposeField(), "Closed");
    page.hide();
    // Drops the signals from typing, so the last check rests only on what hiding and showing again
    // causes.
    next->clear();
    page.show();
    EXPECT_TRUE(page.nameField()->text().isEmpty());
    EXPECT_TRUE(page.purposeField()->text().isEmpty());
    EXPECT_TRUE(page.getPipelineName().isEmpty());
    EXPECT_FALSE(nextEnabled());
}
