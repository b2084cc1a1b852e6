#pragma once

#include <QString>
#include <QUrl>

#include <chrono>

namespace Quillmere::Tasks::Integrations::ToDo {

// Where the To Do provider talks to. The defaults are the public service; tests point them at
// loopback fakes.
struct ToDoEndpoints {
    // Scheme, host and port of the Graph service; the provider adds the paths.
    QUrl GraphBase = QUrl(QStringLiteral("https://graph.microsoft.com"));
    // Host of the To Do web application that opens a task.
    QString WebHost = QStringLiteral("to-do.live.com");

    // The identity service (personal accounts) and the application registered with it. No client
    // id is registered for this program, so there is none by default and a sign-in fails until
    // one is set.
    QUrl AuthorizeUrl = QUrl(QStringLiteral("https://login.microsoftonline.com/consumers/oauth2/v2.0/authorize"));
    QUrl TokenUrl = QUrl(QStringLiteral("https://login.microsoftonline.com/consumers/oauth2/v2.0/token"));
    QString ClientId;
    // How long an interactive sign-in waits for the browser to come back.
    std::chrono::milliseconds InteractiveTimeout = std::chrono::minutes(5);
};

} // namespace Quillmere::Tasks::Integrations::ToDo
