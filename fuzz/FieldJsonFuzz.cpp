// links: QuillmereTasksSyncClient
// Field values arrive from the sync server and from older files: whatever the text, reading it back
// (records, tag ids, column values, completion instants) must answer or fail with a format error,
// never crash; and every record that reads back writes the same way again.
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/FieldJsonContext.h"
#include "Quillmere.Tasks.Sync.Client/LogbookPolicy.h"
#include "Quillmere.Tasks.Sync.Client/SqlValues.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::FormatException;

namespace {

template <typename T>
void RoundTrip(const QString& text)
{
    try {
        const auto value = FieldJsonContext::Deserialize<std::optional<T>>(text);
        const QString written = FieldJsonContext::Serialize(value);
        if (FieldJsonContext::Deserialize<std::optional<T>>(written) != value)
            std::abort();
        if (FieldJsonContext::Serialize(FieldJsonContext::Deserialize<std::optional<T>>(written)) != written)
            std::abort();
    } catch (const FormatException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Raw UTF-16 code units, so lone surrogates reach the readers too.
    const QString text(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    RoundTrip<TodoPlacement>(text);
    RoundTrip<ChecklistPlacement>(text);
    RoundTrip<HeadingPlacement>(text);
    RoundTrip<ProjectPlacement>(text);
    RoundTrip<JournalCreation>(text);
    RoundTrip<JournalBody>(text);
    RoundTrip<SourceLink>(text);
    RoundTrip<QStringList>(text);
    for (const QString& id : TagTree::ParseIds(QStringView(text)))
        if (id.isEmpty())
            std::abort();
    try {
        SqlValues::ToSql(text);
        SqlValues::CompositeToSql(text, {QStringLiteral("a"), QStringLiteral("rank")});
    } catch (const FormatException&) {
    }
    if (const auto ticks = LogbookPolicy::CompletionTicks(QStringView(text)); ticks && *ticks < 0)
        std::abort();
    if (FieldJson::Of(text).isEmpty())
        std::abort();
    return 0;
}
