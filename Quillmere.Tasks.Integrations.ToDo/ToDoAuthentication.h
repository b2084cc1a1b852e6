#pragma once

#include "Quillmere.Tasks.Integrations.ToDo/ToDoEndpoints.h"

#include "Quillmere.Foundation/HttpTransport.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sources.Abstractions/ISourceCredentials.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <stop_token>

namespace Quillmere::Tasks::Integrations::ToDo {

// Opens an address in the system browser; false when it could not. The host supplies it (opening
// a browser is a desktop service); tests pass a fake that follows the address.
using ToDoBrowser = std::function<bool(const QUrl& address, quintptr parentWindow)>;

struct ToDoSignIn {
    QString AccessToken;
    QString HomeAccountId;
    QString UserName;
};

// Signs the user in to To Do: interactively in the browser (authorization code with PKCE and a
// loopback redirect) or silently from the sign-in blob in the credentials, refreshing the access
// token when it has less than five minutes left. Each call binds its own cache to the credentials;
// the blob is saved only when the call changed it. Codes, tokens, the verifier and the blob never
// reach a log.
class ToDoAuthentication {
public:
    ToDoAuthentication(std::shared_ptr<Foundation::IHttpTransport> http, ToDoEndpoints endpoints, ToDoBrowser browser,
                       Foundation::TimeProvider& time = Foundation::TimeProvider::System());

    // Blocking; for work on a worker thread. Failures as source failures (see the implementation),
    // a cancelled sign-in as OperationCanceledException.
    ToDoSignIn Acquire(const std::shared_ptr<Sources::Abstractions::ISourceCredentials>& credentials,
                       bool interactive, quintptr parentWindow, std::stop_token cancellation) const;

private:
    ToDoSignIn AcquireCore(const std::shared_ptr<Sources::Abstractions::ISourceCredentials>& credentials,
                           bool interactive, quintptr parentWindow, std::stop_token cancellation) const;

    std::shared_ptr<Foundation::IHttpTransport> m_http;
    ToDoEndpoints m_endpoints;
    ToDoBrowser m_browser;
    Foundation::TimeProvider* m_time;
};

} // namespace Quillmere::Tasks::Integrations::ToDo
