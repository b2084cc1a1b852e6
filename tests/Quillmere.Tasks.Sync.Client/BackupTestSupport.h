#pragma once

#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"

#include <QString>

#include <memory>

namespace Quillmere::Testing {

// A store kept in a data file ("tasks.db" in a fresh folder) on a fake clock, for the tests that
// copy, check and replace that file.
class StoreFileTest : public ::testing::Test {
protected:
    // A to-do titled "x", written as a local change a millisecond after the one before.
    void AddTodo(const QString& id)
    {
        store->AppendLocal(MakeOp(QStringLiteral("todo"), id, QStringLiteral("title"), QStringLiteral("\"x\""),
                                  Stamp(++ms, 0, store->DeviceId()), store->DeviceId()));
    }

    TempFolder folder;
    std::shared_ptr<Foundation::FakeTimeProvider> time = MakeFakeTime();
    QString dataPath = folder.File(QStringLiteral("tasks.db"));
    std::shared_ptr<Tasks::Sync::Client::LocalStore> store = OpenStore(dataPath, time);
    qint64 ms = 1000;
};

} // namespace Quillmere::Testing
