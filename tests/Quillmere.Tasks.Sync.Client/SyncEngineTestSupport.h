#pragma once

#include "Quillmere.Foundation/HttpClient.h"
#include "Quillmere.Tasks.Sync.Client/SyncClient.h"
#include "Quillmere.Tasks.Sync.Client/TokenProtector.h"

#include "tests/Quillmere.Tasks.Sync.Client/ServerAnswerSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/StoreTestSupport.h"
#include "tests/common/TestSupport.h"
#include "tests/support/ScriptedHttpTransport.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Quillmere::Testing {

// A logger that any thread may write to while the test reads it.
class LockedLogger final : public Foundation::ILogger {
public:
    void Log(const Foundation::LogEvent& event) override
    {
        std::lock_guard lock(m_mutex);
        m_events.append(event);
    }
    QList<Foundation::LogEvent> Events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    QList<Foundation::LogEvent> Named(const QString& name) const
    {
        QList<Foundation::LogEvent> found;
        for (const Foundation::LogEvent& event : Events())
            if (event.EventName == name)
                found.append(event);
        return found;
    }

private:
    mutable std::mutex m_mutex;
    QList<Foundation::LogEvent> m_events;
};

// Published states, collected from any thread; waits with a real-time limit.
class StateLog {
public:
    void Add(const Tasks::Sync::Client::SyncState& state)
    {
        {
            std::lock_guard lock(m_mutex);
            m_states.append(state);
        }
        m_changed.notify_all();
    }
    QList<Tasks::Sync::Client::SyncState> States() const
    {
        std::lock_guard lock(m_mutex);
        return m_states;
    }
    // Blocks until some state satisfies the test; false after the limit.
    bool WaitFor(const std::function<bool(const QList<Tasks::Sync::Client::SyncState>&)>& test,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return test(m_states); });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QList<Tasks::Sync::Client::SyncState> m_states;
};

// A gate a scripted handler blocks on until the test opens it.
class Latch {
public:
    void Open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Waits for Open or the token; false when the token stopped first.
    bool Wait(std::stop_token token)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait(lock, token, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_open = false;
};

// A sync server answering by path: capabilities, the device list, push, pull (a full pull answers an
// empty page at once; a long poll hangs until cancelled unless LongPoll says otherwise) and device
// revocation, each answer its own (Answers). Handlers may be replaced per request kind.
class SyncServerScript {
public:
    using Handler = ScriptedHttpTransport::Handler;

    explicit SyncServerScript(ServerAnswers answers) : Answers(std::move(answers)) {}

    ServerAnswers Answers;
    Handler FullPull;
    Handler LongPoll = ScriptedHttpTransport::Hang();
    Handler Push;
    Handler Revoke;

    void Install(ScriptedHttpTransport& transport)
    {
        transport.SetFallback(
            [this](const Foundation::HttpRequest& request, std::stop_token token) { return Answer(request, token); });
    }

