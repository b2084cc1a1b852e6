// quillmere-sync-server: the sync API over one SQLite file.
//   --host <address>  where to listen (default 127.0.0.1; anything else is plain HTTP on the network)
//   --port <number>   0 takes a free port; the port in use is printed either way
//   --data <file>     default ~/.local/share/Quillmere/SyncServer/sync.db
#include "Quillmere.Tasks.SyncServer/ForwardedAddress.h"
#include "Quillmere.Tasks.SyncServer/SqliteServerStore.h"
#include "Quillmere.Tasks.SyncServer/SyncHttpServer.h"
#include "Quillmere.Tasks.SyncServer/SyncServerCore.h"
#include "Quillmere.Tasks.SyncServer/TrustedProxyAddresses.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Logging.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

using namespace Quillmere::Foundation;
using namespace Quillmere::Tasks::SyncServer;

namespace {

// One line per event on standard error: UTC time, level, message.
class StderrLogger final : public ILogger {
public:
    // The line is built before the lock is taken, so threads wait for each other only while
    // writing.
    void Log(const LogEvent& event) override
    {
        // Indexed by the numeric value of the level, so the names must keep the order of LogLevel
        // and cover all its values.
        static const char* const names[] = {"trace", "debug", "info", "warn", "error", "critical", "none"};
        const QString line =
            QStringLiteral("%1 %2 %3\n")
                .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
                     QLatin1String(names[int(event.Level)]), FormatLogTemplate(event.MessageTemplate, event.Values));
        const QByteArray bytes = line.toUtf8();
        // Held over write and flush, because the compaction job logs from a pool thread and its
        // lines must not mix with those of the main thread.
        std::lock_guard lock(m_mutex);
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }

private:
    std::mutex m_mutex;
};

// OnSignal writes to end 1 and the notifier in main watches end 0. Global because a signal handler
// is handed no context of its own.
int g_signalPipe[2] = {-1, -1};

// Limited to write(), which may be called in a signal handler; Qt, the logger and memory
// allocation may not be used here.
void OnSignal(int)
{
    // The value means nothing, only its arrival does. The '!' below is needed because some
    // compilers warn about an unused result despite a plain cast to void.
    const char byte = 1;
    (void)!::write(g_signalPipe[1], &byte, 1);
}

// The values fill the placeholders of the template, which is how the calls below pass {Host} and
// {Error}.
void Log(ILogger& logger, LogLevel level, const QString& messageTemplate, const QVariantList& values)
{
    LogEvent event;
    event.Level = level;
    event.EventName = QStringLiteral("Server");
    event.MessageTemplate = messageTemplate;
    event.Values = values;
    logger.Log(event);
}

} // namespace

