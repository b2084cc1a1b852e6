/*
 * Drives the HTTP transport and the client on top of it against real servers on the loopback
 * interface. All servers share one thread apart from the tests, so a test can block on a future
 * while its request is answered there. Slow answers hold that shared thread until their server
 * object is destroyed. Proxies and a listener with a full queue supply slow, stopping and
 * unreachable links. The tests tell apart an answer of whatever status, a deadline or
 * cancellation, a stall and a connection that never came up.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/HttpClient.h"
#include "Quillmere.Foundation/QtHttpTransport.h"

#include "tests/common/TestSupport.h"
#include "tests/support/ThrottlingProxy.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace Quillmere::Foundation;
using namespace std::chrono_literals;
using Status = QHttpServerResponder::StatusCode;

namespace {

// The thread every test server runs on. It lives as long as the process: the TLS library keeps
// state per thread that the HTTP server sets up, and a thread that ends while the process exits
// can leave that state unreleased.
QObject& ServerThreadContext()
{
    // The static holds a pointer, so nothing is destroyed at exit. Its initialiser runs once, even
    // when several threads call at the same time.
    static QObject* const context = [] {
        auto* thread = new QThread();
        thread->setObjectName(QStringLiteral("TestHttpServer"));
        thread->start();
        auto* object = new QObject();
        // Calls invoked on this object run on the thread it belongs to; without the move they
        // would be tied to the thread that created it.
        object->moveToThread(thread);
        return object;
    }();
    return *context;
}

// A Qt HTTP server on a free loopback port, on the server thread, so that tests may block.
class LoopbackServer {
public:
    explicit LoopbackServer(const std::function<void(QHttpServer&, LoopbackServer&)>& setup)
    {
        // Blocking until the lambda has run makes the captures by reference valid and the port
        // known when the constructor returns. A server must therefore not be created or destroyed
        // on the server thread itself, as that would deadlock.
        QMetaObject::invokeMethod(
            &ServerThreadContext(),
            [&] {
                // Created on the server thread so that its sockets and events are handled there.
                m_server = new QHttpServer();
                // Routes are registered before listening starts, so no request can arrive ahead of
                // its handler.
                setup(*m_server, *this);
                // Port 0 lets the system pick a free port; the chosen one is returned.
                m_port = m_server->listen(QHostAddress::LocalHost, 0);
            },
            Qt::BlockingQueuedConnection);
    }
    ~LoopbackServer()
    {
        // Must come before the blocking delete. A handler still waiting in HoldUntilReleased
        // occupies the server thread, and the delete could not start until that wait ran out.
        m_released = true;
        QMetaObject::invokeMethod(
            &ServerThreadContext(), [&] { delete m_server; }, Qt::BlockingQueuedConnection);
    }
    quint16 Port() const { return m_port; }
    // The path follows the port directly, so it has to begin with a slash.
    QUrl Url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)); }

    // Holds the server's thread (so an answer is slow) until the test ends, at most the limit.
    void HoldUntilReleased(std::chrono::milliseconds limit = 10s) const
    {
        // The limit keeps a forgotten release from blocking the thread forever. While this waits,
        // no other server gets its turn either, since they share the thread.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!m_released && std::chrono::steady_clock::now() < end)
            QThread::msleep(5);
    }

    // What arrived: path and Authorization header, from the server's thread.
    void Record(const QHttpServerRequest& request)
    {
        // Handlers append on the server thread while the test reads from its own, so both sides
        // take the lock.
        std::lock_guard lock(m_mutex);
        // A request without the header leaves an entry that ends in a space, as in
        // "/v1/capabilities ".
        m_seen.append(request.url().path() + u' ' + QString::fromLatin1(request.value("Authorization")));
    }
    QStringList Seen() const
    {
        std::lock_guard lock(m_mutex);
        // The copy is made while the lock is held, so the caller can use it freely afterwards.
        return m_seen;
    }

private:
    // Touched just inside the lambdas that run on the server thread, so it needs no lock.
    QHttpServer* m_server = nullptr;
    quint16 m_port = 0;
    mutable std::mutex m_mutex;
    QStringList m_seen;
    // Set by the test's thread and polled by the server's, hence atomic.
    std::atomic<bool> m_released{false};
};

// The server's address as seen through a proxy in front of it.
QUrl Through(const Quillmere::Testing::ThrottlingProxy& proxy, const QString& path)
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(proxy.Port()).arg(path));
}

// Leaves the method at its default and carries an Authorization header, so that recorded requests
// show where the header travels.
HttpRequest Get(const QUrl& url)
{
    HttpRequest request;
    request.Url = url;
    request.SetHeader("Authorization", "Bearer secret-token");
    return request;
}

// A loopback port nothing listens on.
quint16 ClosedPort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // Has to be read before the close, after which the socket no longer reports a port.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

TEST(QtHttpTransport, AnswersStatusReasonHeadersAndBodyForEveryStatus)
{
    // Handlers keep a reference to the LoopbackServer. That holds because its destructor deletes
    // the QHttpServer, and the routes with it, before the object is gone.
    LoopbackServer server([](QHttpServer& s, LoopbackServer& self) {
        s.route("/ok", [&self](const QHttpServerRequest& request) {
            self.Record(request);
            QHttpServerResponse response("application/json", QByteArray(R"({"seq":1})"), Status::Ok);
            response.addHeader("X-Trace", "t-1");
            return response;
        });
        // Sends back the body and the content type in one text, so a single comparison covers
        // both.
        s.route("/echo", [](const QHttpServerRequest& request) {
            return QHttpServerResponse("text/plain", request.body() + " via " + request.value("Content-Type"),
                                       Status::Created);
        });
        s.route("/gone", [] {
            return QHttpServerResponse("application/json", QByteArray(R"({"error":"x"})"), Status::Unauthorized);
        });
        s.route("/down",
                [] { return QHttpServerResponse("text/html", QByteArray("<html>down</html>"), Status::BadGateway); });
    });
    QtHttpTransport transport;

    const HttpResponse ok = Async::Await(transport.SendAsync(Get(server.Url(u"/ok"_qs)), {}, std::nullopt));
    EXPECT_EQ(ok.StatusCode, 200);
    EXPECT_EQ(ok.ReasonPhrase, u"OK"_qs);
    EXPECT_EQ(ok.Body, QByteArray(R"({"seq":1})"));
    // The server sent X-Trace; the lookup ignores case.
    EXPECT_EQ(ok.Header("x-trace"), QByteArray("t-1"));
    // The body {"seq":1} is nine bytes long.
    EXPECT_EQ(ok.ContentLength(), 9);
    EXPECT_EQ(server.Seen(), QStringList{u"/ok Bearer secret-token"_qs});

    HttpRequest post;
    post.Method = "POST";
    post.Url = server.Url(u"/echo"_qs);
    post.Body = "{\"a\":1}";
    post.SetHeader("Content-Type", "application/json; charset=utf-8");
    const HttpResponse echoed = Async::Await(transport.SendAsync(post, {}, 10s));
    EXPECT_EQ(echoed.StatusCode, 201);
    EXPECT_EQ(echoed.Body, QByteArray("{\"a\":1} via application/json; charset=utf-8"));

    // Refusals are answers, not transport failures, and keep their bodies.
    const HttpResponse gone = Async::Await(transport.SendAsync(Get(server.Url(u"/gone"_qs)), {}, std::nullopt));
    EXPECT_EQ(gone.StatusCode, 401);
    EXPECT_EQ(gone.Body, QByteArray(R"({"error":"x"})"));
    const HttpResponse down = Async::Await(transport.SendAsync(Get(server.Url(u"/down"_qs)), {}, std::nullopt));
    EXPECT_EQ(down.StatusCode, 502);
    EXPECT_EQ(down.ReasonPhrase, u"Bad Gateway"_qs);
    EXPECT_EQ(down.Body, QByteArray("<html>down</html>"));
    // No route matches, so the server answers by itself, and the 404 comes back as a normal
    // response.
    const HttpResponse missing = Async::Await(transport.SendAsync(Get(server.Url(u"/nowhere"_qs)), {}, std::nullopt));
    EXPECT_EQ(missing.StatusCode, 404);
}

TEST(QtHttpTransport, TheDeadlineAndACancelEachEndASlowAnswer)
{
    LoopbackServer server([](QHttpServer& s, LoopbackServer& self) {
        // Blocks the server's own thread until the test ends; the client must not wait for it.
        s.route("/slow", [&self] {
            self.HoldUntilReleased();
            return QHttpServerResponse("text/plain", QByteArray("late"), Status::Ok);
        });
    });
    QtHttpTransport transport;

    auto started = std::chrono::steady_clock::now();
    // The third argument is the deadline. The bound of 5 s below lies between the 200 ms deadline
    // and the 10 s hold, so it fails if the client waits for the handler.
    EXPECT_THROW(Async::Await(transport.SendAsync(Get(server.Url(u"/slow"_qs)), {}, 200ms)),
                 OperationCanceledException);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

    std::stop_source stop;
    started = std::chrono::steady_clock::now();
    // The first handler still holds the server thread at this point, so the request cannot be
    // answered, and with no deadline given the stop token is what ends it.
    QFuture<HttpResponse> cancelled = transport.SendAsync(Get(server.Url(u"/slow"_qs)), stop.get_token(), std::nullopt);
    // The stop has to come from another thread, because this one blocks in Await.
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    try {
        Async::Await(cancelled);
        ADD_FAILURE() << "expected a cancellation";
    } catch (const OperationCanceledException&) {
    }
    // The thread uses stop by reference and must be joined before it is destroyed, otherwise the
    // process would terminate.
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

    // A token stopped before the call ends the request without waiting for anything.
    std::stop_source already;
    already.request_stop();
    EXPECT_THROW(Async::Await(transport.SendAsync(Get(server.Url(u"/slow"_qs)), already.get_token(), std::nullopt)),
                 OperationCanceledException);
}

TEST(QtHttpTransport, ARedirectToAnotherOriginIsNotFollowed)
{
    // Started first, because its port goes into the Location header of the second server. The two
    // differ by port alone, which already makes them different origins.
    LoopbackServer other([](QHttpServer& s, LoopbackServer& self) {
        s.route("/steal", [&self](const QHttpServerRequest& request) {
            self.Record(request);
            return QHttpServerResponse("text/plain", QByteArray("stolen"), Status::Ok);
        });
    });
    const QByteArray elsewhere = other.Url(u"/steal"_qs).toEncoded();
    LoopbackServer server([elsewhere](QHttpServer& s, LoopbackServer& self) {
        s.route("/away", [elsewhere, &self](const QHttpServerRequest& request) {
            self.Record(request);
            QHttpServerResponse response(Status::Found);
            response.addHeader("Location", elsewhere);
            return response;
        });
        // Does not record its requests, which is why /here is absent from the list compared below.
        s.route("/here", [](const QHttpServerRequest&) {
            QHttpServerResponse response(Status::TemporaryRedirect);
            response.addHeader("Location", "/there");
            return response;
        });
        s.route("/there", [&self](const QHttpServerRequest& request) {
            self.Record(request);
            return QHttpServerResponse("text/plain", QByteArray("arrived"), Status::Ok);
        });
    });
    QtHttpTransport transport;

    const HttpResponse away = Async::Await(transport.SendAsync(Get(server.Url(u"/away"_qs)), {}, 10s));
    EXPECT_EQ(away.StatusCode, 302);
    // The redirect itself is handed back, so the caller can read where it pointed.
    EXPECT_EQ(away.Header("Location"), elsewhere);
    EXPECT_TRUE(other.Seen().isEmpty()); // the other origin never saw the token

    const HttpResponse here = Async::Await(transport.SendAsync(Get(server.Url(u"/here"_qs)), {}, 10s));
    EXPECT_EQ(here.StatusCode, 200);
    EXPECT_EQ(here.Body, QByteArray("arrived"));
    // Within the same origin the redirect is followed and the Authorization header goes along to
    // /there.
    EXPECT_EQ(server.Seen(), (QStringList{u"/away Bearer secret-token"_qs, u"/there Bearer secret-token"_qs}));

    // With redirects off, even a same-origin one is answered as it is.
    HttpRequest manual = Get(server.Url(u"/here"_qs));
    manual.Redirects = HttpRedirects::None;
    EXPECT_EQ(Async::Await(transport.SendAsync(manual, {}, 10s)).StatusCode, 307);
}

TEST(QtHttpTransport, NoConnectionIsARequestErrorWithoutStatusThatSaysNothingWasSent)
{
    QtHttpTransport transport;
    // Run with and without a body, since a request that has one could otherwise be taken for
    // partly sent.
    for (const bool body : {false, true}) {
        SCOPED_TRACE(body ? "a POST" : "a GET");
        HttpRequest request = Get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(ClosedPort())));
        if (body) {
            request.Method = "POST";
            request.Body = QByteArray(1024, 'b');
        }
        try {
            Async::Await(transport.SendAsync(request, {}, 10s));
            ADD_FAILURE() << "expected HttpRequestError";
        } catch (const HttpRequestError& e) {
            // No response was received, so there is no status to report.
            EXPECT_EQ(e.StatusCode(), std::nullopt);
            EXPECT_FALSE(e.Message().isEmpty());
            EXPECT_TRUE(e.NothingSent());
        }
    }
    // A URL without a host is refused by SendAsync itself, before a future exists; there is no
    // Await here.
    EXPECT_THROW(transport.SendAsync(Get(QUrl(u"/relative"_qs)), {}, std::nullopt), ArgumentException);
}

// A server whose queue of connections is full: the system drops further connection requests
// without an answer, so a connection never comes up and nothing of a request leaves.
class FullListener {
public:
    FullListener()
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        // The port stays zero from the initialisation, so the system assigns one.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The checks run left to right and stop at the first failure. A backlog of 0 asks for the
        // shortest queue, and getsockname writes the assigned port back into address, which the
        // connects below then use.
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener, 0) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "cannot listen";
            return;
        }
        port = ntohs(address.sin_port);
        // Connections nobody accepts fill the queue.
        for (int i = 0; i < 4; ++i) {
            // Non-blocking, because a connect that finds the queue full would otherwise hang the
            // constructor. Its result is ignored: an attempt still in progress serves as well.
            const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            m_fillers.push_back(filler);
        }
        // Gives the attempts time to reach the queue before a test relies on it being full.
        std::this_thread::sleep_for(200ms);
    }
    ~FullListener()
    {
        // The fillers stay open until here; closing them earlier could let the queue drain.
        for (const int filler : m_fillers)
            close(filler);
        if (m_listener >= 0)
            close(m_listener);
    }
    // Stays 0 if the setup failed.
    quint16 port = 0;

private:
    // -1 means no socket, and the destructor then skips the close.
    int m_listener = -1;
    std::vector<int> m_fillers;
};

// What a stall says of the upload: a connection that never came up sent nothing; an upload the link
// stopped carrying after 64 KiB had sent part of its body.
TEST(QtHttpTransport, AStallTellsWhetherAnyOfTheBodyLeft)
{
    QtHttpTransport transport;
    LoopbackServer server([](QHttpServer& s, LoopbackServer&) {
        s.route("/size", [](const QHttpServerRequest& request) {
            return QHttpServerResponse("text/plain", QByteArray::number(request.body().size()), Status::Ok);
        });
    });
    // The first direction is the upload and passes 64 KiB before it stops; the answer's direction
    // is left unrestricted. Declared after the server, the proxy is destroyed before it.
    Quillmere::Testing::ThrottlingProxy proxy(server.Port(), {0, 64 * 1024}, {});
    FullListener full;
    const struct {
        const char* name;
        QUrl url;
        bool nothingSent;
    } cases[] = {
        {"no connection", QUrl(QStringLiteral("http://127.0.0.1:%1/size").arg(full.port)), true},
        {"an upload that stops", Through(proxy, u"/size"_qs), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request = Get(c.url);
        request.Method = "POST";
        request.Body = QByteArray(16 * 1024 * 1024, 'u');
        // No deadline is passed to SendAsync, so this limit is what ends both requests.
        request.StallLimit = 1500ms;
        try {
            Async::Await(transport.SendAsync(request, {}, std::nullopt));
            ADD_FAILURE() << "expected HttpStalledError";
        } catch (const HttpStalledError& e) {
            // The flag must separate the two cases although both end with the same exception type:
            // true when no connection came up, false once part of the body had left.
            EXPECT_EQ(e.NothingSent(), c.nothingSent);
        }
    }
}

TEST(QtHttpTransport, DestroyingTheTransportEndsRequestsUnderWay)
{
    LoopbackServer server([](QHttpServer& s, LoopbackServer& self) {
        s.route("/slow", [&self] {
            self.HoldUntilReleased();
            return QHttpServerResponse("text/plain", QByteArray("late"), Status::Ok);
        });
    });
    // Declared outside the block so that the future outlives the transport that made it.
    QFuture<HttpResponse> pending;
    {
        QtHttpTransport transport;
        pending = transport.SendAsync(Get(server.Url(u"/slow"_qs)), {}, std::nullopt);
        // Lets the request get under way, so that the destructor meets one in progress.
        std::this_thread::sleep_for(50ms);
    }
    // The future must be finished by the transport's destruction; left pending, it would keep
    // Await waiting.
    EXPECT_THROW(Async::Await(pending), OperationCanceledException);
}

// ---- the stall limit, over a slow or stalling link in front of the server ----

// A large answer and a large body, each taking several times the stall limit over a slow link in
// their direction, arrive; the same link stalling after part of them fails them once the limit has
// passed without a byte.
TEST(QtHttpTransport, ATransferOutlastsTheStallLimitWhileItsBytesFlowAndFailsOnceTheyStop)
{
    using Quillmere::Testing::ThrottlingProxy;
    constexpr std::int64_t Size = 320 * 1024;
    constexpr std::int64_t Rate = 64 * 1024; // five seconds for the size
    // At this rate 320 KiB takes 5 s, more than three times the limit (4.5 s), so the slow cases
    // would fail if the limit covered the whole transfer instead of the gaps between bytes.
    constexpr auto Limit = 1500ms;
    LoopbackServer server([](QHttpServer& s, LoopbackServer&) {
        s.route("/large", [] { return QHttpServerResponse("text/plain", QByteArray(Size, 'd'), Status::Ok); });
        s.route("/size", [](const QHttpServerRequest& request) {
            return QHttpServerResponse("text/plain", QByteArray::number(request.body().size()), Status::Ok);
        });
    });
    // A direction is a rate and an allowance. The slow rows set a rate and no allowance; the
    // stopping rows set rate 0 and an allowance of 64 KiB.
    const struct {
        const char* name;
        bool upload;
        ThrottlingProxy::Direction link;
        bool stalls;
    } cases[] = {
        {"a slow answer", false, {Rate, std::nullopt}, false},
        {"a slow upload", true, {Rate, std::nullopt}, false},
        {"an answer that stops", false, {0, 64 * 1024}, true},
        {"an upload that stops", true, {0, 64 * 1024}, true},
    };
    // Shared by all rows, so the last upload runs on a transport that has just had a stalled
    // request.
    QtHttpTransport transport;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new proxy per row starts with a fresh allowance and fresh counters. The restricted
        // link goes on the direction under test and the other stays unrestricted.
        ThrottlingProxy proxy(server.Port(), c.upload ? c.link : ThrottlingProxy::Direction{},
                              c.upload ? ThrottlingProxy::Direction{} : c.link);
        HttpRequest request = Get(Through(proxy, c.upload ? u"/size"_qs : u"/large"_qs));
        if (c.upload) {
            request.Method = "POST";
            // One that stops is larger than what the socket buffers take, so that its upload is
            // seen to stop.
            request.Body = QByteArray(c.stalls ? 16 * 1024 * 1024 : Size, 'u');
        }
        request.StallLimit = Limit;
        // Taken before sending, so the measured time covers the whole transfer as well as the
        // silence at its end.
        const auto started = std::chrono::steady_clock::now();
        QFuture<HttpResponse> sent = transport.SendAsync(request, {}, std::nullopt);
        if (c.stalls) {
            EXPECT_THROW_MESSAGE(Async::Await(sent), OperationCanceledException,
                                 u"The request stalled: nothing was sent or received for 1500 ms."_qs);
            EXPECT_GE(std::chrono::steady_clock::now() - started, Limit);
            // Shows that the link carried its full allowance first, so the stall happened in
            // mid-transfer and not while connecting.
            EXPECT_GE(c.upload ? proxy.RelayedUp() : proxy.RelayedDown(), 64 * 1024);
        } else {
            const HttpResponse response = Async::Await(sent);
            EXPECT_EQ(response.StatusCode, 200);
            // For an upload the server answers with the number of bytes it received, 327680, which
            // proves the whole body arrived.
            EXPECT_EQ(response.Body, c.upload ? QByteArray::number(Size) : QByteArray(Size, 'd'));
            // Several times the limit: only the flow of bytes kept it going.
            EXPECT_GE(std::chrono::steady_clock::now() - started, 3 * Limit);
        }
    }
}

TEST(HttpClient, ResolvesPathsBelowTheHostAndAppliesItsLimit)
{
    LoopbackServer server([](QHttpServer& s, LoopbackServer& self) {
        s.route("/v1/capabilities", [&self](const QHttpServerRequest& request) {
            self.Record(request);
            return QHttpServerResponse("application/json", QByteArray("{}"), Status::Ok);
        });
        s.route("/slow", [&self] {
            self.HoldUntilReleased();
            return QHttpServerResponse("text/plain", QByteArray("late"), Status::Ok);
        });
    });
    auto transport = std::make_shared<QtHttpTransport>();
    // A path with a leading slash replaces the whole path of the base, so /some/base/ does not
    // appear in what the server sees.
    HttpClient client(transport, server.Url(u"/some/base/"_qs), 300ms);
    HttpRequest request;
    request.Url = QUrl(u"/v1/capabilities"_qs);
    EXPECT_EQ(client.Send(request).StatusCode, 200);
    // The request was built without an Authorization header, so the entry ends after the space;
    // the client adds none of its own.
    EXPECT_EQ(server.Seen(), QStringList{u"/v1/capabilities "_qs});

    request.Url = QUrl(u"/slow"_qs);
    // The 300 ms given to the client applies here, as the request sets no limit itself.
    EXPECT_THROW(client.Send(request), OperationCanceledException);

    HttpClient noBase(transport);
    // Without a base a bare path cannot become a full URL, and Resolve throws before anything is
    // sent.
    EXPECT_THROW(noBase.Resolve(QUrl(u"/x"_qs)), InvalidOperationException);
    EXPECT_THROW(HttpClient(nullptr), ArgumentNullException);
    // A base must itself be absolute, which the constructor checks, so the mistake shows up before
    // the first request.
    EXPECT_THROW(HttpClient(transport, QUrl(u"relative/"_qs)), ArgumentException);
}
