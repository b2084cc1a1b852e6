/*
 * Checks how updates are found and downloaded, against a real HTTPS server on the loopback
 * address. FeedFixture makes a certificate and a signing key, starts the server and points the
 * channel's options at it; Publish then sets what is served, and a check or download runs as a
 * future. Server and tests share one thread, so waiting has to go through WaitFor, which keeps the
 * event loop turning. Failures inside the channel surface when the finished future is asked for
 * its result. Tests that need the server skip themselves when openssl could not make a
 * certificate.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Host/FeedUpdateChannel.h"

#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMap>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QThread>

#include <sodium.h>

#include <gtest/gtest.h>

#include <memory>

using namespace Quillmere::Tasks::App::Platform;
using Quillmere::Testing::TempFolder;

namespace {

// The test server answers from this thread's event loop, so a plain blocking wait would keep it
// from ever replying. Events are processed in slices of up to 10 ms until the future finishes or
// 20 seconds have passed.
template <typename T> void WaitFor(const QFuture<T>& future)
{
    QDeadlineTimer deadline(20000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(future.isFinished());
}

// A key pair made for this run only.
struct KeyPair {
    QByteArray Public = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray Secret = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
    KeyPair()
    {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(Public.data()),
                            reinterpret_cast<unsigned char*>(Secret.data()));
    }
    QByteArray Sign(const QByteArray& bytes) const
    {
        // A detached signature has the fixed length crypto_sign_BYTES, so the buffer is sized
        // beforehand and the length output is passed as null.
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(),
                             reinterpret_cast<const unsigned char*>(Secret.constData()));
        return signature;
    }
};

// A throw-away certificate for 127.0.0.1 that only these tests trust, made with openssl.
struct TestCertificate {
    QSslCertificate Certificate;
    QSslKey Key;
    // Stays false on each early return below: no openssl, a failed run, or unreadable files. The
    // tests use it to decide whether to skip.
    bool Made = false;
    explicit TestCertificate(const TempFolder& folder)
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty())
            return;
        QProcess process;
        process.start(openssl, QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                           QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                           QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                                           QStringLiteral("-keyout"), folder.File(QStringLiteral("key.pem")),
                                           QStringLiteral("-out"), folder.File(QStringLiteral("cert.pem")),
                                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                                           QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                                           QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return;
        QFile cert(folder.File(QStringLiteral("cert.pem")));
        QFile key(folder.File(QStringLiteral("key.pem")));
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return;
        Certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
        // The algorithm has to match the "ec" key requested above, or the key would come out null
        // and Made would stay false.
        Key = QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem);
        Made = !Certificate.isNull() && !Key.isNull();
    }
};

// An HTTPS server on a free loopback port answering fixed bodies by path.
class FeedServer {
public:
    FeedServer(const TestCertificate& certificate)
    {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificate(certificate.Certificate);
        ssl.setPrivateKey(certificate.Key);
        // Set before listen, so that the first connection already finds the certificate and key.
        m_server.setSslConfiguration(ssl);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this] { Accept(); });
        // Port 0 lets the system pick a free port, which Base reads back; parallel test runs
        // therefore do not collide.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
    }
    QString Base() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort()); }
    // Looked up when a request arrives, so a test can swap a body or redirect between two checks
    // without restarting the server.
    QMap<QString, QByteArray> Bodies;
    QMap<QString, QString> Redirects;
    // Counts complete request heads, not connections; a client that gives up during the TLS
    // handshake leaves it unchanged.
    int Requests = 0;

private:
    void Accept()
    {
        // Several connections may be waiting when the signal arrives, so the queue is emptied.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // One buffer per connection, shared with the lambda, because a request may arrive in
            // several pieces.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                // The blank line ends the request head. Until it has arrived the bytes are only
                // collected.
                if (!buffer->contains("\r\n\r\n"))
                    return;
                ++Requests;
                // The second word of the request line is the path: "GET /package HTTP/1.1" gives
                // "/package". A malformed line gives an empty path, for which value(1) does not
                // fail.
                const QString path = QString::fromLatin1(buffer->split(' ').value(1));
                buffer->clear();
                const bool found = Bodies.contains(path);
                const QByteArray body = Bodies.value(path);
                // A redirect wins over a body for the same path, so a test can add one without
                // removing the published feed.
                if (Redirects.contains(path)) {
                    socket->write("HTTP/1.1 302 Found\r\nLocation: " + Redirects.value(path).toUtf8() +
                                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                } else {
                    // An unknown path has an empty body, so the 404 goes out with Content-Length
                    // 0.
                    socket->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                                  QByteArray("Content-Length: ") + QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body);
                }
                // Qt sends what is still queued before it closes the connection; the disconnected
                // signal then deletes the socket.
                socket->disconnectFromHost();
            });
        }
    }
    QSslServer m_server;
};

// Values are pasted in without JSON escaping, so callers must pass text free of quotes and
// backslashes. The hash is written as hex and the signature as Base64.
QByteArray FeedJson(const QString& version, const QString& url, const QByteArray& sha256, qint64 size,
                    const std::optional<QByteArray>& signature)
{
    QByteArray json = "{\"version\":\"" + version.toUtf8() + "\",\"url\":\"" + url.toUtf8() + "\",\"sha256\":\"" +
                      sha256.toHex() + "\",\"size\":" + QByteArray::number(size);
    // Without a value the field is left out altogether, which is how an unsigned release is
    // described.
    if (signature)
        json += ",\"signature\":\"" + signature->toBase64() + "\"";
    return json + "}";
}

// The folder must be declared before the certificate, which writes its files there while being
// constructed.
struct FeedFixture {
    TempFolder folder;
    TestCertificate certificate{folder};
    KeyPair key;
    std::unique_ptr<FeedServer> server;
    FeedUpdateOptions options;

    FeedFixture()
    {
        // Leaves server null and the options unset, so REQUIRE_CERTIFICATE has to come before the
        // first use of Publish or server.
        if (!certificate.Made)
            return;
        server = std::make_unique<FeedServer>(certificate);
        // Only the base address is given; Publish puts the feed under "/feed/releases.json", where
        // the channel asks for it.
        options.FeedUrl = server->Base() + QStringLiteral("/feed");
        options.CurrentVersion = QStringLiteral("1.2.0");
        options.ExecutablePath = folder.File(QStringLiteral("bin/quillmere-tasks"));
        options.InstallFolder = folder.File(QStringLiteral("bin"));
        // This folder is not created here. The download test later checks the permissions it ends
        // up with.
        options.DownloadFolder = folder.File(QStringLiteral("cache/updates"));
        options.PublicKey = key.Public;
        // The certificate is self-signed, so it serves as its own root. Without this entry the
        // connection is refused, as the untrusted certificate test shows.
        options.ExtraRoots = {certificate.Certificate};
    }

    // Publishes the package with a feed entry; the entry's parts can be given apart from the package.
    void Publish(const QByteArray& served, const QByteArray& described, const std::optional<QByteArray>& signature,
                 std::optional<qint64> size = std::nullopt, const QString& version = QStringLiteral("1.3.0"))
    {
        // The server hands out served, while the hash and the default size come from described.
        // Passing different bytes for the two imitates a package changed after its feed entry was
        // made.
        server->Bodies[QStringLiteral("/package")] = served;
        server->Bodies[QStringLiteral("/feed/releases.json")] =
            FeedJson(version, server->Base() + QStringLiteral("/package"),
                     QCryptographicHash::hash(described, QCryptographicHash::Sha256), size.value_or(described.size()),
                     signature);
    }

    std::optional<UpdateInfo> Check()
    {
        // The channel is local, so the wait must end before this function returns. result() then
        // gives the update, or rethrows what went wrong in the check.
        FeedUpdateChannel channel(options);
        QFuture<std::optional<UpdateInfo>> future = channel.CheckForUpdatesAsync();
        WaitFor(future);
        return future.result();
    }
};

// Has to be a macro: GTEST_SKIP returns from the function it stands in, and inside a helper it
// would not end the test. The do-while makes it behave as one statement.
#define REQUIRE_CERTIFICATE(f)                                                                                         \
    do {                                                                                                               \
        if (!(f).certificate.Made)                                                                                     \
            GTEST_SKIP() << "openssl could not make a test certificate";                                               \
    } while (false)

// 204800 fill bytes plus a 10-byte script line, 204810 in total. That is more than one TLS record
// can hold, so a download arrives in several pieces.
QByteArray Package(char fill = 'p')
{
    return QByteArray(200 * 1024, fill) + "#!/bin/sh\n";
}

} // namespace

TEST(UpdateFeed, SemanticVersionsOrderAndNormalise)
{
    struct Case {
        const char* A;
        const char* B;
        int Order;
    };
    // The pairs follow semantic version order: 10 is above 2 because numbers compare as numbers,
    // build data after "+" does not count, a pre-release is below its release, a longer
    // pre-release is above its own prefix, and a numeric part is below a word.
    const Case cases[] = {
        {"1.2.0", "1.10.0", -1},
        {"1.2.3", "1.2.3+build.7", 0},
        {"2.0.0-rc.1", "2.0.0", -1},
        {"2.0.0-alpha", "2.0.0-alpha.1", -1},
        {"2.0.0-alpha.2", "2.0.0-alpha.10", -1},
        {"2.0.0-1", "2.0.0-alpha", -1},
        {"2.0.0-beta", "2.0.0-alpha", 1},
        {"10.0.0", "9.9.9", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 vs %2").arg(QLatin1String(c.A), QLatin1String(c.B)).toStdString());
        const auto a = SemanticVersion::Parse(QString::fromLatin1(c.A));
        const auto b = SemanticVersion::Parse(QString::fromLatin1(c.B));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->Compare(*b), c.Order);
        // Swapping the sides must turn the sign around, and equal versions must stay at 0.
        EXPECT_EQ(b->Compare(*a), -c.Order);
    }
    // Normalising drops the build data but keeps the pre-release part.
    EXPECT_EQ(SemanticVersion::Parse(QStringLiteral("1.3.0-rc.1+x.2"))->ToNormalizedString(),
              QStringLiteral("1.3.0-rc.1"));
    // Refused forms include a missing third number, leading zeros in the core or in a numeric
    // pre-release part, an empty pre-release, a "v" prefix and a trailing space.
    for (const char* bad : {"", "1.2", "01.2.3", "1.2.3-", "1.2.3-01", "v1.2.3", "1.2.3 ", "1.2.x"})
        EXPECT_FALSE(SemanticVersion::Parse(QString::fromLatin1(bad))) << bad;
}

TEST(UpdateFeed, InstalledOnlyWhenRunningFromTheInstallFolder)
{
    TempFolder folder;
    QDir(folder.Path()).mkpath(QStringLiteral("bin"));
    QDir(folder.Path()).mkpath(QStringLiteral("build"));
    FeedUpdateOptions options;
    options.InstallFolder = folder.File(QStringLiteral("bin"));
    options.ExecutablePath = folder.File(QStringLiteral("bin/quillmere-tasks"));
    // No program file is created in this test, so the answer depends on the paths and on the
    // folder being there.
    EXPECT_TRUE(FeedUpdateChannel(options).IsInstalled());
    options.ExecutablePath = folder.File(QStringLiteral("build/quillmere-tasks"));
    EXPECT_FALSE(FeedUpdateChannel(options).IsInstalled());
    // The executable's path lies inside the install folder here as well, but that folder does not
    // exist, so it does not count as installed.
    options.InstallFolder = folder.File(QStringLiteral("missing"));
    options.ExecutablePath = folder.File(QStringLiteral("missing/quillmere-tasks"));
    EXPECT_FALSE(FeedUpdateChannel(options).IsInstalled());
}

TEST(UpdateFeed, FindsANewerReleaseOrNothing)
{
    FeedFixture f;
    REQUIRE_CERTIFICATE(f);
    const QByteArray package = Package();
    struct Case {
        const char* Version;
        std::optional<QString> Found;
    };
    // The fixture runs as 1.2.0. So 1.2.1-rc.1 is an update although it is a pre-release, while
    // 1.2.0-rc.1 is older than what is installed. The first case also shows that "+build.9" is
    // gone from the version found.
    const Case cases[] = {
        {"1.3.0+build.9", QStringLiteral("1.3.0")},
        {"1.2.1-rc.1", QStringLiteral("1.2.1-rc.1")},
        {"1.2.0", std::nullopt},
        {"1.2.0-rc.1", std::nullopt},
        {"0.9.0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Version);
        f.Publish(package, package, f.key.Sign(package), std::nullopt, QString::fromLatin1(c.Version));
        const std::optional<UpdateInfo> info = f.Check();
        // Must stop on a mismatch, since the lines below read both optionals.
        ASSERT_EQ(info.has_value(), c.Found.has_value());
        if (!info)
            continue;
        const UpdateRelease& release = info->TargetFullRelease;
        EXPECT_EQ(release.Version, *c.Found);
        EXPECT_EQ(release.Size, package.size());
        EXPECT_EQ(release.Sha256, QCryptographicHash::hash(package, QCryptographicHash::Sha256));
        EXPECT_EQ(release.Url, QUrl(f.server->Base() + QStringLiteral("/package")));
        // Nothing has been downloaded yet; the check already fixes where the package will be
        // stored.
        EXPECT_TRUE(release.PackagePath.startsWith(f.options.DownloadFolder));
    }
}

TEST(UpdateFeed, RefusesPlainHttpAndBadFeeds)
{
    FeedFixture f;
    REQUIRE_CERTIFICATE(f);
    const QByteArray package = Package();
    f.Publish(package, package, f.key.Sign(package));
    // A valid feed is kept for the cases that test only the address, so its content cannot be the
    // cause of their failure.
    const QByteArray good = f.server->Bodies[QStringLiteral("/feed/releases.json")];
    struct Case {
        const char* What;
        QString FeedUrl;
        QByteArray Feed;
    };
    // Apart from the address cases, these feeds each spoil one thing: an http package URL, text
    // that is not JSON, a missing hash, a version with two numbers, or a size of 0, which counts
    // as no size.
    const Case cases[] = {
        {"http feed", QStringLiteral("http://127.0.0.1:1/feed"), good},
        {"http package", f.options.FeedUrl,
         FeedJson(QStringLiteral("1.3.0"), QStringLiteral("http://127.0.0.1/package"), QByteArray(32, 'a'), 5, {})},
        {"not json", f.options.FeedUrl, "<html>"},
        {"no sha256", f.options.FeedUrl, "{\"version\":\"1.3.0\",\"url\":\"https://127.0.0.1/p\",\"size\":5}"},
        {"bad version", f.options.FeedUrl,
         FeedJson(QStringLiteral("1.3"), f.server->Base() + QStringLiteral("/package"), QByteArray(32, 'a'), 5, {})},
        {"no size", f.options.FeedUrl,
         FeedJson(QStringLiteral("1.3.0"), f.server->Base() + QStringLiteral("/package"), QByteArray(32, 'a'), 0, {})},
        {"missing feed", f.server->Base() + QStringLiteral("/elsewhere"), good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        f.server->Bodies[QStringLiteral("/feed/releases.json")] = c.Feed;
        const int before = f.server->Requests;
        FeedUpdateOptions options = f.options;
        options.FeedUrl = c.FeedUrl;
        FeedUpdateChannel channel(options);
        QFuture<std::optional<UpdateInfo>> future = channel.CheckForUpdatesAsync();
        WaitFor(future);
        // The exception is stored in the future and comes out only when the result is asked for.
        EXPECT_THROW(future.result(), Quillmere::Foundation::Exception);
        // The "http package" case is left out because its feed is fetched over https, which does
        // raise the count.
        if (c.FeedUrl.startsWith(QStringLiteral("http:"))) {
            EXPECT_EQ(f.server->Requests, before);
        }
    }
}

TEST(UpdateFeed, FollowsRedirectsOnlyWhileTheyStayOnHttps)
{
    FeedFixture f;
    REQUIRE_CERTIFICATE(f);
    const QByteArray package = Package();
    f.Publish(package, package, f.key.Sign(package));
    f.server->Bodies[QStringLiteral("/moved/releases.json")] = f.server->Bodies[QStringLiteral("/feed/releases.json")];
    // The first redirect stays on https and the same server, so the check must reach the copy
    // under "/moved".
    f.server->Redirects[QStringLiteral("/feed/releases.json")] =
        f.server->Base() + QStringLiteral("/moved/releases.json");
    EXPECT_TRUE(f.Check());

    // Same host, port and path as before with only the scheme changed, so the step down to http is
    // what must be refused.
    f.server->Redirects[QStringLiteral("/feed/releases.json")] =
        QStringLiteral("http://127.0.0.1:%1/moved/releases.json").arg(QUrl(f.server->Base()).port());
    FeedUpdateChannel channel(f.options);
    QFuture<std::optional<UpdateInfo>> future = channel.CheckForUpdatesAsync();
    WaitFor(future);
    // Stays empty when nothing is thrown, and then the expectation below fails. Looking for
    // "redirect" in the text tells a refused redirect from an ordinary connection error.
    QString message;
    try {
        future.result();
    } catch (const Quillmere::Foundation::IOException& e) {
        message = e.Message();
    }
    EXPECT_TRUE(message.contains(QLatin1String("redirect"), Qt::CaseInsensitive)) << message.toStdString();
}

TEST(UpdateFeed, UntrustedCertificateFailsTheCheck)
{
    FeedFixture f;
    REQUIRE_CERTIFICATE(f);
    const QByteArray package = Package();
    f.Publish(package, package, f.key.Sign(package));
    // The feed and its signature remain valid; only the trust in the server's certificate is taken
    // away.
    f.options.ExtraRoots.clear();
    FeedUpdateChannel channel(f.options);
    QFuture<std::optional<UpdateInfo>> future = channel.CheckForUpdatesAsync();
    WaitFor(future);
    EXPECT_THROW(future.result(), Quillmere::Foundation::IOException);
}

TEST(UpdateFeed, DownloadsASignedPackageOwnerOnlyWithProgress)
{
    FeedFixture f;
    REQUIRE_CERTIFICATE(f);
    const QByteArray package = Package();
    f.Publish(package, package, f.key.Sign(package));
    const std::optional<UpdateInfo> info = f.Check();
    ASSERT_TRUE(info);
    FeedUpdateChannel channel(f.options);
    std::vector<int> progress;
    // The callback holds progress by reference, so the vector must stay alive until WaitFor has
    // seen the download finish.
    QFuture<void> future = channel.DownloadUpdatesAsync(*info, [&](int percent) { progress.push_back(percent); });
    WaitFor(future);
    // A future without a value has no result to read, so waitForFinished is what rethrows a
    // failure.
    EXPECT_NO_THROW(future.waitForFinished());
    QFile file(info->TargetFullRelease.PackagePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), package);
    // Owner, group and other bits (Qt's "user" bits repeat the owner's for the owner).
    EXPECT_EQ(file.permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The folder needs the owner's execute bit as well, because without it the files inside could
    // not be opened.
    EXPECT_EQ(QFile::permissions(f.options.DownloadFolder) & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_FALSE(progress.empty());
    // Repeated values are allowed: 10, 10, 50, 100 passes, while a step backwards fails.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
}

TEST(UpdateFeed, TamperedOrUnsignedPackagesFailAndAreDeleted)
{
    FeedFixture f;
    REQUIRE_CERTIFICATE(f);
    const QByteArray package = Package();
    QByteArray flipped = package;
    // One changed byte among the fill, so the size still matches and the hash has to catch it.
    flipped[1000] = 'q';
    const QByteArray other = Package('o');
    // A second valid key pair: its signatures are well formed but do not belong to the public key
    // in the options.
    KeyPair stranger;
    struct Case {
        const char* What;
        QByteArray Served;
        QByteArray Described;
        std::optional<QByteArray> Signature;
        std::optional<qint64> Size;
        // Part of the expected message. It ties each case to the check that should refuse it, so a
        // failure for another reason does not pass.
        const char* Failure;
    };
    // When the hash is recomputed for the flipped package, size and hash both agree and only the
    // signature is left to refuse it. The size cases state 204809 and 204811 bytes for a package
    // of 204810, one too few and one too many.
    const Case cases[] = {
        {"one flipped byte", flipped, package, f.key.Sign(package), {}, "hash differs"},
        {"hash changed to the tampered package", flipped, flipped, f.key.Sign(package), {}, "signature is not valid"},
        {"signature of another package", package, package, f.key.Sign(other), {}, "signature is not valid"},
        {"signature by another key", package, package, stranger.Sign(package), {}, "signature is not valid"},
        {"no signature", package, package, std::nullopt, {}, "has no signature"},
        {"larger than stated", package, package, f.key.Sign(package), package.size() - 1, "larger than"},
        {"shorter than stated", package, package, f.key.Sign(package), package.size() + 1, "size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        f.Publish(c.Served, c.Described, c.Signature, c.Size);
        const std::optional<UpdateInfo> info = f.Check();
        // The check succeeds even without a signature or with a wrong size; these faults are
        // reported by the download.
        ASSERT_TRUE(info);
        FeedUpdateChannel channel(f.options);
        // An empty callback is passed, so the download also has to work without anyone following
        // its progress.
        QFuture<void> future = channel.DownloadUpdatesAsync(*info, {});
        WaitFor(future);
        QString message;
        try {
            future.waitForFinished();
        } catch (const Quillmere::Foundation::Exception& e) {
            message = e.Message();
        }
        EXPECT_TRUE(message.contains(QLatin1String(c.Failure))) << message.toStdString();
        // The cases share one download folder, so a package left behind by a refused download
        // would show up here.
        EXPECT_FALSE(QFile::exists(info->TargetFullRelease.PackagePath));
    }
}
