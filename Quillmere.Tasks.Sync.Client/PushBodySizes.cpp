/*
 * Works out how many bytes a push request body takes by adding up parts that are serialized once.
 * The envelope is measured at construction, and Of fills a cache by operation id that Body and
 * Fitting share.
 */
#include "Quillmere.Tasks.Sync.Client/PushBodySizes.h"

#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

namespace Quillmere::Tasks::Sync::Client {

namespace {

// The body of a request with an empty list: every operation adds its own size, and each but the
// first a comma.
std::int64_t EnvelopeSize(std::int32_t schemaVersion)
{
    // The list is present but empty, so its brackets are counted in the envelope.
    Core::PushRequest empty;
    empty.SchemaVersion = schemaVersion;
    empty.Operations.emplace();
    return Core::SyncJsonContext::SerializeUtf8(empty).size();
}

} // namespace

PushBodySizes::PushBodySizes(std::int32_t schemaVersion, MeasureHook hook)
    : m_envelope(EnvelopeSize(schemaVersion)), m_hook(std::move(hook))
{
}

std::int64_t PushBodySizes::Of(const Core::Operation& operation)
{
    const auto known = m_sizes.constFind(operation.OpId);
    if (known != m_sizes.cend())
        return *known;
    if (m_hook)
        m_hook(operation);
    const std::int64_t size = Core::SyncJsonContext::SerializeUtf8(Core::OperationDto::From(operation)).size();
    m_sizes.insert(operation.OpId, size);
    return size;
}

std::int64_t PushBodySizes::Body(const QList<Core::Operation>& batch)
{
    std::int64_t total = m_envelope;
    for (qsizetype i = 0; i < batch.size(); ++i)
        total += Of(batch[i]) + (i > 0 ? 1 : 0);
    return total;
}

// A total equal to the limit still fits. With an envelope of 40, operations of 100 and 50 and a
// limit of 150, the totals are 140 and 191, so the result is 1.
qsizetype PushBodySizes::Fitting(const QList<Core::Operation>& batch, std::int64_t limit)
{
    std::int64_t total = m_envelope;
    for (qsizetype i = 0; i < batch.size(); ++i) {
        total += Of(batch[i]) + (i > 0 ? 1 : 0);
        if (total > limit)
            return i;
    }
    return batch.size();
}

} // namespace Quillmere::Tasks::Sync::Client
