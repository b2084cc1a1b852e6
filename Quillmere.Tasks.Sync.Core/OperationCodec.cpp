/*
 * Turns one operation into a compact byte record and back. Encode checks the whole operation
 * first, then writes version, flags, the stamp's parts and the remaining texts; Decode reads them
 * in the same order and puts the stamp together again. The flags byte tells which texts were left
 * out or replaced by a table code, so both sides must agree on it. Positions in the two tables are
 * part of the stored form: moving or removing an entry would change what existing records mean.
 */
#include "Quillmere.Tasks.Sync.Core/OperationCodec.h"

#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Utf8.h"

#include <cstring>

using namespace Quillmere::Foundation;

namespace Quillmere::Tasks::Sync::Core {

namespace {

constexpr std::uint8_t CanonicalOpIdFlag = 0x01;
// Three bits hold the table position plus one, and 0 means the type follows as text. The seven
// entries fill them: an eighth would give 8 * 2 = 16, which is FieldCodeFlag.
constexpr std::uint8_t EntityMask = 0x0E;
constexpr std::uint8_t FieldCodeFlag = 0x10;
// At seven bits a byte, nine bytes carry 63 bits, so a 64-bit value can need a tenth.
constexpr std::size_t MaxVarintBytes = 10;

// ---- ByteArrayBufferWriter ----------------------------------------------------------------------

} // namespace

ByteArrayBufferWriter::ByteArrayBufferWriter(qsizetype initialCapacity)
{
    m_buffer.resize(std::max<qsizetype>(initialCapacity, 1));
}

// Growing may move the buffer, so a span from an earlier call must not be used after this one.
// With 120 of 128 bytes written, a request for 20 needs 140 and the buffer doubles to 256.
std::span<std::byte> ByteArrayBufferWriter::GetSpan(std::size_t sizeHint)
{
    const qsizetype needed = m_written + qsizetype(std::max<std::size_t>(sizeHint, 1));
    if (needed > m_buffer.size())
        m_buffer.resize(std::max(needed, m_buffer.size() * 2));
    return {reinterpret_cast<std::byte*>(m_buffer.data()) + m_written, std::size_t(m_buffer.size() - m_written)};
}

void ByteArrayBufferWriter::Advance(std::size_t count)
{
    // The limit is the whole free tail of the buffer, not the size asked for in GetSpan.
    if (count > std::size_t(m_buffer.size() - m_written))
        throw InvalidOperationException(QStringLiteral("Cannot advance past the end of the buffer."));
    m_written += qsizetype(count);
}

namespace {

// ---- writing --------------------------------------------------------------------------------------

std::size_t VarintSize(std::uint64_t value)
{
    // Must count exactly the bytes PutVarint writes, since WriteString reserves its space by this
    // number.
    std::size_t n = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}

// Low seven bits first, with the high bit set on every byte but the last: 300 becomes 0xAC 0x02.
// The caller must provide the room; nothing is checked here.
std::size_t PutVarint(std::byte* out, std::uint64_t value)
{
    std::size_t n = 0;
    while (value >= 0x80) {
        out[n++] = std::byte((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out[n++] = std::byte(value);
    return n;
}

void WriteByte(IByteBufferWriter& writer, std::uint8_t value)
{
    writer.GetSpan(1)[0] = std::byte(value);
    writer.Advance(1);
}

void WriteVarint(IByteBufferWriter& writer, std::uint64_t value)
{
    // Asks for the longest form whatever the value, but advances only by the bytes used.
    const auto span = writer.GetSpan(MaxVarintBytes);
    writer.Advance(PutVarint(span.data(), value));
}

bool IsAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// A text as its UTF-8 bytes (U+FFFD for a lone surrogate), length first. The byte count is known before
// anything is written, and the writer is asked for exactly the space the string takes.
void WriteString(IByteBufferWriter& writer, const QString& text)
{
    // In ASCII text each UTF-16 unit is one byte, so the length is known without converting and no
    // temporary array is needed.
    if (IsAscii(text)) {
        const std::size_t count = std::size_t(text.size());
        const auto span = writer.GetSpan(VarintSize(count) + count);
        std::size_t n = PutVarint(span.data(), count);
        for (const QChar c : text)
            span[n++] = std::byte(c.unicode());
        writer.Advance(n);
        return;
    }
    const QByteArray utf8 = ToUtf8(text);
    const std::size_t count = std::size_t(utf8.size());
    const auto span = writer.GetSpan(VarintSize(count) + count);
    const std::size_t n = PutVarint(span.data(), count);
    std::memcpy(span.data() + n, utf8.constData(), count);
    writer.Advance(n + count);
}

// An absent text would be written with length 0 and come back as an empty one, so it is refused
// instead of losing the difference.
void RequirePresent(const QString& member, const char* name)
{
    if (member.isNull())
        throw ArgumentNullException(QStringLiteral("operation"),
                                    QStringLiteral("Operation.%1 must not be absent.").arg(QLatin1StringView(name)));
}

// ---- reading --------------------------------------------------------------------------------------

[[noreturn]] void UnexpectedEnd()
{
    throw FormatException(QStringLiteral("Unexpected end of encoded operation."));
}

// A cursor over bytes it does not own, which must outlive it. Reads check what is left before
// moving, so the position never passes the size and the subtraction in String cannot wrap below
// zero.
class Reader {
public:
    explicit Reader(QByteArrayView bytes)
        : m_data(reinterpret_cast<const unsigned char*>(bytes.data())), m_size(std::size_t(bytes.size()))
    {
    }

    std::size_t Position() const { return m_pos; }

    std::uint8_t Byte()
    {
        if (m_pos >= m_size)
            UnexpectedEnd();
        return m_data[m_pos++];
    }

    // The reverse of PutVarint: 0xAC 0x02 gives 0x2C + (2 << 7) = 44 + 256 = 300.
    std::uint64_t Varint()
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < MaxVarintBytes; ++i) {
            const std::uint8_t b = Byte();
            // A tenth byte that announces another one is refused, which also keeps the shift at 63
            // or less.
            if (i == MaxVarintBytes - 1 && (b & 0x80))
                throw FormatException(QStringLiteral("Varint too long."));
            value |= std::uint64_t(b & 0x7F) << (7 * i); // the tenth group's bits above 64 drop out
            if (!(b & 0x80))
                break;
        }
        return value;
    }

    QString String()
    {
        const std::uint64_t length = Varint();
        // Compared in 64 bits: a corrupt length can neither wrap nor run past the end.
        if (length > m_size - m_pos)
            UnexpectedEnd();
        const unsigned char* p = m_data + m_pos;
        const std::size_t n = std::size_t(length);
        m_pos += n;
        // Pure ASCII is the same in Latin-1, so it can skip the UTF-8 decoding below.
        bool ascii = true;
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i] >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (ascii) {
            // Never a null text: an empty string decodes as an empty, present text.
            static const char empty = 0;
            return QString::fromLatin1(QByteArrayView(n ? reinterpret_cast<const char*>(p) : &empty, qsizetype(n)));
        }
        // Bytes that are not valid UTF-8 do not end the decoding here: they go on to the lenient
        // reading.
        if (auto strict = FromUtf8Strict(QByteArrayView(reinterpret_cast<const char*>(p), qsizetype(n))))
            return *std::move(strict);
        return FromUtf8Lenient(QByteArrayView(reinterpret_cast<const char*>(p), qsizetype(n)));
    }

private:
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

} // namespace

const QStringList& OperationCodec::EntityTypes()
{
    // Add no entry without widening EntityMask, and keep the order: the position is what records
    // store.
    static const QStringList table = {
        QStringLiteral("area"), QStringLiteral("project"),        QStringLiteral("heading"), QStringLiteral("todo"),
        QStringLiteral("checklist_item"), QStringLiteral("tag"), QStringLiteral("account"),
    };
    return table;
}

const QStringList& OperationCodec::FieldNames()
{
    // New names go at the end, so that older codes keep their meaning. A code is written as one
    // byte, which leaves room for positions up to 255.
    static const QStringList table = {
        QStringLiteral("title"),          QStringLiteral("notes"),       QStringLiteral("placement"),
        QStringLiteral("heading_placement"), QStringLiteral("project_placement"), QStringLiteral("rank"),
        QStringLiteral("status"),         QStringLiteral("completed_at"), QStringLiteral("when_date"),
        QStringLiteral("when_evening"),   QStringLiteral("deadline"),    QStringLiteral("reminder"),
        QStringLiteral("tags"),           QStringLiteral("repeat_rule"), QStringLiteral("series_id"),
        QStringLiteral("occurrence"),     QStringLiteral("trashed"),     QStringLiteral("deleted"),
        QStringLiteral("checked"),        QStringLiteral("parent_id"),   QStringLiteral("shortcut"),
        QStringLiteral("schema_version"), QStringLiteral("migrations"),
    };
    return table;
}

// A result of -1 is no error for Encode: it makes the name travel as text instead of a code.
int OperationCodec::IndexOf(const QStringList& table, const QString& text)
{
    if (text.isNull())
        return -1;
    for (qsizetype i = 0; i < table.size(); ++i)
        if (table[i] == text)
            return int(i);
    return -1;
}

QByteArray OperationCodec::Encode(const Operation& operation)
{
    ByteArrayBufferWriter writer(128);
    Encode(operation, writer);
    return writer.ToByteArray();
}

void OperationCodec::Encode(const Operation& operation, IByteBufferWriter& writer)
{
    // All checks come before the first write, so a refused operation leaves no partial record in
    // the caller's writer.
    const HlcParts stamp = HlcStamp::Parse(operation.Hlc);
    if (!SameText(stamp.Device, operation.Device))
        throw ArgumentException(QStringLiteral("Operation.Device must equal the device part of Operation.Hlc."),
                                QStringLiteral("operation"));
    RequirePresent(operation.OpId, "OpId");
    RequirePresent(operation.EntityType, "EntityType");
    RequirePresent(operation.EntityId, "EntityId");
    RequirePresent(operation.Field, "Field");
    RequirePresent(operation.Value, "Value");

    const int entity = IndexOf(EntityTypes(), operation.EntityType);
    const int field = IndexOf(FieldNames(), operation.Field);
    const bool canonical = operation.HasCanonicalOpId();
    const std::uint8_t flags = std::uint8_t(((entity + 1) * 2) | (canonical ? CanonicalOpIdFlag : 0)
                                            | (field >= 0 ? FieldCodeFlag : 0));

    WriteByte(writer, Version);
    WriteByte(writer, flags);
    WriteVarint(writer, std::uint64_t(stamp.Milliseconds));
    WriteVarint(writer, std::uint64_t(std::int64_t(stamp.Counter)));
    // The device is written once, from the stamp; Decode fills both Device and Hlc from it.
    WriteString(writer, stamp.Device);
    // A canonical id is just the stamp and the field joined, so the flag alone is enough to
    // restore it.
    if (!canonical)
        WriteString(writer, operation.OpId);
    if (entity < 0)
        WriteString(writer, operation.EntityType);
    WriteString(writer, operation.EntityId);
    if (field >= 0)
        WriteByte(writer, std::uint8_t(field));
    else
        WriteString(writer, operation.Field);
    WriteString(writer, operation.Value);
}

// For a span that must be one record and nothing more; to read records laid end to end, use the
// overload that reports the bytes consumed.
Operation OperationCodec::Decode(QByteArrayView bytes)
{
    qsizetype consumed = 0;
    Operation operation = Decode(bytes, consumed);
    if (consumed < bytes.size())
        throw FormatException(QStringLiteral("Trailing %1 byte(s) after the operation.").arg(bytes.size() - consumed));
    return operation;
}

Operation OperationCodec::Decode(QByteArrayView bytes, qsizetype& consumed)
{
    Reader reader(bytes);
    const std::uint8_t version = reader.Byte();
    if (version != Version)
        throw FormatException(QStringLiteral("Unsupported operation encoding version %1.").arg(version));
    const std::uint8_t flags = reader.Byte();
    // A value of 2^63 or more turns negative here, and HlcStamp::Format then refuses it.
    const auto milliseconds = std::int64_t(reader.Varint());
    const auto counter = std::int32_t(std::uint32_t(reader.Varint() & 0xFFFFFFFFu));
    const QString device = reader.String();

    Operation operation;
    operation.Hlc = HlcStamp::Format(milliseconds, counter, device);
    operation.Device = device;
    const bool canonical = flags & CanonicalOpIdFlag;
    if (!canonical)
        operation.OpId = reader.String();
    const int entity = (flags & EntityMask) >> 1;
    operation.EntityType = entity != 0 ? EntityTypes()[entity - 1] : reader.String();
    operation.EntityId = reader.String();
    if (flags & FieldCodeFlag) {
        const std::uint8_t code = reader.Byte();
        // Unlike the entity bits, a code byte can lie past the table's end, so it is checked
        // before the lookup.
        if (code >= FieldNames().size())
            throw FormatException(QStringLiteral("Unknown field code %1.").arg(code));
        operation.Field = FieldNames()[code];
    } else {
        operation.Field = reader.String();
    }
    operation.Value = reader.String();
    // Set only once the whole record has been read; after an exception the caller's value is
    // unchanged.
    consumed = qsizetype(reader.Position());
    // Has to wait until here, because the id needs the field, which comes later in the record.
    if (canonical)
        operation.OpId = operation.Hlc + u':' + operation.Field;
    return operation;
}

} // namespace Quillmere::Tasks::Sync::Core
