/*
 * Each operation checks its arguments on the calling thread, then hands Async::Run a job that
 * first acquires an access token and then asks Graph with it. Only the connect passes the
 * interactive flag and a window; the list and the fetch sign in from the credentials alone. The
 * jobs share no mutable state, so calls may overlap.
 */
#include "Quillmere.Tasks.Integrations.ToDo/ToDoSource.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"

namespace Quillmere::Tasks::Integrations::ToDo {

using Sources::Abstractions::ISourceCredentials;
using Sources::Abstractions::SourceArea;
using Sources::Abstractions::SourceConnection;
using Sources::Abstractions::SourceItem;

// Both helpers get their own copy of http and endpoints, so neither may be moved here; browser
// goes to the authentication alone and can be.
ToDoSource::ToDoSource(std::shared_ptr<Foundation::IHttpTransport> http, ToDoEndpoints endpoints, ToDoBrowser browser,
                       Foundation::TimeProvider& time)
    : m_authentication(std::make_shared<const ToDoAuthentication>(http, endpoints, std::move(browser), time)),
      m_graph(std::make_shared<const ToDoGraph>(http, endpoints))
{
}

QFuture<SourceConnection> ToDoSource::ConnectAsync(quintptr parentWindow,
                                                   std::shared_ptr<ISourceCredentials> credentials,
                                                   std::stop_token cancellation)
{
    // Checked outside the job, so that a missing argument throws at the call, as ISource requires,
    // and does not fail the future.
    if (!credentials)
        throw Foundation::ArgumentNullException(QStringLiteral("credentials"));
    // The job captures the two shared pointers and not this, so it can outlive the source.
    return Foundation::Async::Run<SourceConnection>(
        [auth = m_authentication, graph = m_graph, parentWindow, credentials, cancellation] {
            const ToDoSignIn signIn = auth->Acquire(credentials, true, parentWindow, cancellation);
            // The new cache is already in the credentials; a failing list request fails the connect.
            QList<SourceArea> areas = graph->ListAreas(signIn.AccessToken, cancellation);
            // MakeAreas allocates a new list, and connections compare lists by pointer, so the
            // results of two connects are unequal even for the same account and areas.
            return SourceConnection{signIn.HomeAccountId, signIn.UserName, SourceConnection::MakeAreas(std::move(areas))};
        });
}

QFuture<QList<SourceArea>> ToDoSource::ListAreasAsync(std::shared_ptr<ISourceCredentials> credentials,
                                                      std::stop_token cancellation)
{
    if (!credentials)
        throw Foundation::ArgumentNullException(QStringLiteral("credentials"));
    return Foundation::Async::Run<QList<SourceArea>>([auth = m_authentication, graph = m_graph, credentials,
                                                      cancellation] {
        const ToDoSignIn signIn = auth->Acquire(credentials, false, 0, cancellation);
        return graph->ListAreas(signIn.AccessToken, cancellation);
    });
}

QFuture<QList<SourceItem>> ToDoSource::FetchAsync(std::optional<SourceArea> area,
                                                  std::shared_ptr<ISourceCredentials> credentials,
                                                  std::stop_token cancellation)
{
    // Tested before the credentials: when both are missing, the error names "area".
    if (!area)
        throw Foundation::ArgumentNullException(QStringLiteral("area"));
    if (!credentials)
        throw Foundation::ArgumentNullException(QStringLiteral("credentials"));
    // Copies the area out of the optional, so the job holds a plain value that is known to be
    // there.
    return Foundation::Async::Run<QList<SourceItem>>([auth = m_authentication, graph = m_graph, area = *area,
                                                      credentials, cancellation] {
        const ToDoSignIn signIn = auth->Acquire(credentials, false, 0, cancellation);
        return graph->Fetch(area, signIn.AccessToken, cancellation);
    });
}

} // namespace Quillmere::Tasks::Integrations::ToDo
