/*
 * Checks that refreshing source links copies changes of fetched items into the links stored on
 * to-dos, and leaves the rest of the store alone. Each test seeds to-dos with link JSON, runs a
 * refresh for one provider and account, then compares stored fields, journal length, the returned
 * inverse and the log. Because seeding writes to the same store, baselines are taken after it and
 * before the refresh.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldJsonContext.h"
#include "Quillmere.Tasks.Sync.Client/LocalActions.h"
#include "Quillmere.Tasks.Sync.Client/SourceLinks.h"

#include "tests/Quillmere.Tasks.Sync.Client/SourceTestSupport.h"

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::ArgumentException;
using Quillmere::Foundation::LogLevel;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Tasks::Sources::Abstractions::SourceItem;
using Quillmere::Testing::SourceItemOf;

namespace {

const QString P = u"todo-stub"_qs;
const QString A = u"acct-1"_qs;

// The parse result is dereferenced without a check, so the text must be a well-formed instant.
OffsetInstant At(const QString& text)
{
    return *OffsetInstant::Parse(text);
}

class SourceLinkRefreshTest : public Quillmere::Testing::SourceStoreTest {
protected:
    // A to-do whose link is the given JSON text.
    void Seed(const QString& id, const QString& linkJson, bool deleted = false)
    {
        // The link text is stored as given, not serialised here, which lets tests plant malformed
        // links.
        QList<LocalField> fields{{u"todo"_qs, id, u"title"_qs, FieldJson::Of(u"Mine "_qs + id)},
                                 {u"todo"_qs, id, u"source_link"_qs, linkJson}};
        if (deleted)
            fields.append({u"todo"_qs, id, u"deleted"_qs, FieldJson::Of(true)});
        LocalActions::WriteLocalAction(store.get(), &clock, fields, {});
    }
    // The link of an item as accepted, then changed by the test.
    static SourceLink LinkOf(const SourceItem& item, const QString& provider = P, const QString& account = A)
    {
        return SourceLinks::From(provider, account, item);
    }
    // Parses the stored field; use it for links expected to be well formed. Malformed ones are
    // compared as raw text.
    std::optional<SourceLink> Link(const QString& id)
    {
        return FieldJsonContext::Deserialize<std::optional<SourceLink>>(
            store->FieldValue(u"todo"_qs, id, u"source_link"_qs));
    }
    LocalActionResult Refresh(const QList<SourceItem>& items)
    {
        return SourceLinkRefresh::RefreshSourceLinks(store.get(), &clock, P, A, items, logger);
    }

    // Takes the device id from the store, which the base fixture has already built when this
    // member is initialised.
    DeviceClock clock{store->DeviceId(), time};
    std::shared_ptr<Quillmere::Testing::CapturingLogger> logger =
        std::make_shared<Quillmere::Testing::CapturingLogger>();
};

TEST_F(SourceLinkRefreshTest, LinksFollowTheirItemsAndNothingElse)
{
    const SourceItem original = SourceItemOf(u"l"_qs, u"1"_qs, u"Old"_qs);
    SourceItem renamed = original;
    renamed.Title = u"New"_qs;
    renamed.ChangedAt = At(u"2024-05-02T08:00:00+00:00"_qs);
    SourceItem progressed = SourceItemOf(u"l"_qs, u"2"_qs, u"Old"_qs);
    // Status name and category move together with a newer change time, so the refresh should carry
    // all three into the link.
    SourceItem progressedNow = progressed;
    progressedNow.StatusName = u"Doing"_qs;
    progressedNow.Category = u"in_progress"_qs;
    progressedNow.ChangedAt = At(u"2024-05-02T09:00:00+00:00"_qs);
    // The title differs but the change time is set back to April, so the stored link is expected
    // to win.
    SourceItem older = SourceItemOf(u"l"_qs, u"3"_qs, u"Older title"_qs);
    older.ChangedAt = At(u"2024-04-01T00:00:00+00:00"_qs);
    SourceItem same = SourceItemOf(u"l"_qs, u"4"_qs);

    Seed(u"t-title"_qs, FieldJson::Of(LinkOf(original)));
    Seed(u"t-status"_qs, FieldJson::Of(LinkOf(progressed)));
    Seed(u"t-older"_qs, FieldJson::Of(LinkOf(SourceItemOf(u"l"_qs, u"3"_qs))));
    Seed(u"t-same"_qs, FieldJson::Of(LinkOf(same)));
    // The next cases each break one condition for a match: another provider, another account, a
    // deleted to-do, a link without an area, then three values that hold no usable link.
    Seed(u"t-provider"_qs, FieldJson::Of(LinkOf(original, u"todo"_qs)));
    Seed(u"t-account"_qs, FieldJson::Of(LinkOf(original, P, u"acct-2"_qs)));
    Seed(u"t-deleted"_qs, FieldJson::Of(LinkOf(original)), true);
    SourceLink noArea = LinkOf(original);
    noArea.AreaId.reset();
    Seed(u"t-noarea"_qs, FieldJson::Of(noArea));
    Seed(u"t-bad"_qs, u"\"not a link\""_qs);
    Seed(u"t-badtime"_qs, u"{\"source\":\"todo-stub\",\"changed_at\":\"yesterday\"}"_qs);
    Seed(u"t-null"_qs, u"null"_qs);
    // Taken after seeding, so the difference below counts what the refresh wrote.
    const std::int64_t journal = store->JournalLength();
    // Compares the raw field text, which also works for the values that cannot be parsed as links.
    const auto before = [&](const QString& id) { return store->FieldValue(u"todo"_qs, id, u"source_link"_qs); };
    QHash<QString, QString> untouched;
    for (const QString& id : {u"t-older"_qs, u"t-same"_qs, u"t-provider"_qs, u"t-account"_qs, u"t-deleted"_qs,
                              u"t-noarea"_qs, u"t-bad"_qs, u"t-badtime"_qs, u"t-null"_qs})
        untouched.insert(id, before(id));

    // Item m/9 belongs to no to-do and must simply be passed over.
    const LocalActionResult result = Refresh({renamed, progressedNow, older, same, SourceItemOf(u"m"_qs, u"9"_qs)});

    // Of eleven seeded to-dos, just t-title and t-status change: one journal entry and one inverse
    // field for each.
    EXPECT_EQ(store->JournalLength(), journal + 2);
    EXPECT_EQ(result.Inverse.size(), 2);
    SourceLink expectedTitle = LinkOf(original);
    expectedTitle.Title = u"New"_qs; // the change time stays: status and category did not change
    EXPECT_EQ(Link(u"t-title"_qs), expectedTitle);
    SourceLink expectedStatus = LinkOf(progressed);
    expectedStatus.StatusName = u"Doing"_qs;
    expectedStatus.Category = u"in_progress"_qs;
    expectedStatus.ChangedAt = progressedNow.ChangedAt;
    EXPECT_EQ(Link(u"t-status"_qs), expectedStatus);
    for (auto it = untouched.cbegin(); it != untouched.cend(); ++it)
        EXPECT_EQ(before(it.key()), it.value()) << it.key().toStdString();
    // The user's own fields stay.
    EXPECT_EQ(store->FieldValue(u"todo"_qs, u"t-title"_qs, u"title"_qs), FieldJson::Of(u"Mine t-title"_qs));

    // Only the two malformed links are reported. A null link is an ordinary absence, and links
    // that merely fail to match are skipped silently.
    ASSERT_EQ(logger->events.size(), 2);
    for (const auto& event : logger->events) {
        EXPECT_EQ(event.EventId, 409);
        EXPECT_EQ(event.Level, LogLevel::Warning);
    }
    EXPECT_EQ(logger->Lines(), (QStringList{u"LinkSkipped todo-stub t-bad"_qs, u"LinkSkipped todo-stub t-badtime"_qs}));
}

TEST_F(SourceLinkRefreshTest, NothingChangedWritesNothing)
{
    const SourceItem item = SourceItemOf(u"l"_qs, u"1"_qs);
    Seed(u"t1"_qs, FieldJson::Of(LinkOf(item)));
    SourceItem later = item;
    later.ChangedAt = At(u"2024-06-01T00:00:00+00:00"_qs); // newer, but nothing the link keeps changed
    later.Description = u"Edited"_qs;
    const std::int64_t journal = store->JournalLength();
    // Clears the notifications raised by seeding, so the count covers the two refreshes.
    changes = 0;
    // With nothing to write, the result equals an empty one, and neither the journal nor the
    // change count moves.
    EXPECT_EQ(Refresh({later}), LocalActionResult{});
    EXPECT_EQ(Refresh({}), LocalActionResult{});
    EXPECT_EQ(store->JournalLength(), journal);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(Link(u"t1"_qs), LinkOf(item));
}

TEST_F(SourceLinkRefreshTest, ArgumentsNameTheParameter)
{
    EXPECT_THROW(SourceLinkRefresh::RefreshSourceLinks(nullptr, &clock, P, A, {}), ArgumentException);
    EXPECT_THROW(SourceLinkRefresh::RefreshSourceLinks(store.get(), nullptr, P, A, {}), ArgumentException);
    // A plain try block is used because the parameter name has to be read from the exception;
    // ADD_FAILURE covers the case where nothing is thrown.
    try {
        SourceLinkRefresh::RefreshSourceLinks(store.get(), &clock, P, u""_qs, {});
        ADD_FAILURE() << "no error";
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.ParamName(), u"account"_qs);
    }
}

} // namespace