// Checks the whole command line before the data file is opened or a socket bound. Exit code 2
// means an argument refused by the checks below, 1 a store or core that could not be set up or an
// address that could not be listened on; otherwise the code is the event loop's.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillmere-sync-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Quillmere Tasks sync server."));
    parser.addHelpOption();
    const QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("Address to listen on."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: a free one)."),
                                        QStringLiteral("number"), QStringLiteral("8080"));
    // The generic location carries no application name, so the folders are spelled out here and do
    // not depend on the name set above.
    const QString defaultData = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                    .filePath(QStringLiteral("Quillmere/SyncServer/sync.db"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("The data file."),
                                        QStringLiteral("file"), defaultData);
    const QCommandLineOption headOption(
        QStringLiteral("request-head-seconds"),
        QStringLiteral("Seconds a request head may take to arrive before it is answered 408 (default 10)."),
        QStringLiteral("seconds"), QStringLiteral("10"));
    const QCommandLineOption proxyOption(
        QStringLiteral("trusted-proxy"),
        QStringLiteral("A proxy in front that writes the client's address into the real-ip header: an IPv4 or "
                       "IPv6 address, or a name standing for every address it resolves to (repeatable)."),
        QStringLiteral("address or name"));
    const QCommandLineOption realIpOption(
        QStringLiteral("real-ip-header"),
        QStringLiteral("The header the trusted proxies write the client's address into (default X-Forwarded-For; "
                       "Forwarded is read for its for= values). Every other forwarding header is ignored."),
        QStringLiteral("name"), QStringLiteral("X-Forwarded-For"));
    parser.addOptions({hostOption, portOption, dataOption, headOption, proxyOption, realIpOption});
    // Ends the process itself on --help or an unknown option, so nothing below runs then.
    parser.process(app);

    auto logger = std::make_shared<StderrLogger>();
    const QString hostText = parser.value(hostOption);
    // QHostAddress reads numeric addresses only, so "localhost" is mapped by hand to 127.0.0.1.
    // Any other name gives a null address, which is refused below.
    const QHostAddress host = hostText.compare(u"localhost", Qt::CaseInsensitive) == 0
                                  ? QHostAddress(QHostAddress::LocalHost)
                                  : QHostAddress(hostText);
    bool portOk = false;
    // Fails for "-1" or "http", but "70000" converts well and is caught by the range check below.
    const uint port = parser.value(portOption).toUInt(&portOk);
    bool headOk = false;
    const uint headSeconds = parser.value(headOption).toUInt(&headOk);
    if (!headOk || headSeconds < 1 || headSeconds > 3600) {
        std::fprintf(stderr, "quillmere-sync-server: --request-head-seconds takes a number from 1 to 3600.\n");
        return 2;
    }
    QList<QHostAddress> trustedProxies;
    for (const QString& text : parser.values(proxyOption)) {
        try {
            // One name can add several addresses. Names are resolved here, once, and the options
            // receive only the resulting addresses, so a proxy that moves to another address needs
            // a restart.
            trustedProxies += TrustedProxyAddresses::Of(text);
        } catch (const ArgumentException& e) {
            std::fprintf(stderr, "quillmere-sync-server: %s\n", e.what());
            return 2;
        }
    }
    // Characters outside Latin-1 become '?', which is no token character, so such a name is
    // refused below, as is an empty one.
    const QByteArray realIpHeader = parser.value(realIpOption).trimmed().toLatin1();
    if (!ForwardedAddress::IsHeaderName(realIpHeader)) {
        std::fprintf(stderr, "quillmere-sync-server: --real-ip-header takes a header name, such as X-Forwarded-For "
                             "or Forwarded.\n");
        return 2;
    }
    // The range check must come before the cast to quint16 further down: 65536 would wrap to 0 and
    // silently ask for any free port.
    if (host.isNull() || !portOk || port > 65535) {
        std::fprintf(
            stderr,
            "quillmere-sync-server: --host takes an IP address or localhost and --port a number from 0 to 65535.\n");
        return 2;
    }
    if (!host.isLoopback())
        Log(*logger, LogLevel::Warning,
            QStringLiteral(
                "Listening on {Host}, beyond this machine: traffic is plain HTTP, so put a TLS proxy in front."),
            {host.toString()});

    std::shared_ptr<SyncServerCore> core;
    try {
        auto store = std::make_shared<SqliteServerStore>(parser.value(dataOption));
        SyncServerOptions options;
        options.RequestHeadTimeout = std::chrono::seconds(headSeconds);
        options.TrustedProxies = trustedProxies;
        options.RealIpHeader = realIpHeader;
        core = std::make_shared<SyncServerCore>(store, options, TimeProvider::System(), logger);
    } catch (const Exception& e) {
        std::fprintf(stderr, "quillmere-sync-server: %s\n", e.what());
        return 1;
    }
    SyncHttpServer server(core, logger);
    // Returns the port really in use, which differs from the requested one when that was 0; a
    // result of 0 means failure.
    const quint16 listening = server.Listen(host, quint16(port));
    if (listening == 0) {
        std::fprintf(stderr, "quillmere-sync-server: cannot listen on %s port %u.\n", qPrintable(host.toString()),
                     port);
        return 1;
    }
    const QString shown =
        host.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + host.toString() + u']' : host.toString();
    std::printf("Listening on http://%s:%u\n", qPrintable(shown), unsigned(listening));
    // Standard output is buffered in blocks when it is a pipe, so without the flush a program
    // waiting to read the port would not see the line.
    std::fflush(stdout);

    // Compaction once at start and then daily, off the thread that serves requests.
    QTimer compaction;
    // The job holds its own references to core and logger, and the timer's slot only queues it and
    // returns. The catch belongs inside the job, since an exception leaving a pool thread would
    // end the process.
    auto compact = [core, logger] {
        QThreadPool::globalInstance()->start([core, logger] {
            try {
                core->Compact();
            } catch (const std::exception& e) {
                Log(*logger, LogLevel::Error, QStringLiteral("Compaction failed: {Error}"),
                    {QString::fromUtf8(e.what())});
            }
        });
    };
    QObject::connect(&compaction, &QTimer::timeout, &app, compact);
    compaction.start(std::chrono::duration_cast<std::chrono::milliseconds>(core->Options().CompactionInterval));
    // The timer first fires after a full interval, so the run at start needs this call.
    compact();

    // SIGINT and SIGTERM end the event loop through a pipe, outside the signal handler.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        // Installed only once the pair exists, as the handler writes to it.
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
    }
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    // Runs in the event loop on the main thread, where ordinary Qt calls are allowed again.
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    const int code = app.exec();
    server.Stop();
    // The loop has ended, so events still queued at this point are delivered only by this call.
    QCoreApplication::processEvents();
    server.Flush();
    // Lets a compaction that is still running finish before the process exits.
    QThreadPool::globalInstance()->waitForDone();
    return code;
}
