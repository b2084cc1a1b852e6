/*
 * Exercises how operations are identified and how Compaction::Partition splits a list of them into
 * winners and losers. Operations are grouped by entity id and field, and within a group the
 * greatest stamp, compared as fixed-width text, decides the winner. Both result lists keep the
 * order of the input, so the expectations compare whole lists, not sets. Missing stamps and equal
 * stamps are covered apart, because there the position in the input decides.
 */
#include "Quillmere.Tasks.Sync.Core/Compaction.h"
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"

#include "tests/common/TestSupport.h"

using namespace Quillmere::Tasks::Sync::Core;

namespace {

// An operation with a canonical id; stamp parts (ms, counter) and device make the stamp.
Operation Op(const char* type, const char* id, const char* field, std::int64_t ms, int counter = 0,
             const char* device = "d", const char* value = "1")
{
    // The id is joined from the same stamp and field that are stored, so the operation starts out
    // canonical. A test that changes a member afterwards must reset OpId itself if it needs that
    // to stay true.
    const QString hlc = HlcStamp::Format(ms, counter, QString::fromLatin1(device));
    return Operation{hlc + u':' + QString::fromLatin1(field), QString::fromLatin1(device), hlc,
                     QString::fromLatin1(type),                 QString::fromLatin1(id),     QString::fromLatin1(field),
                     QString::fromLatin1(value)};
}

TEST(OperationTest, CanonicalIdAndKey)
{
    const Operation op = Op("todo", "t1", "title", 5);
    EXPECT_TRUE(op.HasCanonicalOpId());

    Operation otherField = op;
    // Only the id changes here: it ends in ":notes" while Field still holds "title". The next copy
    // keeps the field but carries a stamp for millisecond 6 instead of 5, so each half of the id
    // is checked on its own.
    otherField.OpId = op.Hlc + QStringLiteral(":notes");
    Operation otherStamp = op;
    otherStamp.OpId = HlcStamp::Format(6, 0, QStringLiteral("d")) + QStringLiteral(":title");
    Operation absent = op;
    absent.OpId = QString();
    for (const Operation& o : {otherField, otherStamp, absent})
        EXPECT_FALSE(o.HasCanonicalOpId()) << o.ToString().toStdString();

    // Absent stamp and field join as empty text.
    Operation bare{QStringLiteral(":"), QStringLiteral("d"), QString(), QStringLiteral("todo"), QStringLiteral("t"),
                   QString(), QStringLiteral("1")};
    EXPECT_TRUE(bare.HasCanonicalOpId());

    // The key leaves out everything but entity id and field.
    Operation different{QStringLiteral("x"), QStringLiteral("e"), QStringLiteral("h"), QStringLiteral("project"),
                        op.EntityId,         op.Field,            QStringLiteral("2")};
    EXPECT_EQ(different.Key(), op.Key());
    EXPECT_FALSE(different == op);
    // QString's own == treats a null and an empty string as equal, so FieldKey has to tell them
    // apart itself. The extra parentheses keep the commas inside the braces from splitting the
    // macro argument.
    EXPECT_FALSE((FieldKey{QStringLiteral("t1"), QString()} == FieldKey{QStringLiteral("t1"), QStringLiteral("")}));
}

TEST(OperationTest, TextForm)
{
    const Operation op{QStringLiteral("x"),  QStringLiteral("d"),     QStringLiteral("h"), QStringLiteral("todo"),
                       QStringLiteral("t1"), QStringLiteral("title"), QStringLiteral("\"A\"")};
    // The value is printed raw, with its own quotes and no escaping. The canonical flag is False
    // because the id is "x", where stamp and field would give "h:title".
    EXPECT_EQ(op.ToString(),
              QStringLiteral("Operation { OpId = x, Device = d, Hlc = h, EntityType = todo, EntityId = t1, "
                             "Field = title, Value = \"A\", HasCanonicalOpId = False, "
                             "Key = FieldKey { EntityId = t1, Field = title } }"));
}

TEST(CompactionTest, EmptyInput)
{
    const auto result = Compaction::Partition(QList<Operation>{});
    EXPECT_TRUE(result.Winners.isEmpty());
    EXPECT_TRUE(result.Losers.isEmpty());
}

TEST(CompactionTest, GreatestStampPerKeyWinsAndListsKeepInputOrder)
{
    const QList<Operation> input = {
        Op("todo", "t1", "title", 10),              // 0 loser: 2 is later
        Op("todo", "t1", "notes", 10),              // 1 winner
        Op("project", "t1", "title", 20),           // 2 winner: entity type is not part of the key
        Op("todo", "t2", "title", 5, 0, "b"),       // 3 winner (ties with 4, first wins)
        Op("todo", "t2", "title", 5, 0, "b", "2"),  // 4 loser
        Op("todo", "t1", "title", 15),              // 5 loser: smaller than 2 although later
        Op("todo", "t3", "rank", 7, 1, "a"),        // 6 loser: 7 has the greater device id
        Op("todo", "t3", "rank", 7, 1, "b"),        // 7 winner
        Op("todo", "t3", "rank", 7, 0, "z"),        // 8 loser: smaller counter
    };
    const auto result = Compaction::Partition(input);
    // For t1/title the stamp 10 at index 0 is displaced by 20 at index 2, and 15 at index 5 then
    // fails against 20. For t3/rank, index 8 has device "z" but counter 0, and the counter is
    // compared before the device.
    EXPECT_EQ(result.Winners, (QList<Operation>{input[1], input[2], input[3], input[7]}));
    // Index 0 loses only once index 2 has been seen, yet it must still come first among the
    // losers.
    EXPECT_EQ(result.Losers, (QList<Operation>{input[0], input[4], input[5], input[6], input[8]}));
}

TEST(CompactionTest, OrderOfInputChangesListsButNotWinners)
{
    QList<Operation> input;
    // 7919 leaves 14 when divided by 31, and 31 is prime, so the 30 millisecond values all differ
    // (i = 1 gives 114, i = 2 gives 128, i = 3 gives 111). Without ties, reversing the input
    // cannot change which operation wins.
    for (int i = 0; i < 30; ++i)
        input.append(Op("todo", i % 3 == 0 ? "a" : "b", i % 2 ? "title" : "notes", 100 + (i * 7919) % 31, i));
    const auto forward = Compaction::Partition(input);
    QList<Operation> reversed(input.rbegin(), input.rend());
    const auto backward = Compaction::Partition(reversed);
    // Two entity ids times two fields make four keys, and each key has one winner.
    EXPECT_EQ(forward.Winners.size(), 4);
    EXPECT_EQ(forward.Winners.size() + forward.Losers.size(), input.size());
    EXPECT_EQ(QList<Operation>(backward.Winners.rbegin(), backward.Winners.rend()), forward.Winners);
    EXPECT_EQ(QList<Operation>(backward.Losers.rbegin(), backward.Losers.rend()), forward.Losers);
}

TEST(CompactionTest, AbsentStampsNeverWin)
{
    Operation noStamp = Op("todo", "t", "title", 1);
    // OpId keeps the old stamp; only Hlc is cleared, to a null string.
    noStamp.Hlc = QString();
    Operation alsoNoStamp = noStamp;
    alsoNoStamp.Value = QStringLiteral("2");
    const Operation stamped = Op("todo", "t", "title", 0);

    // A recorded winner without a stamp is replaced by any later operation of its key.
    auto r = Compaction::Partition(QList<Operation>{noStamp, stamped});
    EXPECT_EQ(r.Winners, QList<Operation>{stamped});
    r = Compaction::Partition(QList<Operation>{noStamp, alsoNoStamp});
    // With no stamp on either side the later operation wins, the reverse of equal present stamps,
    // where the first one stays.
    EXPECT_EQ(r.Winners, QList<Operation>{alsoNoStamp});
    // An absent stamp is never greater than a present one.
    r = Compaction::Partition(QList<Operation>{stamped, noStamp});
    EXPECT_EQ(r.Winners, QList<Operation>{stamped});
    EXPECT_EQ(r.Losers, QList<Operation>{noStamp});
}

} // namespace
