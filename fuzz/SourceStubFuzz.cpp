// links: QuillmereTasksSyncClient
// A source stub file is whatever a developer or a test wrote, and the cache payloads are read back
// from the data file: whatever the bytes, reading them must give a document or a source failure
// (stub), or an item or a format error (payloads), never a crash; and every item read writes and
// reads back equal.
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceException.h"
#include "Quillmere.Tasks.Sync.Client/InvalidDataException.h"
#include "Quillmere.Tasks.Sync.Client/SourcePayloads.h"
#include "Quillmere.Tasks.Sync.Client/SourceStubDocument.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Foundation::FormatException;
using Quillmere::Tasks::Sources::Abstractions::SourceException;
using Quillmere::Tasks::Sources::Abstractions::SourceItem;

namespace {

void ItemRoundTrip(const SourceItem& item)
{
    const auto back = SourcePayloads::ReadItem(SourcePayloads::ItemPayload(item));
    if (!back || !(*back == item))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QTimeZone zone("Europe/Berlin");
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const SourceStubDocument document = SourceStubDocument::Parse(bytes, zone);
        for (const SourceItem& item : document.Items) {
            if (!item.Url.isValid() || item.Url.host().isEmpty())
                std::abort();
            ItemRoundTrip(item);
        }
    } catch (const SourceException& e) {
        if (e.Code() != SourceException::Other)
            std::abort();
    }

    const QString text = QString::fromUtf8(bytes);
    (void)SourceStubDocument::ParseTime(text, zone);
    try {
        if (const auto item = SourcePayloads::ReadItem(text))
            ItemRoundTrip(*item);
    } catch (const FormatException&) {
    }
    try {
        if (const auto connection = SourcePayloads::ReadConnection(text)) {
            const auto back = SourcePayloads::ReadConnection(SourcePayloads::ConnectionPayload(*connection));
            if (!back || back->AccountId != connection->AccountId || bool(back->Areas) != bool(connection->Areas) ||
                (back->Areas && *back->Areas != *connection->Areas))
                std::abort();
        }
    } catch (const FormatException&) {
    }
    return 0;
}
