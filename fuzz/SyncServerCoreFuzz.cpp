// links: QuillmereTasksSyncServer
// Requests arrive from the network: any method, path, query, headers and body must get an answer
// from SyncServerCore, and never a 500 (which would mean a failure the checks let through). One
// account with a signed-in device is set up first (again every 1,000 inputs), and its token is offered
// in some requests, so that the bearer endpoints are reached past the token check.
#include "Quillmere.Tasks.SyncServer/SqliteServerStore.h"
#include "Quillmere.Tasks.SyncServer/SyncServerCore.h"

#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

using namespace Quillmere::Tasks::SyncServer;
using namespace Quillmere::Tasks::Sync::Core;

namespace {

struct Server {
    std::shared_ptr<SyncServerCore> Core;
    QByteArray Token;
};

Server NewServer()
{
    SyncServerOptions options = SyncServerOptions::ForTests();
    options.MaxWaitSeconds = 0; // a long poll would only slow the fuzzer down
    options.FreeFailedLoginsPerPair = 1 << 30;
    options.MaxFailedLoginsPerPeer = 1 << 30;
    options.MaxRegistrationsPerPeer = 1 << 30;
    Server s{std::make_shared<SyncServerCore>(std::make_shared<SqliteServerStore>(QStringLiteral(":memory:")), options),
             {}};
    s.Core->Handle(
        {"POST", "/v1/auth/register", {}, {}, R"({"email":"a@b.c","password":"password1"})", QStringLiteral("fuzz")});
    const SyncServerResponse login =
        s.Core->Handle({"POST",
                        "/v1/auth/login",
                        {},
                        {},
                        R"({"email":"a@b.c","password":"password1","device_id":"dev"})",
                        QStringLiteral("fuzz")});
    s.Token = "Bearer " + SyncJsonContext::DeserializeUtf8<LoginResponse>(login.Body).Token.toLatin1();
    return s;
}

// A fresh server every 1,000 inputs: what the inputs leave behind (the account's devices, one more for
// every login that names a new one, other accounts, pushed operations) made every later request slower,
// the device list above all, which every GET of the devices writes out whole.
Server& Instance()
{
    static std::optional<Server> server;
    static int uses = 0;
    if (!server || ++uses % 1000 == 0) {
        server.reset(); // the old core stops and waits for its work first
        server.emplace(NewServer());
    }
    return *server;
}

// Splits the input at NUL bytes: method, path, query, header name, header value, body (the rest).
QList<QByteArray> Fields(const std::uint8_t* data, std::size_t size)
{
    QList<QByteArray> fields = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    while (fields.size() < 6)
        fields.append(QByteArray());
    return fields;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    Server& server = Instance();

    const QList<QByteArray> f = Fields(data, size);
    SyncServerRequest request;
    // A one-byte method or path picks a real one, so that the endpoints are reached often.
    static const QByteArray methods[] = {"GET", "POST", "PUT", "HEAD"};
    static const QByteArray paths[] = {"/v1/capabilities",
                                       "/v1/auth/register",
                                       "/v1/auth/login",
                                       "/v1/auth/devices",
                                       "/v1/auth/devices/other/revoke",
                                       "/v1/sync/push",
                                       "/v1/sync/pull",
                                       "/v1/sync/snapshot"};
    request.Method = f[0].size() == 1 ? methods[std::uint8_t(f[0][0]) % 4] : f[0];
    request.Path = f[1].size() == 1 ? paths[std::uint8_t(f[1][0]) % 8] : f[1];
    request.Query = f[2];
    if (!f[3].isEmpty())
        request.Headers.append({f[3], f[4]});
    // The last byte decides whether the signed-in device's token goes along: apart from the method
    // byte, so that every method is tried both with and without it.
    if (size > 1 && (data[size - 1] & 1))
        request.Headers.append({"Authorization", server.Token});
    request.Body = f.mid(5).join('\0');
    request.Peer = QStringLiteral("fuzz");
    const SyncServerResponse response = server.Core->Handle(request);
    if (response.Status >= 500 || response.Status < 200)
        __builtin_trap();
    return 0;
}
