/*
 * Drives a name editor that is installed as the delegate of column 0 in a tree view over a group
 * model. A simulated click opens a line edit on a group or state row, and emitting that edit's
 * signals by hand stands for finishing, gaining or losing the focus. The fixture collects the
 * rename signals in two vectors, so a test can compare what was stored, what the edit shows and
 * what was reported. Those three can differ, for example when a typed name is already taken.
 */
#include "annotation/screen/RoiGroupModel.h"
#include "annotation/screen/RoiGroupTextEditor.h"
#include "annotation/screen/RoiListModel.h"
#include "RoiListModelTestSupport.h"

#include <QSignalSpy>

using oxel_gui::RoiGroupModel;
using oxel_gui::RoiGroupTextEditor;

namespace {

// The fields stand in the argument order of the two rename signals, key, new name, old name,
// because the handlers fill them with a plain brace list. Swapping fields would compile and mix up
// the names.
struct Rename {
    std::string key, newName, oldName;
};

class RoiGroupTextEditorTest : public PanelStoreTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first: the groups and states added next need the store and
        // imageset it prepares.
        PanelStoreTest::SetUp();
        part = addGroup("Part");
        ok = addState(part, "OK");
        addState(part, "NOK");
        addGroup("Bolt");
        model.setImageset(&imageset);
        editor = new RoiGroupTextEditor(&view);
        view.setItemDelegateForColumn(0, editor);
        prepareTree(view, &model, {225, 56, 36});
        // One vector per signal lets a test show that renaming a state does not report a group
        // rename as well.
        QObject::connect(editor, &RoiGroupTextEditor::roiGroupNameChanged,
                         [this](std::string k, std::string n, std::string o) {
                             groupRenames.push_back({k, n, o});
                         });
        QObject::connect(editor, &RoiGroupTextEditor::roiStateNameChanged,
                         [this](std::string k, std::string n, std::string o) {
                             stateRenames.push_back({k, n, o});
                         });
    }
    void TearDown() override
    {
        // An open line edit commits when its window goes: while local.db is open.
        view.hide();
        PanelStoreTest::TearDown();
    }
    // Clicks into the cell and returns the line edit the editor holds afterwards. The result is
    // null when no edit is open, so tests that go on to use it should assert on it first.
    oxel_gui::wxLineEdit* open(const QModelIndex& index)
    {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                          cellPoint(view, index, 60));
        return editor->lineEdit();
    }
    // Replaces the whole text and emits editingFinished directly, so committing a name needs
    // neither key events nor real keyboard focus. The result can be checked as soon as this
    // returns.
    void type(oxel_gui::wxLineEdit* edit, const QString& name)
    {
        edit->setText(name);
        emit edit->editingFinished();
    }

    RoiGroupModel model;
    QTreeView view;
    RoiGroupTextEditor* editor = nullptr;
    std::vector<Rename> groupRenames, stateRenames;
    int part = 0, ok = 0;
};

} // namespace

TEST_F(RoiGroupTextEditorTest, PressOnANameOpensItsLineEdit)
{
    const QModelIndex first = model.index(0, 0);
    oxel_gui::wxLineEdit* edit = open(first);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Part");
    EXPECT_EQ(edit->toolTip(), "Part");
    EXPECT_EQ(edit->maxLength(), 50);
    EXPECT_EQ(edit->parentWidget(), view.viewport());
    const QRect cell = view.visualRect(first);
    // The edit starts 25 pixels inside the cell and is at least as high as the row, but its
    // minimum width of 100 does not follow the column.
    EXPECT_EQ(edit->pos(), QPoint(cell.x() + 25, cell.y()));
    EXPECT_EQ(edit->minimumSize(), QSize(100, cell.height()));
    EXPECT_EQ(edit->styleSheet(),
              "QLineEdit { background-color: #2D2F33; border: none; color: white; "
              "selection-background-color: rgb(100, 100, 100);}");
    // Position 4 is the end of "Part". With nothing selected, typing adds to the name instead of
    // replacing it.
    EXPECT_EQ(edit->cursorPosition(), 4);
    EXPECT_FALSE(edit->hasSelectedText());
    EXPECT_TRUE(edit->isVisible());

    // Leaving it hides it, and it goes.
    emit edit->focusLost();
    EXPECT_FALSE(edit->isVisible());
    // Hiding is immediate but the deletion is deferred, and no event loop runs here. Delivering
    // the deferred deletes by hand destroys the edit, after which the editor must answer null and
    // not a stale pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editor->lineEdit(), nullptr);

    // Other columns and buttons open nothing.
    QTest::mouseClick(view.viewport(), Qt::RightButton, Qt::NoModifier, cellPoint(view, first, 60));
    EXPECT_EQ(editor->lineEdit(), nullptr);
}

