#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Sources/SourceRowCommands.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/SourceAcceptances.h"
#include "Quillmere.Tasks.Sync.Client/SourceCache.h"
#include "Quillmere.Tasks.Sync.Client/SourceDeclines.h"
#include "Quillmere.Tasks.Sync.Client/SourceInbox.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Lists/RowCommandsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Tasks::Sources::Abstractions::SourceItem;
using Quillmere::Tasks::Sync::Client::History::UndoLog;
using Quillmere::Testing::ArgumentErrorOf;

namespace {

const QString Provider = u"todo"_qs;
const QString Account = u"acct"_qs;

SourceItem Item(const QString& id, const QString& title)
{
    SourceItem item;
    item.AreaId = u"work"_qs;
    item.Id = id;
    item.Title = title;
    item.Url = QUrl(u"https://tasks.example/"_qs + id);
    item.Status = u"open"_qs;
    return item;
}

class SourceRowCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rows.Start();
        // The third item has a null title, which makes it the one that takes the fallback title
        // when accepted.
        items = {Item(u"1"_qs, u"Call Ann"_qs), Item(u"2"_qs, u"Pay rent"_qs), Item(u"3"_qs, QString())};
        // Awaiting the write puts the items in the cache before a test body can post a command
        // against them.
        Quillmere::Foundation::Async::Await(rows.writer->Run<bool>([this](LocalStore& store) {
            SourceCache::ReplaceSourceItems(&store, Provider, Account, items);
            return true;
        }));
        // The commands record into the same undo log that Undo and Redo pop from.
        commands = std::make_unique<SourceRowCommands>(rows.undo);
    }

    // Returns ids in the order the inbox gives them. The tests compare whole lists, so a change of
    // order fails them as well as a missing id.
    QStringList Waiting()
    {
        rows.Flush();
        QStringList ids;
        for (const SourceItem& item : SourceInbox::ReadSourceInboxItems(rows.store.get(), Provider, Account))
            ids.append(item.Id);
        return ids;
    }
    // Skips ids whose row is absent or marked deleted, so an undone accept gives an empty list. A
    // live row without a title still adds an empty string, which keeps the count right.
    QStringList LiveTodos(const QStringList& ids)
    {
        rows.Flush();
        QStringList live;
        for (const QString& id : ids)
            if (const auto row = rows.store->TodoById(id); row && !row->Deleted)
                live.append(row->Title.value_or(QString()));
        return live;
    }
    // Naming the other stack is what lets a later Redo find the entry. Neither helper flushes; the
    // reads that follow do.
    void Undo() { rows.undo->Replay(rows.undo->Pop(), UndoLog::Stack::Redo); }
    void Redo() { rows.undo->Replay(rows.undo->PopRedo(), UndoLog::Stack::Undo); }
    // The callback writes to locals of this method, so the flush must come before the return. The
    // mutex and the atomic flag allow for the callback running on another thread, and the check on
    // the flag fails if it has not run once the flush is over.
    QStringList Accept(const QList<SourceItem>& chosen)
    {
        std::mutex mutex;
        QStringList ids;
        std::atomic<bool> called{false};
        commands->Accept(Provider, Account, &chosen, u"Untitled"_qs, [&](const QStringList& accepted) {
            std::lock_guard lock(mutex);
            ids = accepted;
            called = true;
        });
        rows.Flush();
        EXPECT_TRUE(called);
        std::lock_guard lock(mutex);
        return ids;
    }

    // Members are destroyed in reverse order, so the commands go before the row store whose undo
    // log they were given.
    Quillmere::Testing::RowStore rows;
    QList<SourceItem> items;
    std::unique_ptr<SourceRowCommands> commands;
};

TEST_F(SourceRowCommandsTest, AcceptUndoAndRedoKeepTheSameTodos)
{
    // Accepting items 1 and 3 leaves only item 2 waiting, and the two together make one undo
    // entry.
    const QStringList ids = Accept({items[0], items[2]});
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(LiveTodos(ids), (QStringList{u"Call Ann"_qs, u"Untitled"_qs}));
    EXPECT_EQ(Waiting(), QStringList{u"2"_qs});
    ASSERT_EQ(rows.undo->UndoStack().size(), 1);
    const auto& entry = rows.undo->UndoStack().last();
    EXPECT_TRUE(entry->Select.isEmpty());
    EXPECT_FALSE(entry->IsLocalAction);

    Undo();
    EXPECT_TRUE(LiveTodos(ids).isEmpty());
    EXPECT_EQ(Waiting(), (QStringList{u"1"_qs, u"2"_qs, u"3"_qs}));
    Redo();
    EXPECT_EQ(LiveTodos(ids), (QStringList{u"Call Ann"_qs, u"Untitled"_qs}));
    EXPECT_EQ(Waiting(), QStringList{u"2"_qs});
    // A second undo works only if the redo put the entry back on the undo stack.
    Undo();
    EXPECT_TRUE(LiveTodos(ids).isEmpty());
    EXPECT_EQ(rows.Failures(), 0u);
}

