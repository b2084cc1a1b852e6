#pragma once

#include "Quillmere.Tasks.Integrations.ToDo/ToDoAuthentication.h"
#include "Quillmere.Tasks.Integrations.ToDo/ToDoGraph.h"

#include "Quillmere.Tasks.Sources.Abstractions/ISource.h"

namespace Quillmere::Tasks::Integrations::ToDo {

// The Microsoft To Do source: signs in and reads lists and open tasks through Graph. Keeps no
// mutable state; every call signs in on its own from the credentials it is given.
class ToDoSource final : public Sources::Abstractions::ISource {
public:
    ToDoSource(std::shared_ptr<Foundation::IHttpTransport> http, ToDoEndpoints endpoints, ToDoBrowser browser,
               Foundation::TimeProvider& time = Foundation::TimeProvider::System());

    QFuture<Sources::Abstractions::SourceConnection>
    ConnectAsync(quintptr parentWindow, std::shared_ptr<Sources::Abstractions::ISourceCredentials> credentials,
                 std::stop_token cancellation) override;
    QFuture<QList<Sources::Abstractions::SourceArea>>
    ListAreasAsync(std::shared_ptr<Sources::Abstractions::ISourceCredentials> credentials,
                   std::stop_token cancellation) override;
    QFuture<QList<Sources::Abstractions::SourceItem>>
    FetchAsync(std::optional<Sources::Abstractions::SourceArea> area,
               std::shared_ptr<Sources::Abstractions::ISourceCredentials> credentials,
               std::stop_token cancellation) override;

private:
    std::shared_ptr<const ToDoAuthentication> m_authentication;
    std::shared_ptr<const ToDoGraph> m_graph;
};

} // namespace Quillmere::Tasks::Integrations::ToDo