    Foundation::HttpResponse EmptyPage(std::int64_t nextAfter = 0) const { return EmptyPage(Answers, nextAfter); }
    // The same from a server of those answers (for a handler that may outlive the script).
    static Foundation::HttpResponse EmptyPage(const ServerAnswers& answers, std::int64_t nextAfter = 0)
    {
        return answers.Json(200, "{\"operations\":[],\"next_after\":" + QByteArray::number(nextAfter) +
                                     ",\"has_more\":false}");
    }
    static bool IsLongPoll(const Foundation::HttpRequest& request)
    {
        return request.Url.path() == u"/v1/sync/pull" &&
               QUrlQuery(request.Url).queryItemValue(QStringLiteral("wait")) != u"0";
    }
    static bool IsFullPull(const Foundation::HttpRequest& request)
    {
        return request.Url.path() == u"/v1/sync/pull" &&
               QUrlQuery(request.Url).queryItemValue(QStringLiteral("wait")) == u"0";
    }
    static int Count(const ScriptedHttpTransport& transport, bool (*test)(const Foundation::HttpRequest&))
    {
        int count = 0;
        for (const Foundation::HttpRequest& request : transport.Requests())
            count += test(request) ? 1 : 0;
        return count;
    }
    // Blocks until that many requests of the kind have arrived; false after the limit.
    static bool WaitForCount(const ScriptedHttpTransport& transport, bool (*test)(const Foundation::HttpRequest&),
                             int count, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        return Eventually([&] { return Count(transport, test) >= count; }, limit);
    }
    // Blocks until the condition holds (checked on this thread every 2 ms); false after the limit.
    static bool Eventually(const std::function<bool()>& condition,
                           std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

private:
    Foundation::HttpResponse Answer(const Foundation::HttpRequest& request, std::stop_token token)
    {
        const QString path = request.Url.path();
        if (path == u"/v1/capabilities")
            return Answers.Json(200, R"({"api":"1","features":["sync.long_poll"]})");
        if (path == u"/v1/auth/devices")
            return Answers.Json(200, R"({"devices":[]})");
        if (path.startsWith(u"/v1/auth/devices/") && path.endsWith(u"/revoke"))
            return Revoke ? Revoke(request, token) : Answers.Json(200, "{}");
        if (path == u"/v1/sync/push")
            return Push ? Push(request, token) : Answers.Json(200, R"({"max_seq":1,"accepted":1,"duplicates":0})");
        if (IsLongPoll(request))
            return LongPoll(request, token);
        if (IsFullPull(request))
            return FullPull ? FullPull(request, token) : EmptyPage();
        throw Foundation::HttpRequestError(QStringLiteral("Unexpected request ") + path);
    }
};

// A signed-in, shared-owned sync client on a fresh store, a fake clock and a scripted server.
class SyncEngineTest : public ::testing::Test {
protected:
    using SyncClient = Tasks::Sync::Client::SyncClient;
    using SyncState = Tasks::Sync::Client::SyncState;
    using SyncStatus = Tasks::Sync::Client::SyncStatus;

    TempFolder folder;
    std::shared_ptr<Foundation::FakeTimeProvider> time = MakeFakeTime();
    std::shared_ptr<Tasks::Sync::Client::LocalStore> store = OpenStore(folder.File(QStringLiteral("tasks.db")), time);
    std::shared_ptr<Tasks::Sync::Client::SodiumTokenProtector> protector =
        std::make_shared<Tasks::Sync::Client::SodiumTokenProtector>(folder.File(QStringLiteral("keys")));
    std::shared_ptr<ScriptedHttpTransport> transport = std::make_shared<ScriptedHttpTransport>();
    std::shared_ptr<LockedLogger> logger = std::make_shared<LockedLogger>();
    // The server's own answers, on the test's clock unless skewed; the script makes its own with it.
    ServerAnswers answers{time};
    SyncServerScript server{answers};
    StateLog states;
    std::shared_ptr<SyncClient> client;

    std::shared_ptr<Foundation::HttpClient> Http(std::shared_ptr<Foundation::IHttpTransport> through = nullptr)
    {
        return std::make_shared<Foundation::HttpClient>(through ? through : transport,
                                                        QUrl(QStringLiteral("https://sync.example:8443/")),
                                                        std::chrono::seconds(45));
    }
    void SignIn(const QString& account = QStringLiteral("acc-1"))
    {
        store->SaveAccount(account, QStringLiteral("me@example.com"), protector->Protect("tok-1"));
    }
    void MakeClient(std::shared_ptr<Foundation::IHttpTransport> through = nullptr)
    {
        server.Install(*transport);
        client = SyncClient::Create(store, Http(std::move(through)), std::nullopt, time, protector, nullptr, logger);
        client->StateChanged().Subscribe([this](const SyncState& state) { states.Add(state); });
    }
    void TearDown() override
    {
        if (client) {
            Foundation::Async::WaitFinished(client->StopAsync(), {}, std::chrono::seconds(10));
            client->Dispose();
        }
    }
};

} // namespace Quillmere::Testing
