/*
 * Checks how a key press in a checklist line, a committed draft or a paste turns into field
 * changes, and for the first two also into the rows, caret, text and focused item that follow.
 * Most tests start from the three ranked rows of Abc, run a command, and compare its result with
 * changes built by Rename, Created and Deleted, which pair the new values with the inverse that
 * undoes them. New ids come from a counting source, so n1 and n2 are predictable and a test can
 * show that none was drawn. Expected ranks are computed with Rank::Between over the same
 * neighbours the command should use, so the tests pin the neighbours and not the text of a rank.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistPasteCommands.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ChecklistSplitCommands.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldJsonContext.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include "tests/Quillmere.Tasks.Sync.Client/CommandsTestSupport.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Client::Commands;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::ArgumentNullException;
using Quillmere::Foundation::ArgumentOutOfRangeException;
using Quillmere::Tasks::Core::ClipboardChecklistItem;
using Quillmere::Tasks::Sync::Core::Rank;

namespace {

// Goes both to the commands and to the Rank::Between calls that predict their output. The two must
// agree, or the predicted ranks need not match. The starting rows use '1' instead.
const QChar Digit = u'7';
// A null bound means an open end. Each rank is built on the one before, so the order of these
// definitions matters: R1 must be initialised before R2, and R2 before R3.
const QString R1 = Rank::Between(QString(), QString(), u'1');
const QString R2 = Rank::Between(R1, QString(), u'1');
const QString R3 = Rank::Between(R2, QString(), u'1');

// The rank is optional so that tests can also build rows that have none. Each row belongs to t1,
// which is also the owner that Created writes into its placement.
ChecklistRow Row(const QString& id, const std::optional<QString>& rank, const QString& title, bool checked = false)
{
    return ChecklistRow{id, u"t1"_qs, rank, title, checked};
}

// The title lengths matter to the tests: "first" has 5 code units, "hello world" 11 and "last" 4,
// and the selection offsets and expected carets are worked out from them.
QList<ChecklistRow> Abc()
{
    return {Row(u"a"_qs, R1, u"first"_qs), Row(u"b"_qs, R2, u"hello world"_qs), Row(u"c"_qs, R3, u"last"_qs)};
}

// An id source that hands out n1, n2, ... and counts its calls.
struct Ids {
    int calls = 0;
    // The returned function keeps a pointer to this object, so the Ids must outlive each use of
    // it. The counter is raised before it is read, so the first id is n1 and calls equals the
    // number of ids drawn.
    std::function<QString()> Source()
    {
        return [this] { return u"n"_qs + QString::number(++calls); };
    }
};

// Returns the same id on every call, which lets a test force a clash with an existing row, a
// repeated id, or a null or empty one.
std::function<QString()> Fixed(const QString& id)
{
    return [id] { return id; };
}

// The inverse takes the title as stored before the key press, which can differ from the text that
// was typed.
FieldChange Rename(const QString& id, const QString& title, const QString& old)
{
    return FieldChange{id, {{u"title"_qs, FieldJson::Of(title)}}, {{u"title"_qs, FieldJson::Of(old)}}};
}

// Deleting a row is a write to its deleted field, so undoing it needs no more than writing false
// again.
FieldChange Deleted(const QString& id)
{
    return FieldChange{id, {{u"deleted"_qs, u"true"_qs}}, {{u"deleted"_qs, u"false"_qs}}};
}

// A creation is undone by marking the row deleted, not by clearing its fields. Field lists are
// compared in order, so title, placement and checked have to stay in this sequence to match what
// the commands write.
FieldChange Created(const QString& id, const QString& rank, const QString& title, bool checked = false)
{
    return FieldChange{id,
                       {{u"title"_qs, FieldJson::Of(title)},
                        {u"placement"_qs, FieldJson::Of(ChecklistPlacement{u"t1"_qs, rank})},
                        {u"checked"_qs, FieldJson::Of(checked)}},
                       {{u"deleted"_qs, u"true"_qs}}};
}

ChecklistSplitResult Press(const QList<ChecklistRow>& rows, const QString& item, const QString& text, qsizetype start,
                           qsizetype length, ChecklistSplitKey key, bool drafts = false)
{
    // A fresh counter for each press makes n1 the first new row in each result. It lives only
    // until the return, which is enough because the id source is needed just while Create runs.
    Ids ids;
    return ChecklistSplitCommands::Create(rows, item, text, start, length, key, Digit, ids.Source(), drafts);
}

// The rows sort by rank then id exactly in the order given, with every rank present and distinct.
void ExpectStrictlyRanked(const QList<ChecklistRow>& rows)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // A failed ASSERT leaves this helper only, not the calling test. It stands before the
        // dereference below, and the previous pass has already checked the rank of row i - 1.
        ASSERT_TRUE(rows[i].Rank.has_value()) << i;
        if (i > 0) {
            EXPECT_LT(QString::compare(*rows[i - 1].Rank, *rows[i].Rank, Qt::CaseSensitive), 0) << i;
        }
    }
}

QStringList IdsOf(const QList<ChecklistRow>& rows)
{
    QStringList ids;
    for (const auto& row : rows)
        ids.append(row.Id);
    return ids;
}

} // namespace

TEST(CommandsChecklistSplitTest, EnterInTheMiddleSplitsTheLineBelow)
{
    // Caret 5 splits "hello world" into "hello" and " world", and the space stays with the second
    // part because nothing is trimmed. Drafts are on, yet a row is created at once, since there is
    // text after the caret.
    const auto result = Press(Abc(), u"b"_qs, u"hello world"_qs, 5, 0, ChecklistSplitKey::Enter, true);
    const QString rank = Rank::Between(R2, R3, Digit);

    // The shortened old line comes first and the new row second. Comparing the lists makes that
    // order part of the check.
    const QList<FieldChange> changes = {Rename(u"b"_qs, u"hello"_qs, u"hello world"_qs),
                                        Created(u"n1"_qs, rank, u" world"_qs)};
    EXPECT_EQ(result.Changes, changes);
    EXPECT_EQ(result.ItemId, u"n1"_qs);
    EXPECT_EQ(result.Caret, 0);
    EXPECT_EQ(result.Text, u" world"_qs);
    EXPECT_EQ(result.Draft, std::nullopt);
    const QList<ChecklistRow> rows = {Row(u"a"_qs, R1, u"first"_qs), Row(u"b"_qs, R2, u"hello"_qs),
                                      Row(u"n1"_qs, rank, u" world"_qs), Row(u"c"_qs, R3, u"last"_qs)};
    EXPECT_EQ(result.Rows, rows);
}

TEST(CommandsChecklistSplitTest, EnterWithASelectionDropsTheSelectedText)
{
    // Start 2 and length 4 cover "llo ", so "he" stays in the old row and "world" moves to the new
    // one.
    const auto result = Press(Abc(), u"b"_qs, u"hello world"_qs, 2, 4, ChecklistSplitKey::Enter);
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(result.Changes.size(), 2);
    EXPECT_EQ(result.Changes[0], Rename(u"b"_qs, u"he"_qs, u"hello world"_qs));
    EXPECT_EQ(result.Changes[1].Fields[0], (FieldPair{u"title"_qs, FieldJson::Of(u"world"_qs)}));
}

TEST(CommandsChecklistSplitTest, EnterAtTheEndDraftsALineThatIsStoredOnlyWithText)
{
    const auto rows = Abc();
    // Offset 11 is the length of the text, so nothing would move to the new line. With drafts on,
    // the result has no change and no focused item, only a draft that remembers the row above it
    // and its rank.
    const auto result = Press(rows, u"b"_qs, u"hello world"_qs, 11, 0, ChecklistSplitKey::Enter, true);
    const ChecklistDraft draft{u"t1"_qs, u"b"_qs, Rank::Between(R2, R3, Digit)};
    EXPECT_EQ(result, (ChecklistSplitResult{{}, std::nullopt, 0, u""_qs, rows, draft}));

    Ids ids;
    // Committing a draft that is still empty hands the same draft back and draws no id, so it can
    // be tried again with the same counter.
    EXPECT_EQ(ChecklistSplitCommands::CommitDraft(rows, &draft, u""_qs, ids.Source()),
              (ChecklistSplitResult{{}, std::nullopt, 0, u""_qs, rows, draft}));
    EXPECT_EQ(ids.calls, 0);

    const auto committed = ChecklistSplitCommands::CommitDraft(rows, &draft, u"milk"_qs, ids.Source());
    // The drafted rank is used as it stands, because it still lies between the ranks of b and c.
    EXPECT_EQ(committed.Changes, QList<FieldChange>{Created(u"n1"_qs, draft.Rank, u"milk"_qs)});
    EXPECT_EQ(committed.ItemId, u"n1"_qs);
    // The caret goes behind the committed text, and "milk" has 4 code units.
    EXPECT_EQ(committed.Caret, 4);
    EXPECT_EQ(committed.Text, u"milk"_qs);
    EXPECT_EQ(IdsOf(committed.Rows), (QStringList{u"a"_qs, u"b"_qs, u"n1"_qs, u"c"_qs}));
    EXPECT_EQ(committed.Draft, std::nullopt);

    // Without drafts the empty line is created at once and takes the focus.
    const auto created = Press(rows, u"b"_qs, u"hello world"_qs, 11, 0, ChecklistSplitKey::Enter, false);
    EXPECT_EQ(created.Changes, QList<FieldChange>{Created(u"n1"_qs, draft.Rank, u""_qs)});
    EXPECT_EQ(created.ItemId, u"n1"_qs);
}

TEST(CommandsChecklistSplitTest, EnterAtTheStartPutsTheNewLineAboveAndKeepsTheFocus)
{
    const auto rows = Abc();
    // At offset 0 the empty line belongs above b, so the draft is anchored to a, the row before
    // it, with a rank between R1 and R2. The focus stays on b with its text untouched.
    const auto drafted = Press(rows, u"b"_qs, u"hello world"_qs, 0, 0, ChecklistSplitKey::Enter, true);
    EXPECT_TRUE(drafted.Changes.isEmpty());
    EXPECT_EQ(drafted.Draft, (ChecklistDraft{u"t1"_qs, u"a"_qs, Rank::Between(R1, R2, Digit)}));
    EXPECT_EQ(drafted.ItemId, u"b"_qs);
    EXPECT_EQ(drafted.Text, u"hello world"_qs);

    const auto top = Press(rows, u"a"_qs, u"first"_qs, 0, 0, ChecklistSplitKey::Enter, true);
    // Nothing is above the first row, so the draft has no anchor and its rank has an open lower
    // bound.
    EXPECT_EQ(top.Draft, (ChecklistDraft{u"t1"_qs, std::nullopt, Rank::Between(QString(), R1, Digit)}));

    const auto created = Press(rows, u"b"_qs, u"hello world"_qs, 0, 0, ChecklistSplitKey::Enter, false);
    EXPECT_EQ(created.Changes, QList<FieldChange>{Created(u"n1"_qs, Rank::Between(R1, R2, Digit), u""_qs)});
    // The new row is n1 but the focus stays on b, unlike Enter at the end of a line, where the
    // created row takes it.
    EXPECT_EQ(created.ItemId, u"b"_qs);
    EXPECT_EQ(IdsOf(created.Rows), (QStringList{u"a"_qs, u"n1"_qs, u"b"_qs, u"c"_qs}));
}

TEST(CommandsChecklistSplitTest, BackspaceAtTheStartJoinsOrDeletes)
{
    QList<ChecklistRow> rows = Abc();
    // Puts an empty row between a and b with a rank between theirs, so the list stays in rank
    // order. It serves both as the row above b and as an empty line to delete.
    rows.insert(1, Row(u"e"_qs, Rank::Between(R1, R2, u'1'), u""_qs));

    // First row with text: nothing.
    const auto first = Press(rows, u"a"_qs, u"first"_qs, 0, 0, ChecklistSplitKey::Backspace);
    EXPECT_TRUE(first.Changes.isEmpty());
    EXPECT_EQ(first.ItemId, u"a"_qs);
    EXPECT_EQ(first.Rows, rows);

    // A line with text joins the one above, caret at the seam.
    const auto joined = Press(rows, u"b"_qs, u"hello world"_qs, 0, 0, ChecklistSplitKey::Backspace);
    // The upper row survives and takes the joined text, then the pressed row is deleted. The seam
    // is at 0 because the title of e was empty.
    EXPECT_EQ(joined.Changes, (QList<FieldChange>{Rename(u"e"_qs, u"hello world"_qs, u""_qs), Deleted(u"b"_qs)}));
    EXPECT_EQ(joined.ItemId, u"e"_qs);
    EXPECT_EQ(joined.Caret, 0);
    EXPECT_EQ(joined.Text, u"hello world"_qs);
    EXPECT_EQ(IdsOf(joined.Rows), (QStringList{u"a"_qs, u"e"_qs, u"c"_qs}));

    // Starts from Abc without the empty row, so the line above b is a. The caret of 5 is the
    // length of "first", the point where the two texts meet.
    const auto intoFirst = Press(Abc(), u"b"_qs, u"hello world"_qs, 0, 0, ChecklistSplitKey::Backspace);
    EXPECT_EQ(intoFirst.Changes, (QList<FieldChange>{Rename(u"a"_qs, u"firsthello world"_qs, u"first"_qs), Deleted(u"b"_qs)}));
    EXPECT_EQ(intoFirst.Caret, 5);

    // An empty line is deleted and the focus goes to the end of the line above.
    const auto empty = Press(rows, u"e"_qs, u""_qs, 0, 0, ChecklistSplitKey::Backspace);
    // An empty line adds nothing to the row above, so the deletion is the only change and a gets
    // no title write.
    EXPECT_EQ(empty.Changes, QList<FieldChange>{Deleted(u"e"_qs)});
    EXPECT_EQ(empty.ItemId, u"a"_qs);
    EXPECT_EQ(empty.Caret, 5);
    EXPECT_EQ(empty.Text, u"first"_qs);

    // An empty first row is deleted and nothing is focused.
    const QList<ChecklistRow> emptyFirst = {Row(u"x"_qs, R1, u""_qs), Row(u"y"_qs, R2, u"y"_qs)};
    const auto top = Press(emptyFirst, u"x"_qs, u""_qs, 0, 0, ChecklistSplitKey::Backspace);
    EXPECT_EQ(top.Changes, QList<FieldChange>{Deleted(u"x"_qs)});
    EXPECT_EQ(top.ItemId, std::nullopt);
    EXPECT_EQ(IdsOf(top.Rows), QStringList{u"y"_qs});
}

TEST(CommandsChecklistSplitTest, DeleteAtTheEndJoinsTheNextLine)
{
    // No row follows c, so Delete at its end changes nothing and the caret stays at 4.
    const auto last = Press(Abc(), u"c"_qs, u"last"_qs, 4, 0, ChecklistSplitKey::Delete);
    EXPECT_TRUE(last.Changes.isEmpty());
    EXPECT_EQ(last.Caret, 4);

    // The typed text (not the stored title) is joined with the next row's stored title.
    const auto joined = Press(Abc(), u"a"_qs, u"first!"_qs, 6, 0, ChecklistSplitKey::Delete);
    // The inverse restores the stored "first" and not the typed "first!", so undo goes back to
    // what was last written. The caret of 6 is the length of the typed text.
    EXPECT_EQ(joined.Changes, (QList<FieldChange>{Rename(u"a"_qs, u"first!hello world"_qs, u"first"_qs), Deleted(u"b"_qs)}));
    EXPECT_EQ(joined.Caret, 6);
    EXPECT_EQ(IdsOf(joined.Rows), (QStringList{u"a"_qs, u"c"_qs}));

    // The stored title is still "first", but the typed text is empty, and the typed text decides.
    // The row is deleted without a title write, and the focus moves to the start of b.
    const auto empty = Press(Abc(), u"a"_qs, u""_qs, 0, 0, ChecklistSplitKey::Delete);
    EXPECT_EQ(empty.Changes, QList<FieldChange>{Deleted(u"a"_qs)});
    EXPECT_EQ(empty.ItemId, u"b"_qs);
    EXPECT_EQ(empty.Caret, 0);
    EXPECT_EQ(empty.Text, u"hello world"_qs);

    // Delete in the middle is the text field's own edit.
    const auto middle = Press(Abc(), u"b"_qs, u"hello there"_qs, 3, 0, ChecklistSplitKey::Delete);
    EXPECT_TRUE(middle.Changes.isEmpty());
    // The returned rows already show the typed text although no change was produced for it, so
    // Rows can be ahead of what Changes would store.
    EXPECT_EQ(middle.Rows[1].Title, u"hello there"_qs);
}

TEST(CommandsChecklistSplitTest, BackspaceOrDeleteWithASelectionRemovesIt)
{
    for (const auto key : {ChecklistSplitKey::Backspace, ChecklistSplitKey::Delete}) {
        // The selection covers "hello ". With a start of 0, Backspace without a selection would
        // join b to the row above, so this also shows that a selection is removed before any
        // joining is considered.
        const auto result = Press(Abc(), u"b"_qs, u"hello world"_qs, 0, 6, key);
        EXPECT_EQ(result.Changes, QList<FieldChange>{Rename(u"b"_qs, u"world"_qs, u"hello world"_qs)});
        EXPECT_EQ(result.Caret, 0);
        EXPECT_EQ(result.Text, u"world"_qs);
        EXPECT_EQ(result.Rows[1].Title, u"world"_qs);
    }
}

TEST(CommandsChecklistSplitTest, SelectionsAreValidated)
{
    // The a is at offset 0, the pair takes 1 and 2, and b is at 3, so the valid offsets run from 0
    // to 4 and only offset 2 falls inside the pair.
    const QString text = u"a\U0001F600b"_qs; // a, surrogate pair, b: four code units
    const struct {
        qsizetype start, length;
        const char16_t* message;
    } cases[] = {
        {-1, 0, u"Selection is outside the text"}, {5, 0, u"Selection is outside the text"},
        {0, -1, u"Selection is outside the text"}, {2, 3, u"Selection is outside the text"},
        {2, 0, u"Selection splits a UTF-16 surrogate pair"}, {1, 1, u"Selection splits a UTF-16 surrogate pair"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_THROW_MESSAGE(ChecklistSplitCommands::ValidateSelection(text, c.start, c.length),
                             ArgumentOutOfRangeException, QString::fromUtf16(c.message));
    }
    // Selecting the whole pair is allowed, and so is a caret right at the end of the text.
    EXPECT_NO_THROW(ChecklistSplitCommands::ValidateSelection(text, 1, 2));
    EXPECT_NO_THROW(ChecklistSplitCommands::ValidateSelection(text, 4, 0));
    EXPECT_THROW_MESSAGE(Press(Abc(), u"b"_qs, text, 2, 0, ChecklistSplitKey::Enter), ArgumentOutOfRangeException,
                         u"Selection splits a UTF-16 surrogate pair"_qs);
}

TEST(CommandsChecklistSplitTest, ArgumentsAndNewIdsAreChecked)
{
    const auto rows = Abc();
    // Turns a call into "parameter: message", so one comparison checks both. It catches the base
    // class to cover the null and range errors too, and returns a null string when nothing is
    // thrown, which matches none of the expected texts.
    const auto param = [](auto call) {
        try {
            call();
        } catch (const ArgumentException& e) {
            return e.ParamName() + u": "_qs + e.Message();
        }
        return QString();
    };
    const auto press = [&](const QString& item, const QString& text, ChecklistSplitKey key, std::function<QString()> ids) {
        // Captures by copy, because the call runs after press has returned, when its own
        // parameters may no longer exist.
        return [=] { ChecklistSplitCommands::Create(rows, item, text, 0, 0, key, Digit, ids, false); };
    };
    // A null text is refused, while an empty one is a normal value that other tests pass for a
    // cleared line.
    EXPECT_EQ(param(press(u"b"_qs, QString(), ChecklistSplitKey::Enter, Fixed(u"n"_qs))), u"text: Value cannot be null."_qs);
    EXPECT_EQ(param(press(u"b"_qs, u"x"_qs, ChecklistSplitKey::Enter, {})), u"newId: Value cannot be null."_qs);
    EXPECT_EQ(param(press(u"zz"_qs, u"x"_qs, ChecklistSplitKey::Enter, Fixed(u"n"_qs))), u"itemId: Unknown checklist item"_qs);
    EXPECT_EQ(param(press(u"b"_qs, u"x"_qs, static_cast<ChecklistSplitKey>(3), Fixed(u"n"_qs))),
              u"key: Specified argument was out of the range of valid values."_qs);
    // Enter at offset 0 with drafts off creates a row, so this call really draws an id. The source
    // returns c, which a row already has.
    EXPECT_EQ(param(press(u"b"_qs, u"x"_qs, ChecklistSplitKey::Enter, Fixed(u"c"_qs))),
              u"newId: New checklist id already exists"_qs);
    // The name id stands for a returned value that is null or empty. The name newId stands for a
    // missing source, or for an id that is already taken.
    EXPECT_EQ(param(press(u"b"_qs, u"x"_qs, ChecklistSplitKey::Enter, Fixed(u""_qs))),
              u"id: The value cannot be an empty string."_qs);
    EXPECT_EQ(param(press(u"b"_qs, u"x"_qs, ChecklistSplitKey::Enter, Fixed(QString()))), u"id: Value cannot be null."_qs);
    const ChecklistDraft draft{u"t1"_qs, u"b"_qs, Rank::Between(R2, R3, Digit)};
    EXPECT_EQ(param([&] { ChecklistSplitCommands::CommitDraft(rows, nullptr, u"x"_qs, Fixed(u"n"_qs)); }),
              u"draft: Value cannot be null."_qs);
    EXPECT_EQ(param([&] { ChecklistSplitCommands::CommitDraft(rows, &draft, QString(), Fixed(u"n"_qs)); }),
              u"text: Value cannot be null."_qs);
    EXPECT_EQ(param([&] { ChecklistSplitCommands::CommitDraft(rows, &draft, u"x"_qs, {}); }),
              u"newId: Value cannot be null."_qs);
    EXPECT_EQ(param([&] { ChecklistSplitCommands::CommitDraft(rows, &draft, u"x"_qs, Fixed(u"a"_qs)); }),
              u"newId: New checklist id already exists"_qs);
}

TEST(CommandsChecklistSplitTest, EnterNeverFailsOnNeighboursWithoutRoom)
{
    const QString bad = u"a1x0"_qs; // a fraction ending in 0 is not a valid key
    // The pressed row b is second in each case. In "equal" it shares its rank with c, and in "out
    // of order" it ranks above c, so no rank fits between the two until rows are moved.
    const struct {
        const char* name;
        QList<ChecklistRow> rows;
    } cases[] = {
        {"equal", {Row(u"a"_qs, R1, u"a"_qs), Row(u"b"_qs, R2, u"b"_qs), Row(u"c"_qs, R2, u"c"_qs), Row(u"d"_qs, R3, u"d"_qs)}},
        {"absent", {Row(u"a"_qs, std::nullopt, u"a"_qs), Row(u"b"_qs, std::nullopt, u"b"_qs), Row(u"c"_qs, std::nullopt, u"c"_qs)}},
        {"empty", {Row(u"a"_qs, u""_qs, u"a"_qs), Row(u"b"_qs, u""_qs, u"b"_qs), Row(u"c"_qs, R1, u"c"_qs)}},
        {"malformed", {Row(u"a"_qs, R1, u"a"_qs), Row(u"b"_qs, bad, u"b"_qs), Row(u"c"_qs, R3, u"c"_qs)}},
        {"out of order", {Row(u"a"_qs, R1, u"a"_qs), Row(u"b"_qs, R3, u"b"_qs), Row(u"c"_qs, R2, u"c"_qs)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Splitting "bx" at 1 leaves "b", which is already the stored title, and gives "x" to the
        // new row.
        const auto result = Press(c.rows, u"b"_qs, u"bx"_qs, 1, 0, ChecklistSplitKey::Enter);
        // The new line directly follows the split one, and every row sorts where it is shown.
        ASSERT_EQ(result.Rows.size(), c.rows.size() + 1);
        EXPECT_EQ(result.Rows[2].Id, u"n1"_qs);
        EXPECT_EQ(result.Rows[2].Title, u"x"_qs);
        // Rows above the new line may keep an absent or empty rank in these two cases, so the
        // check starts at index 2, the new row. QByteArray makes this compare the characters and
        // not the pointers.
        if (QByteArray(c.name) != "absent" && QByteArray(c.name) != "empty")
            ExpectStrictlyRanked(result.Rows);
        else
            ExpectStrictlyRanked(result.Rows.mid(2));
        // Every re-ranked row is written, with its old placement as the inverse.
        for (qsizetype i = 0; i < result.Rows.size(); ++i) {
            const auto old = std::find_if(c.rows.begin(), c.rows.end(),
                                          [&](const ChecklistRow& r) { return r.Id == result.Rows[i].Id; });
            // The new row has no counterpart in the input, and a row with an unchanged rank needs
            // no write, so both are skipped.
            if (old == c.rows.end() || old->Rank == result.Rows[i].Rank)
                continue;
            // A move has to be a change of its own holding just the placement. The old rank goes
            // into the inverse as it was, even if it was absent, equal to another or malformed.
            const FieldChange move{old->Id,
                                   {{u"placement"_qs, FieldJson::Of(ChecklistPlacement{u"t1"_qs, result.Rows[i].Rank})}},
                                   {{u"placement"_qs, FieldJson::Of(ChecklistPlacement{u"t1"_qs, old->Rank})}}};
            EXPECT_TRUE(result.Changes.contains(move)) << old->Id.toStdString();
        }
    }
}

TEST(CommandsChecklistSplitTest, ADraftWhoseKeyNoLongerFitsStillLandsAfterItsItem)
{
    // Drafted between a and b; meanwhile b took a key below the draft's.
    const ChecklistDraft draft{u"t1"_qs, u"a"_qs, Rank::Between(R1, R3, Digit)};
    const QList<ChecklistRow> rows = {Row(u"a"_qs, R1, u"a"_qs), Row(u"b"_qs, Rank::Between(R1, draft.Rank, u'1'), u"b"_qs)};
    Ids ids;
    const auto result = ChecklistSplitCommands::CommitDraft(rows, &draft, u"new"_qs, ids.Source());
    // Keeping the drafted rank would sort the new row after b, whose rank is now lower. The anchor
    // a decides the position and the rank is worked out again.
    EXPECT_EQ(IdsOf(result.Rows), (QStringList{u"a"_qs, u"n1"_qs, u"b"_qs}));
    ExpectStrictlyRanked(result.Rows);
    // One change means that b was not moved: there is still room between R1 and its new rank.
    EXPECT_EQ(result.Changes.size(), 1);
    // The rank is read from the result instead of being predicted. The strict ranking check above
    // has already shown that it lies between its neighbours.
    EXPECT_EQ(result.Changes[0], Created(u"n1"_qs, *result.Rows[1].Rank, u"new"_qs));
}

TEST(CommandsChecklistPasteTest, ThreeLinesIntoAnExistingItem)
{
    const auto rows = Abc();
    // The second field is the id the first line takes, the third is set when that item already
    // exists, and the fourth is the row to paste after. Here the first line overwrites b and the
    // others follow it.
    const ChecklistPasteTarget target{u"t1"_qs, u"b"_qs, u"b"_qs, std::nullopt};
    const QList<ClipboardChecklistItem> lines = {{u" one"_qs, true}, {u"two "_qs, false}, {u"three"_qs, true}};
    Ids ids;
    const auto changes = ChecklistPasteCommands::Create(&target, rows, lines, Digit, ids.Source());

    // Each rank takes the one before as its lower bound and keeps R3 as the upper one, so the
    // lines stay in order and all land above c.
    const QString r1 = Rank::Between(R2, R3, Digit);
    const QString r2 = Rank::Between(r1, R3, Digit);
    const QList<FieldChange> expected = {
        FieldChange{u"b"_qs, {{u"title"_qs, FieldJson::Of(u" one"_qs)}, {u"checked"_qs, u"true"_qs}},
                    {{u"title"_qs, FieldJson::Of(u"hello world"_qs)}, {u"checked"_qs, u"false"_qs}}},
        Created(u"n1"_qs, r1, u"two "_qs, false),
        Created(u"n2"_qs, r2, u"three"_qs, true),
    };
    EXPECT_EQ(changes, expected);
    // The expected ranks come from the same function the command uses, so equality alone would not
    // show that they are in order.
    EXPECT_LT(QString::compare(r1, r2), 0);
    EXPECT_LT(QString::compare(r2, R3), 0);
}

TEST(CommandsChecklistPasteTest, LinesGoAfterTheAnchorOrAtTheTop)
{
    const auto rows = Abc();
    const QList<ClipboardChecklistItem> lines = {{u"x"_qs, false}, {u"y"_qs, true}};
    // After the last row the upper bound is open. An anchor that is no longer in the list is
    // treated like no anchor, so the lines go above a.
    const struct {
        std::optional<QString> after;
        QString lower, upper;
    } cases[] = {
        {u"c"_qs, R3, QString()},
        {u"a"_qs, R1, R2},
        {std::nullopt, QString(), R1},
        {u"gone"_qs, QString(), R1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after.value_or(u"none"_qs).toStdString());
        const ChecklistPasteTarget target{u"t1"_qs, u"first"_qs, std::nullopt, c.after};
        Ids ids;
        const auto changes = ChecklistPasteCommands::Create(&target, rows, lines, Digit, ids.Source());
        const QString r1 = Rank::Between(c.lower, c.upper, Digit);
        // The first line takes the id the target brings along, so n1 goes to the second line.
        const QList<FieldChange> expected = {Created(u"first"_qs, r1, u"x"_qs, false),
                                             Created(u"n1"_qs, Rank::Between(r1, c.upper, Digit), u"y"_qs, true)};
        EXPECT_EQ(changes, expected);
    }
}

TEST(CommandsChecklistPasteTest, NothingIsWrittenForNoLinesOrAGoneItem)
{
    Ids ids;
    // The target says zz already exists, but no row has that id. Nothing is written, and the line
    // is not created after a instead.
    const ChecklistPasteTarget gone{u"t1"_qs, u"zz"_qs, u"zz"_qs, u"a"_qs};
    EXPECT_TRUE(ChecklistPasteCommands::Create(&gone, Abc(), {{u"x"_qs, false}}, Digit, ids.Source()).isEmpty());
    const ChecklistPasteTarget target{u"t1"_qs, u"new"_qs, std::nullopt, std::nullopt};
    EXPECT_TRUE(ChecklistPasteCommands::Create(&target, Abc(), {}, Digit, ids.Source()).isEmpty());
    // One counter serves both calls, so this shows that neither drew an id.
    EXPECT_EQ(ids.calls, 0);
}

TEST(CommandsChecklistPasteTest, NewIdsAreCheckedLikeASplit)
{
    const QList<ClipboardChecklistItem> lines = {{u"x"_qs, false}, {u"y"_qs, false}};
    // The clash is the target's own id: a is meant for a new item but a row has it. The id from
    // the source would be free.
    const ChecklistPasteTarget taken{u"t1"_qs, u"a"_qs, std::nullopt, u"c"_qs};
    EXPECT_THROW_MESSAGE(ChecklistPasteCommands::Create(&taken, Abc(), lines, Digit, Fixed(u"n"_qs)), ArgumentException,
                         u"New checklist id already exists"_qs);
    // Here n is free, so the first line passes and the clash comes from the b that the source
    // returns for the second.
    const ChecklistPasteTarget target{u"t1"_qs, u"n"_qs, std::nullopt, u"c"_qs};
    EXPECT_THROW_MESSAGE(ChecklistPasteCommands::Create(&target, Abc(), lines, Digit, Fixed(u"b"_qs)), ArgumentException,
                         u"New checklist id already exists"_qs);
    // The source repeating the first id is caught too.
    EXPECT_THROW_MESSAGE(ChecklistPasteCommands::Create(&target, Abc(), lines, Digit, Fixed(u"n"_qs)), ArgumentException,
                         u"New checklist id already exists"_qs);
    EXPECT_THROW_MESSAGE(ChecklistPasteCommands::Create(nullptr, Abc(), lines, Digit, Fixed(u"n"_qs)),
                         ArgumentNullException, u"Value cannot be null."_qs);
}

TEST(CommandsChecklistPasteTest, PasteNeverFailsOnEqualNeighbours)
{
    // With all three ranks equal, nothing fits between a and b, so b and c have to be moved to
    // make room.
    const QList<ChecklistRow> rows = {Row(u"a"_qs, R1, u"a"_qs), Row(u"b"_qs, R1, u"b"_qs), Row(u"c"_qs, R1, u"c"_qs)};
    const ChecklistPasteTarget target{u"t1"_qs, u"p"_qs, std::nullopt, u"a"_qs};
    Ids ids;
    const auto changes = ChecklistPasteCommands::Create(&target, rows, {{u"x"_qs, false}, {u"y"_qs, false}}, Digit,
                                                        ids.Source());
    // Two creations right after a, then b and c moved below them.
    ASSERT_EQ(changes.size(), 4);
    // A change without a placement yields a null string, which sorts below every real rank and so
    // fails the comparison below.
    const auto rankOf = [](const FieldChange& change) {
        for (const auto& [field, json] : change.Fields) {
            if (field == u"placement")
                return FieldJsonContext::Deserialize<std::optional<ChecklistPlacement>>(json)->Rank.value_or(QString());
        }
        return QString();
    };
    EXPECT_EQ(changes[0].EntityId, u"p"_qs);
    EXPECT_EQ(changes[1].EntityId, u"n1"_qs);
    EXPECT_EQ(changes[2].EntityId, u"b"_qs);
    EXPECT_EQ(changes[3].EntityId, u"c"_qs);
    // Row a is not among the changes and keeps R1, so the chain starts there. Each change must
    // then rank above the one before it.
    QString previous = R1;
    for (const auto& change : changes) {
        EXPECT_GT(QString::compare(rankOf(change), previous), 0) << change.EntityId.toStdString();
        previous = rankOf(change);
    }
    // Undo gives b back the rank it shared with a, even though the rows are then equal again.
    EXPECT_EQ(changes[2].Inverse, (QList<FieldPair>{{u"placement"_qs, FieldJson::Of(ChecklistPlacement{u"t1"_qs, R1})}}));
}
