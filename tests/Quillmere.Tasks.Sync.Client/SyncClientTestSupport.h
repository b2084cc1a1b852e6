#pragma once

#include "Quillmere.Foundation/HttpClient.h"
#include "Quillmere.Tasks.Sync.Client/SyncClient.h"
#include "Quillmere.Tasks.Sync.Client/TokenProtector.h"

#include "tests/Quillmere.Tasks.Sync.Client/ServerAnswerSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/support/ScriptedHttpTransport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace Quillmere::Testing {

// A sync client on a fresh store and a fake clock, whose server is a scripted transport at
// "https://sync.example:8443/" (its stall limits on the same clock); the server's own answers are
// made with answers (on the same clock unless skewed). Store writes run on the calling thread (no
// writer).
class SyncClientTest : public ::testing::Test {
protected:
    using SyncClient = Tasks::Sync::Client::SyncClient;

    TempFolder folder;
    std::shared_ptr<Foundation::FakeTimeProvider> time = MakeFakeTime();
    ServerAnswers answers{time};
    std::shared_ptr<Tasks::Sync::Client::LocalStore> store = OpenStore(folder.File(QStringLiteral("tasks.db")), time);
    std::shared_ptr<Tasks::Sync::Client::SodiumTokenProtector> protector =
        std::make_shared<Tasks::Sync::Client::SodiumTokenProtector>(folder.File(QStringLiteral("keys")));
    // Stall limits run on the fake clock too.
    std::shared_ptr<ScriptedHttpTransport> transport = std::make_shared<ScriptedHttpTransport>(time);
    std::shared_ptr<CapturingLogger> logger = std::make_shared<CapturingLogger>();

    std::shared_ptr<Foundation::HttpClient> Http(const QString& base = QStringLiteral("https://sync.example:8443/"),
                                                 std::chrono::milliseconds stallLimit = std::chrono::seconds(30))
    {
        return std::make_shared<Foundation::HttpClient>(transport, QUrl(base), stallLimit);
    }
    std::unique_ptr<SyncClient> MakeClient(std::shared_ptr<Foundation::HttpClient> http = nullptr)
    {
        return std::make_unique<SyncClient>(store, http ? http : Http(), std::nullopt, time, protector, nullptr,
                                            logger);
    }
    void SignIn(const QString& account = QStringLiteral("acc-1"))
    {
        store->SaveAccount(account, QStringLiteral("me@example.com"), protector->Protect("tok-1"));
    }
};

} // namespace Quillmere::Testing