// The steps share one fixture and run in order, each starting from the state the last one left, so
// a step cannot be moved or removed alone.
TEST_F(SourceRowCommandsTest, CommandSequences)
{
    // Each row: what happens, then the waiting ids, the declined count and the undo entries.
    const struct {
        const char* name;
        std::function<void()> act;
        QStringList waiting;
        int declined;
        int entries;
    } steps[] = {
        {"decline one item twice in one call records one step",
         [&] {
             const QList<SourceItem> twice{items[1], items[1]};
             commands->Decline(Provider, Account, &twice);
         },
         {u"1"_qs, u"3"_qs},
         1,
         1},
        {"its entry holds one step",
         [&] {
             // The item was passed twice, yet the entry must hold a single inverse step.
             rows.Flush();
             EXPECT_EQ(rows.undo->UndoStack().last()->LocalInverse.size(), 1);
         },
         {u"1"_qs, u"3"_qs},
         1,
         1},
        {"declining the declined item again",
         [&] {
             // A repeated decline still adds an entry, from 1 to 2, while the declined count stays
             // at 1. Undoing it must not bring item 2 back, since the earlier decline still
             // stands; only the undo after that does.
             const QList<SourceItem> again{items[1]};
             commands->Decline(Provider, Account, &again);
         },
         {u"1"_qs, u"3"_qs},
         1,
         2},
        {"undo of that decline keeps it declined", [&] { Undo(); }, {u"1"_qs, u"3"_qs}, 1, 1},
        {"undo of the first decline brings it back", [&] { Undo(); }, {u"1"_qs, u"2"_qs, u"3"_qs}, 0, 0},
        {"redo declines it again", [&] { Redo(); }, {u"1"_qs, u"3"_qs}, 1, 1},
        {"an empty list posts nothing",
         [&] {
             // An empty list is valid input and leaves the entry count at 1, whereas a null list
             // is an argument error.
             const QList<SourceItem> none;
             commands->Decline(Provider, Account, &none);
             commands->Accept(Provider, Account, &none, u"Untitled"_qs);
         },
         {u"1"_qs, u"3"_qs},
         1,
         1},
        {"accepting a declined item creates nothing",
         [&] {
             // The accept adds an entry although the item stays declined, so its undo has to leave
             // the decline in place.
             const QList<SourceItem> declined{items[1]};
             commands->Accept(Provider, Account, &declined, u"Untitled"_qs);
         },
         {u"1"_qs, u"3"_qs},
         1,
         2},
        {"and its undo changes nothing", [&] { Undo(); }, {u"1"_qs, u"3"_qs}, 1, 1},
    };
    // Waiting has to be checked first, because its flush is what brings the declines and the undo
    // stack up to date.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(Waiting(), step.waiting);
        EXPECT_EQ(SourceDeclines::DeclinedSourceItems(rows.store.get(), Provider, Account).size(), step.declined);
        EXPECT_EQ(rows.undo->UndoStack().size(), step.entries);
    }
    EXPECT_EQ(rows.Failures(), 0u);
}

TEST_F(SourceRowCommandsTest, ArgumentsAreCheckedByName)
{
    // Each case spoils one argument and keeps the others valid, so the reported name can only come
    // from that one.
    const QList<SourceItem> some{items[0]};
    const struct {
        const char* expected;
        std::function<void()> call;
    } cases[] = {
        {"provider", [&] { commands->Accept(QString(), Account, &some, u"U"_qs); }},
        {"provider", [&] { commands->Accept(u""_qs, Account, &some, u"U"_qs); }},
        {"account", [&] { commands->Accept(Provider, u""_qs, &some, u"U"_qs); }},
        {"items", [&] { commands->Accept(Provider, Account, nullptr, u"U"_qs); }},
        {"untitled", [&] { commands->Accept(Provider, Account, &some, QString()); }},
        {"untitled", [&] { commands->Accept(Provider, Account, &some, u""_qs); }},
        {"provider", [&] { commands->Decline(QString(), Account, &some); }},
        {"account", [&] { commands->Decline(Provider, QString(), &some); }},
        {"items", [&] { commands->Decline(Provider, Account, nullptr); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArgumentErrorOf(c.call), QString::fromUtf8(c.expected));
    EXPECT_THROW(commands->Accept(QString(), Account, &some, u"U"_qs), Quillmere::Foundation::ArgumentNullException);
    // Rejected calls must leave no trace: no undo entry, and all three items still waiting.
    EXPECT_TRUE(rows.undo->UndoStack().isEmpty());
    EXPECT_EQ(Waiting(), (QStringList{u"1"_qs, u"2"_qs, u"3"_qs}));
}

} // namespace
