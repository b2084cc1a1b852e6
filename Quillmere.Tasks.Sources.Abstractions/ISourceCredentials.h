#pragma once

#include <QByteArray>
#include <QFuture>

#include <optional>
#include <stop_token>

namespace Quillmere::Tasks::Sources::Abstractions {

// Where a provider keeps its sign-in blob: an opaque byte string only the provider can read.
// Any thread may call; an implementation serialises its own store access. Argument errors are
// thrown at the call; every other failure, cancellation included, fails the returned future.
class ISourceCredentials {
public:
    virtual ~ISourceCredentials() = default;

    // The stored blob as a new array, or none when nothing is stored. The array is the caller's,
    // who overwrites it with zeros once it has read it.
    virtual QFuture<std::optional<QByteArray>> LoadAsync(std::stop_token cancellation) = 0;
    // Completes when the blob has replaced whatever was stored. The blob stays the caller's (who
    // zeroes it once the save has completed or failed): an implementation copies what it keeps and
    // keeps no reference to it. A null blob: ArgumentNullException ("credentials").
    virtual QFuture<void> SaveAsync(const QByteArray& blob, std::stop_token cancellation) = 0;
    // Completes when nothing is stored any more.
    virtual QFuture<void> DeleteAsync(std::stop_token cancellation) = 0;
};

} // namespace Quillmere::Tasks::Sources::Abstractions
