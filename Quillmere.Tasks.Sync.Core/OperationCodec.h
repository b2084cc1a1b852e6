#pragma once

#include "Quillmere.Tasks.Sync.Core/Operation.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <span>

namespace Quillmere::Tasks::Sync::Core {

// A writer that hands out writable spans and is told how much was written (like .NET's IBufferWriter).
class IByteBufferWriter {
public:
    virtual ~IByteBufferWriter() = default;
    // A writable span of at least sizeHint bytes (at least one byte when sizeHint is 0).
    virtual std::span<std::byte> GetSpan(std::size_t sizeHint) = 0;
    // count bytes of the last span handed out were written.
    virtual void Advance(std::size_t count) = 0;
};

// A growable byte buffer writer backed by a QByteArray.
class ByteArrayBufferWriter final : public IByteBufferWriter {
public:
    explicit ByteArrayBufferWriter(qsizetype initialCapacity = 256);
    std::span<std::byte> GetSpan(std::size_t sizeHint) override;
    void Advance(std::size_t count) override;

    // The bytes written so far.
    QByteArrayView Written() const { return QByteArrayView(m_buffer.constData(), m_written); }
    qsizetype WrittenCount() const { return m_written; }
    QByteArray ToByteArray() const { return QByteArray(m_buffer.constData(), m_written); }
    void Clear() { m_written = 0; }

private:
    QByteArray m_buffer;
    qsizetype m_written = 0;
};

// The journal's binary form of one Operation, version 1. Stateless; safe from any thread.
//
// Encoding fails only with argument errors, before anything is written: the stamp cannot be parsed
// (HlcStamp::Parse's errors), Device differs from the stamp's device part (ArgumentException
// "Operation.Device must equal the device part of Operation.Hlc.", param "operation"), or a member
// written as a string is absent (ArgumentNullException, param "operation").
//
// Decoding fails with FormatException and these exact messages:
//   "Unsupported operation encoding version <n>."   "Unexpected end of encoded operation."
//   "Varint too long."   "Unknown field code <n>."   "Trailing <n> byte(s) after the operation."
// plus HlcStamp::Format's argument errors for a negative milliseconds or counter or an empty device.
// Every length is checked against the remaining bytes in 64-bit arithmetic, so a corrupt record is
// refused with "Unexpected end of encoded operation." and never read past its end.
class OperationCodec {
public:
    static constexpr std::uint8_t Version = 1;

    // The entity type table: position = code - 1 ("area" .. "account").
    static const QStringList& EntityTypes();
    // The field name table: position = code ("title" .. "migrations").
    static const QStringList& FieldNames();

    // One record in a new byte array.
    static QByteArray Encode(const Operation& operation);
    // Appends one record to the writer.
    static void Encode(const Operation& operation, IByteBufferWriter& writer);

    // The operation of a span that holds exactly one record.
    static Operation Decode(QByteArrayView bytes);
    // Reads one record from the start of the span; consumed = the bytes it used. Later bytes are not looked at.
    static Operation Decode(QByteArrayView bytes, qsizetype& consumed);

    // The first position whose entry equals text ordinally, or -1 (an absent text is never found).
    static int IndexOf(const QStringList& table, const QString& text);
};

} // namespace Quillmere::Tasks::Sync::Core
