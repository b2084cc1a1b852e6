#pragma once

#include "Quillmere.Tasks.Sources.Abstractions/ISourceCredentials.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceArea.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceConnection.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceItem.h"

#include <QFuture>
#include <QList>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <stop_token>

namespace Quillmere::Tasks::Sources::Abstractions {

// One external task service, read only. A provider keeps no per-call state: calls may overlap,
// each with its own credentials. Whatever it keeps between calls lives in the credentials' blob.
//
// Failures the provider recognises fail the future with SourceException; a requested cancellation
// with Foundation::OperationCanceledException; anything else (a store failure inside the
// credentials) passes through unchanged. Argument errors are thrown at the call.
class ISource {
public:
    virtual ~ISource() = default;

    // The one interactive operation: may show sign-in UI owned by the native window parentWindow
    // (0 for none), saves the new sign-in state through the credentials, and returns the account with
    // all of its areas. A sign-in the user cancels fails with OperationCanceledException.
    virtual QFuture<SourceConnection> ConnectAsync(quintptr parentWindow,
                                                   std::shared_ptr<ISourceCredentials> credentials,
                                                   std::stop_token cancellation) = 0;
    // Every area of the account in the source's order; signs in from the stored blob only.
    virtual QFuture<QList<SourceArea>> ListAreasAsync(std::shared_ptr<ISourceCredentials> credentials,
                                                      std::stop_token cancellation) = 0;
    // The current items of one area, each with AreaId equal to the area's Id. A missing area:
    // ArgumentNullException ("area").
    virtual QFuture<QList<SourceItem>> FetchAsync(std::optional<SourceArea> area,
                                                  std::shared_ptr<ISourceCredentials> credentials,
                                                  std::stop_token cancellation) = 0;
};

} // namespace Quillmere::Tasks::Sources::Abstractions
