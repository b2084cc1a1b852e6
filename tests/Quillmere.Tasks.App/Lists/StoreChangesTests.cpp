/*
 * Checks the feed that tells a reader which fields of a store were written between two marks. The
 * tests take a mark, write through the query store's helpers, take another and compare the answer.
 * An empty list means that nothing changed, while no answer at all means that the reader can't
 * rely on the feed for that span. The last test needs no store: it classifies hand-made field
 * lists.
 */
#include "Quillmere.Tasks.App/Lists/StoreChanges.h"

#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <gtest/gtest.h>

using Quillmere::Tasks::App::StoreChanges;
using Quillmere::Testing::QueryStore;

namespace {

using Fields = QList<StoreChanges::Field>;

StoreChanges::Field TodoField(const QString& id, const QString& name)
{
    return {QStringLiteral("todo"), id, name};
}

} // namespace

TEST(StoreChangesTests, BetweenTwoMarksAreTheFieldsJournaledInOrder)
{
    QueryStore q;
    const auto changes = StoreChanges::Of(q.store);
    ASSERT_EQ(StoreChanges::Of(q.store), changes); // one feed per store
    const StoreChanges::Mark first = changes->Now();
    // The same mark twice gives an empty list, which is a real answer and not the missing one
    // expected further down.
    EXPECT_EQ(changes->Between(first, first), Fields{});

    q.Todo(QStringLiteral("a"), QStringLiteral("Buy milk"));
    q.Field(QStringLiteral("a"), QStringLiteral("notes"), QueryStore::Text(QStringLiteral("two litres")));
    const StoreChanges::Mark second = changes->Now();
    EXPECT_EQ(changes->Between(first, second),
              (Fields{TodoField(QStringLiteral("a"), QStringLiteral("title")),
                      TodoField(QStringLiteral("a"), QStringLiteral("notes"))}));

    q.Project(QStringLiteral("p"), QStringLiteral("Garden"));
    const StoreChanges::Mark third = changes->Now();
    const auto written = changes->Between(second, third);
    ASSERT_TRUE(written);
    // The one Project call journals two fields, so the span from first to third holds 2 + 2 = 4.
    // That is why a limit of 3 gets no answer below and a limit of 4, which is inclusive, gets all
    // four.
    ASSERT_EQ(written->size(), 2);
    EXPECT_EQ(written->first().EntityType, QStringLiteral("project"));
    EXPECT_TRUE(StoreChanges::TouchesAny(*written, {u"area", u"project"}));
    EXPECT_FALSE(StoreChanges::TouchesAny(*written, {u"area", u"contact"}));
    // Over the limit there is no answer: the reader reads everything again.
    EXPECT_FALSE(changes->Between(first, third, 3));
    EXPECT_EQ(changes->Between(first, third, 4)->size(), 4);
    // Marks in the wrong order tell nothing.
    EXPECT_FALSE(changes->Between(third, first));
}

TEST(StoreChangesTests, AChangeWithoutAJournalRowIsAnUnknownChange)
{
    QueryStore q;
    q.Todo(QStringLiteral("a"), QStringLiteral("Buy milk"));
    const auto changes = StoreChanges::Of(q.store);
    const StoreChanges::Mark before = changes->Now();

    // This changes the store without journaling a field. The mark must still move, or a reader
    // would take the store as unchanged, and the span across it must give no answer rather than an
    // empty list.
    q.UseMode(QStringLiteral("Daily"));
    const StoreChanges::Mark after = changes->Now();
    EXPECT_NE(after, before);
    EXPECT_FALSE(changes->Between(before, after));

    // Later marks compare among themselves again.
    q.Todo(QStringLiteral("b"), QStringLiteral("Call Anna"));
    // The unknown change lies before the starting mark, so it no longer spoils the answer.
    EXPECT_EQ(changes->Between(after, changes->Now()), Fields{TodoField(QStringLiteral("b"), QStringLiteral("title"))});
}

TEST(StoreChangesTests, OnlyTheTitleAndNotesOfToDosAndChangeJournalEntriesAreTexts)
{
    struct Case {
        Fields fields;
        bool texts;
    };
    // One field of another kind is enough to turn the answer to false, whatever stands beside it,
    // and a title counts only on a to-do, not on a project or heading. The empty list counts as
    // texts, since nothing in it says otherwise.
    const QList<Case> cases = {
        {{}, true},
        {{TodoField(QStringLiteral("a"), QStringLiteral("title"))}, true},
        {{TodoField(QStringLiteral("a"), QStringLiteral("title")), TodoField(QStringLiteral("b"), QStringLiteral("notes"))},
         true},
        {{TodoField(QStringLiteral("a"), QStringLiteral("title")), TodoField(QStringLiteral("a"), QStringLiteral("status"))},
         false},
        {{TodoField(QStringLiteral("a"), QStringLiteral("inbox"))}, false},
        {{{QStringLiteral("project"), QStringLiteral("p"), QStringLiteral("title")}}, false},
        {{{QStringLiteral("heading"), QStringLiteral("h"), QStringLiteral("title")}}, false},
        {{TodoField(QStringLiteral("a"), QStringLiteral("title")),
          {QStringLiteral("journal_entry"), QStringLiteral("j"), QStringLiteral("entry")}},
         true},
    };
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_EQ(StoreChanges::OnlyTodoTexts(cases[i].fields), cases[i].texts) << "case " << i;
}