TEST_F(RoiGroupTextEditorTest, RenamesReachTheStoreAndAreReported)
{
    const QModelIndex partRow = model.index(0, 0);
    // The blanks around the name are trimmed before it is stored, and the signal carries the
    // trimmed form too.
    type(open(partRow), "  Gear ");
    EXPECT_EQ(partRow.data(RoiGroupModel::NameRole).toString(), "Gear");
    EXPECT_EQ(text("SELECT name FROM roi_groups WHERE id = ?", {part}), "Gear");
    ASSERT_EQ(groupRenames.size(), 1u);
    EXPECT_EQ(groupRenames[0].key, text("SELECT key FROM roi_groups WHERE id = ?", {part}));
    EXPECT_EQ(groupRenames[0].newName, "Gear");
    EXPECT_EQ(groupRenames[0].oldName, "Part");

    // partRow is a plain index kept across the rename, so this also relies on a rename leaving the
    // rows where they are.
    const QModelIndex okRow = model.index(0, 0, partRow);
    type(open(okRow), "Good");
    ASSERT_EQ(stateRenames.size(), 1u);
    EXPECT_EQ(stateRenames[0].key, text("SELECT key FROM states WHERE id = ?", {ok}));
    EXPECT_EQ(stateRenames[0].newName, "Good");
    EXPECT_EQ(stateRenames[0].oldName, "OK");
    EXPECT_EQ(text("SELECT name FROM states WHERE id = ?", {ok}), "Good");
    // Still the one entry from renaming "Part": the state rename went to the other signal.
    EXPECT_EQ(groupRenames.size(), 1u);
}

TEST_F(RoiGroupTextEditorTest, TakenNameGetsANumberButTheTypedOneIsReported)
{
    const QModelIndex bolt = model.index(1, 0);
    oxel_gui::wxLineEdit* edit = open(bolt);
    type(edit, "Part");
    // "Part" belongs to the first group, so the store gets "Part2" while the signal below carries
    // "Part" as typed. A receiver that needs the stored name has to read it from the model.
    EXPECT_EQ(bolt.data(RoiGroupModel::NameRole).toString(), "Part2");
    ASSERT_EQ(groupRenames.size(), 1u);
    EXPECT_EQ(groupRenames[0].newName, "Part");
    EXPECT_EQ(groupRenames[0].oldName, "Bolt");
    EXPECT_EQ(edit->text(), "Part2") << "the edit shows what was stored";
    // The edit now holds "Part2", equal to the stored name, so finishing again counts as
    // unchanged. Had it kept "Part", the text would differ from the stored name and look like a
    // new rename.
    emit edit->editingFinished();
    EXPECT_EQ(groupRenames.size(), 1u) << "a second finish renames nothing";
}

TEST_F(RoiGroupTextEditorTest, UnchangedBlankAndGenAiNamesWriteNothing)
{
    const QModelIndex okRow = model.index(0, 0, model.index(0, 0));
    const struct {
        const char* typed;
        int usage;
        bool notice;
    } cases[] = {
        {"OK", 0, false},   // the same name
        {"", 0, false},     // empty
        {"   ", 0, false},  // blank
        {"Good", 1, true},  // GenAI base images
        {"Good", 2, true},  // GenAI sample defects
    };
    for (const auto& k : cases) {
        // The usage type is changed in the database and not in the imageset object, so the refusal
        // in the last two cases depends on the stored value.
        execSql("UPDATE imagesets SET usage_type = ? WHERE id = ?", {k.usage, imageset.id});
        // A new spy for each case starts its count at zero.
        QSignalSpy notes(editor, &RoiGroupTextEditor::signalDisplayNotification);
        oxel_gui::wxLineEdit* edit = open(okRow);
        ASSERT_NE(edit, nullptr);
        type(edit, k.typed);
        // Whatever was typed, the edit goes back to the stored name, so a refused text does not
        // linger on screen.
        EXPECT_EQ(edit->text(), "OK") << "typed '" << k.typed << "'";
        EXPECT_EQ(text("SELECT name FROM states WHERE id = ?", {ok}), "OK");
        EXPECT_EQ(notes.count(), k.notice ? 1 : 0);
        if (k.notice) {
            EXPECT_EQ(notes[0][0].toString(), "You cannot edit states of a GenAI dataset");
        }
        emit edit->focusLost();
    }
    EXPECT_TRUE(stateRenames.empty());
}

TEST_F(RoiGroupTextEditorTest, NameUnderTheOpenLineEditIsNotPainted)
{
    const QModelIndex okRow = model.index(0, 0, model.index(0, 0));
    const QSize size(225, 30);
    // Painting the cell before an edit opens is the baseline: near-white pixels are the sign that
    // the name was drawn. Without it, the zero expected further down could also come from a cell
    // that never paints its text.
    const QImage shown = paintCell(*editor, okRow, size);
    EXPECT_GT(pixelsNear(shown, Qt::white), 0);

    oxel_gui::wxLineEdit* edit = open(okRow);
    ASSERT_NE(edit, nullptr);
    // Emitted by hand, so the check does not depend on the window really having the focus.
    emit edit->focusGained();
    EXPECT_EQ(pixelsNear(paintCell(*editor, okRow, size), Qt::white), 0);
    // Another row still shows its name.
    EXPECT_GT(pixelsNear(paintCell(*editor, model.index(1, 0, model.index(0, 0)), size), Qt::white), 0);

    // Once the edit is left, the delegate must draw the name again, or the row would stay blank.
    emit edit->focusLost();
    EXPECT_GT(pixelsNear(paintCell(*editor, okRow, size), Qt::white), 0);
}
