#pragma once

#include "Quillmere.Tasks.Sync.Core/Operation.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace Quillmere::Tasks::Sync::Client {

// The encoded sizes of push request bodies, with each operation measured once: a batch's body is
// the request's envelope, the operations' own sizes and the commas between them, so a batch that
// is cut shorter is sized by a sum, not by encoding it again. One object serves one push; an
// operation is known by its id (a re-stamped one has a new id and is measured anew).
class PushBodySizes {
public:
    // Runs for every operation that is measured (a test seam).
    using MeasureHook = std::function<void(const Sync::Core::Operation&)>;

    explicit PushBodySizes(std::int32_t schemaVersion, MeasureHook hook = {});

    // The operation's size as one element of the request's list, in UTF-8 bytes.
    std::int64_t Of(const Sync::Core::Operation& operation);
    // The size of the request body that carries this operation alone.
    std::int64_t Alone(const Sync::Core::Operation& operation) { return m_envelope + Of(operation); }
    // The size of the request body that carries the whole batch.
    std::int64_t Body(const QList<Sync::Core::Operation>& batch);
    // How many leading operations of the batch one body of at most limit bytes carries (0 when the
    // first alone is over it).
    qsizetype Fitting(const QList<Sync::Core::Operation>& batch, std::int64_t limit);

private:
    std::int64_t m_envelope;
    MeasureHook m_hook;
    QHash<QString, std::int64_t> m_sizes;
};

} // namespace Quillmere::Tasks::Sync::Client
