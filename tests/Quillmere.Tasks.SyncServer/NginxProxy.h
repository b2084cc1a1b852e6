#pragma once

// nginx in front of a loopback port, configured as the README's "Behind a proxy" shows, for the
// tests that run the sync client through a real proxy.
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace Quillmere::Testing {

// One nginx process (no master, no daemon, its files in a folder of its own) listening on a free
// loopback port and passing every request to the target port with the README's location block.
// Stopped when destroyed.
class NginxProxy {
public:
    // The nginx program (on the PATH or in /usr/sbin), or an empty text when it is not installed.
    static QString Program()
    {
        QString found = QStandardPaths::findExecutable(QStringLiteral("nginx"));
        if (found.isEmpty())
            found = QStandardPaths::findExecutable(QStringLiteral("nginx"),
                                                   {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
        return found;
    }
    // What a test that needs nginx says when it skips.
    static const char* Missing() { return "nginx is not installed (scripts/setup installs it); this case needs it"; }

    // How nginx is configured beyond the README's location block.
    struct Options {
        // Its own 502, 503 and 504 pages (the server down or too slow) are JSON error bodies of the
        // shape the server writes, as some gateways are configured to answer.
        bool jsonErrorPages = false;
        // client_max_body_size as the README sets it; an empty text leaves nginx's default (1 MiB),
        // over which nginx answers a push with its own 413 page.
        QString bodyLimit = QStringLiteral("17m");
        // The server's time header is dropped from every answer: a server that writes no such header.
        bool hideServerTime = false;
        // A push of a million bytes or more is answered with nginx's own 408 page, as a proxy answers
        // an upload that comes too slowly for it; nothing of it reaches the server.
        bool timeOutLargePushes = false;
        // Every push is answered with nginx's own page of this status (a gateway whose route to the
        // push endpoint is down); everything else passes.
        std::optional<int> pushStatus;
        // nginx's own 413 (a body over its limit) is this JSON page instead of its HTML one, as a
        // gateway configured to answer in JSON writes it; none: its HTML page. Written between single
        // quotes, so it holds none.
        QString tooLargePage;
    };

    // Starts nginx; Port() stays 0 and Failure() says why when it does not come up.
    explicit NginxProxy(std::uint16_t targetPort, bool jsonErrorPages = false)
        : NginxProxy(targetPort, WithJsonErrorPages(jsonErrorPages))
    {
    }
    NginxProxy(std::uint16_t targetPort, Options options) : m_options(std::move(options))
    {
        const QString program = Program();
        if (program.isEmpty()) {
            m_failure = QString::fromLatin1(Missing());
            return;
        }
        for (int attempt = 0; attempt < 5 && m_port == 0; ++attempt) {
            const std::uint16_t port = FreePort();
            if (!WriteConfig(port, targetPort))
                return;
            m_process = std::make_unique<QProcess>();
            m_process->setProcessChannelMode(QProcess::MergedChannels);
            m_process->start(program, {QStringLiteral("-p"), m_folder.Path() + u'/', QStringLiteral("-c"),
                                       m_folder.File(QStringLiteral("nginx.conf")), QStringLiteral("-e"),
                                       m_folder.File(QStringLiteral("error.log"))});
            if (!m_process->waitForStarted(10'000)) {
                m_failure = QStringLiteral("nginx did not start: ") + m_process->errorString();
                return;
            }
            if (Listening(port))
                m_port = port;
            else
                Stop(); // the port was taken meanwhile, or nginx refused its configuration
        }
    }
    NginxProxy(const NginxProxy&) = delete;
    NginxProxy& operator=(const NginxProxy&) = delete;
    ~NginxProxy() { Stop(); }

    std::uint16_t Port() const { return m_port; }
    QUrl Address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port)); }
    const QString& Failure() const { return m_failure; }

private:
    static Options WithJsonErrorPages(bool jsonErrorPages)
    {
        Options options;
        options.jsonErrorPages = jsonErrorPages;
        return options;
    }

    static std::uint16_t FreePort()
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return 0;
        return probe.serverPort();
    }

    bool WriteConfig(std::uint16_t port, std::uint16_t targetPort)
    {
        const QString dir = m_folder.Path();
        // Around the README's location block: only what a process of the test's own user needs
        // (its pid, log and temporary files in the folder, one process in the foreground).
        // The README's location block, with the test's choices.
        QString location = QStringLiteral(R"(            proxy_pass http://127.0.0.1:%1;
            proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;
            proxy_buffering off;
            proxy_read_timeout 90s;
)")
                               .arg(targetPort);
        if (!m_options.bodyLimit.isEmpty())
            location += QStringLiteral("            client_max_body_size %1;\n").arg(m_options.bodyLimit);
        if (m_options.hideServerTime)
            location += QStringLiteral("            proxy_hide_header Quillmere-Server-Time;\n");
        QString extra;
        if (m_options.timeOutLargePushes)
            extra += QStringLiteral(R"(        location = /v1/sync/push {
            if ($content_length ~ "^[0-9]{7,}$") {
                return 408 "<html><head><title>408 Request Time-out</title></head><body><center><h1>408 Request Time-out</h1></center></body></html>\n";
            }
%1        }
)")
                         .arg(location);
        if (m_options.pushStatus)
            extra += QStringLiteral(R"(        location = /v1/sync/push {
            return %1 "<html><body><center><h1>%1</h1></center></body></html>\n";
        }
)")
                         .arg(*m_options.pushStatus);
        if (!m_options.tooLargePage.isEmpty())
            extra += QStringLiteral(R"(        error_page 413 = @tooLarge;
        location @tooLarge {
            default_type application/json;
            return 413 '%1';
        }
)")
                         .arg(m_options.tooLargePage);
        if (m_options.jsonErrorPages)
            extra += QStringLiteral(R"(        error_page 502 503 504 = @gateway;
        location @gateway {
            default_type application/json;
            return 502 '{"error":"bad_gateway","message":"The upstream server is not reachable."}';
        }
)");
        // Around the README's location block: only what a process of the test's own user needs
        // (its pid, log and temporary files in the folder, one process in the foreground).
        const QString config = QStringLiteral(R"(daemon off;
master_process off;
pid %1/nginx.pid;
error_log %1/error.log warn;
events { worker_connections 256; }
http {
    access_log off;
    client_body_temp_path %1/body;
    proxy_temp_path %1/proxy;
    fastcgi_temp_path %1/fastcgi;
    uwsgi_temp_path %1/uwsgi;
    scgi_temp_path %1/scgi;
    server {
        listen 127.0.0.1:%2;
        location / {
%3        }
%4    }
}
)")
                                   .arg(dir)
                                   .arg(port)
                                   .arg(location, extra);
        QFile file(m_folder.File(QStringLiteral("nginx.conf")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config.toUtf8()) < 0) {
            m_failure = QStringLiteral("The nginx configuration could not be written.");
            return false;
        }
        return true;
    }

    // Waits until nginx accepts connections on the port, or has ended.
    bool Listening(std::uint16_t port)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            if (m_process->state() == QProcess::NotRunning) {
                m_failure = QStringLiteral("nginx ended: ") + QString::fromUtf8(m_process->readAll());
                return false;
            }
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(500))
                return true;
            m_process->waitForFinished(50);
        }
        m_failure = QStringLiteral("nginx did not listen on port %1").arg(port);
        return false;
    }

    void Stop()
    {
        if (!m_process)
            return;
        m_process->kill();
        m_process->waitForFinished(10'000);
        m_process.reset();
    }

    Options m_options;
    TempFolder m_folder;
    std::unique_ptr<QProcess> m_process;
    std::uint16_t m_port = 0;
    QString m_failure;
};

} // namespace Quillmere::Testing
