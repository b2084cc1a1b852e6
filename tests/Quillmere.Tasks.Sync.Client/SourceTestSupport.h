#pragma once

#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceItem.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace Quillmere::Testing {

// An open item of a source; the other members are set by the test where they matter.
inline Quillmere::Tasks::Sources::Abstractions::SourceItem SourceItemOf(const QString& areaId, const QString& id,
                                                                        const QString& title = QString())
{
    Quillmere::Tasks::Sources::Abstractions::SourceItem item;
    item.AreaId = areaId;
    item.Id = id;
    item.Title = title.isNull() ? u"Item "_qs + id : title;
    item.Url = QUrl(u"https://tasks.example/"_qs + areaId + u'/' + id);
    item.Status = u"open"_qs;
    item.ChangedAt = *Quillmere::Foundation::OffsetInstant::Parse(u"2024-05-01T10:00:00.1234567+02:00"_qs);
    return item;
}

// A store in a temporary folder with its change signals counted. No writer thread is registered,
// so the test thread writes directly.
class SourceStoreTest : public ::testing::Test {
protected:
    SourceStoreTest()
    {
        store->Changed().Subscribe([this] { ++changes; });
    }

    std::int64_t Count(const QString& sql)
    {
        return store
            ->Query<std::int64_t>(sql, [](const Quillmere::Foundation::SqliteStatement& r) { return r.Int64(0); })
            .front();
    }

    void Exec(const QString& sql)
    {
        store->WriteLocalData([&](Quillmere::Foundation::SqliteConnection& db) { db.Execute(sql); });
    }

    TempFolder folder;
    std::shared_ptr<Quillmere::Foundation::FakeTimeProvider> time = MakeFakeTime();
    std::shared_ptr<Quillmere::Tasks::Sync::Client::LocalStore> store = OpenStore(folder.File(u"tasks.db"_qs), time);
    int changes = 0;
};

} // namespace Quillmere::Testing
