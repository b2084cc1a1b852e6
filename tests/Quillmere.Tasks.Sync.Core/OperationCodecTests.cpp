/*
 * Tests the compact byte record that carries one operation: a version byte, a flags byte, time and
 * counter as varints, then length-prefixed UTF-8 strings, with short codes for known types and
 * fields. Helpers build operations and bytes, which the tests send through Encode and Decode to
 * compare results or exceptions. The stamp is not stored as text; the decoder formats it again
 * from time, counter and device, and from it rebuilds an op id of the form stamp, colon, field.
 * The worked examples pin the layout byte by byte.
 */
#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"
#include "Quillmere.Tasks.Sync.Core/OperationCodec.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Utf8.h"

#include "tests/common/TestSupport.h"

using namespace Quillmere::Foundation;
using namespace Quillmere::Tasks::Sync::Core;

namespace {

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The arguments follow the member order of Operation, which the brace initialization relies on.
// All seven are strings, so two swapped arguments still compile.
Operation Op(QString opId, QString device, QString hlc, QString type, QString id, QString field, QString value)
{
    return Operation{opId, device, hlc, type, id, field, value};
}

// The time 300 needs two varint bytes: its low seven bits, 44, with the continuation bit give AC,
// then 02 follows, since 44 + 2 * 128 = 300.
const QString Stamp300 = HlcStamp::Format(300, 1, QStringLiteral("d1"));

Operation CanonicalExample()
{
    return Op(Stamp300 + QStringLiteral(":title"), QStringLiteral("d1"), Stamp300, QStringLiteral("todo"),
              QStringLiteral("t1"), QStringLiteral("title"), QStringLiteral("\"A\""));
}

// The long form: "x" does not follow from the stamp, and "note" and "color" have no codes, so the
// flags are 0 and all three are written as strings, the op id right after the device.
Operation TextualExample()
{
    return Op(QStringLiteral("x"), QStringLiteral("d1"), Stamp300, QStringLiteral("note"), QStringLiteral("e1"),
              QStringLiteral("color"), QStringLiteral("null"));
}

TEST(OperationCodecTest, WorkedExamplesEncodeToTheirBytesAndBack)
{
    const struct {
        Operation op;
        QByteArray bytes;
    } cases[] = {
        {CanonicalExample(), Hex("01 19 AC 02 01 02 64 31 02 74 31 00 03 22 41 22")},
        {TextualExample(), Hex("01 00 AC 02 01 02 64 31 01 78 04 6E 6F 74 65 02 65 31 05 63 6F 6C 6F 72 04 6E 75 6C 6C")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OperationCodec::Encode(c.op).toHex(' '), c.bytes.toHex(' '));
        EXPECT_EQ(OperationCodec::Decode(c.bytes), c.op);
    }
    EXPECT_EQ(cases[0].bytes.size(), 16);
    EXPECT_EQ(cases[1].bytes.size(), 29);
}

// A type's code is its table index plus one, because 0 in bits 1 to 3 marks a type written as
// text; a field's code is the plain index. Seven types fill the three bits, and an eighth would
// run into bit 4. Reordering a table changes what existing bytes decode to.
TEST(OperationCodecTest, TablesHoldTheCodes)
{
    EXPECT_EQ(OperationCodec::EntityTypes().size(), 7);
    EXPECT_EQ(OperationCodec::FieldNames().size(), 23);
    EXPECT_EQ(OperationCodec::EntityTypes().indexOf(QStringLiteral("account")), 6);
    EXPECT_EQ(OperationCodec::FieldNames().indexOf(QStringLiteral("migrations")), 22);
    EXPECT_EQ(OperationCodec::IndexOf(OperationCodec::FieldNames(), QStringLiteral("Title")), -1);
    EXPECT_EQ(OperationCodec::IndexOf(OperationCodec::FieldNames(), QString()), -1);

    // "account" is entity code 7 (bits 1 to 3 all set); "migrations" is field code 22.
    const QString stamp = HlcStamp::Format(1, 0, QStringLiteral("d"));
    const Operation op = Op(stamp + QStringLiteral(":migrations"), QStringLiteral("d"), stamp,
                            QStringLiteral("account"), QStringLiteral("acc"), QStringLiteral("migrations"),
                            QStringLiteral("[]"));
    const QByteArray bytes = OperationCodec::Encode(op);
    EXPECT_EQ(quint8(bytes[1]), 0x1F);
    EXPECT_EQ(quint8(bytes[bytes.size() - 4]), 22); // field code, then the value "[]" (length 2 + 2 bytes)
    EXPECT_EQ(OperationCodec::Decode(bytes), op);
}

TEST(OperationCodecTest, EveryTableEntryRoundTrips)
{
    const QString stamp = HlcStamp::Format(1'700'000'000'000, 17, QStringLiteral("dev-1"));
    for (const QString& type : OperationCodec::EntityTypes()) {
        for (const QString& field : OperationCodec::FieldNames()) {
            const Operation op = Op(stamp + u':' + field, QStringLiteral("dev-1"), stamp, type, QStringLiteral("id"),
                                    field, QStringLiteral("1"));
            EXPECT_EQ(OperationCodec::Decode(OperationCodec::Encode(op)), op) << op.ToString().toStdString();
        }
    }
}

TEST(OperationCodecTest, RoundTripsAssortedOperations)
{
    const QString s1 = HlcStamp::Format(0, 0, QStringLiteral("d"));
    const QString s2 = HlcStamp::Format(HlcStamp::MaxMilliseconds, HlcStamp::MaxCounter, QStringLiteral("ä-δ-🙂"));
    const Operation ops[] = {
        // A canonical id is rebuilt although it is not stored.
        Op(s1 + QStringLiteral(":notes"), QStringLiteral("d"), s1, QStringLiteral("todo"), QStringLiteral("t"),
           QStringLiteral("notes"), QStringLiteral("\"line\\nnext\"")),
        // An id of another form is carried unchanged, also one made with another field or stamp.
        Op(s1 + QStringLiteral(":title"), QStringLiteral("d"), s1, QStringLiteral("todo"), QStringLiteral("t"),
           QStringLiteral("notes"), QStringLiteral("null")),
        Op(s2 + QStringLiteral(":title"), QStringLiteral("ä-δ-🙂"), s2, QStringLiteral("journal_entry"),
           QStringLiteral("ид"), QStringLiteral("body"), QStringLiteral("\"日本語 🙂\"")),
        // Empty texts stay present and empty.
        Op(QStringLiteral(""), QStringLiteral("d"), s1, QStringLiteral(""), QStringLiteral(""), QStringLiteral(""),
           QStringLiteral("")),
        Op(QStringLiteral("x"), QStringLiteral("d"), s1, QStringLiteral("Todo"), QStringLiteral("t"),
           QStringLiteral("Title"), QString(3000, u'v')),
    };
    for (const Operation& op : ops) {
        const QByteArray bytes = OperationCodec::Encode(op);
        const Operation back = OperationCodec::Decode(bytes);
        EXPECT_EQ(back, op) << op.ToString().toStdString();
        // QString's == treats null and empty as equal, so the comparison above would miss an empty
        // text coming back as null, which Encode would then refuse.
        EXPECT_FALSE(back.EntityId.isNull());
        EXPECT_FALSE(back.Value.isNull());
        EXPECT_EQ(back.HasCanonicalOpId(), op.HasCanonicalOpId());
    }
}

TEST(OperationCodecTest, DecoderRebuildsTheStampInFixedWidth)
{
    // A stamp written with a sign and blanks parses to the same parts; the decoded stamp is canonical.
    const QString loose = QStringLiteral(" +0000000000300-     1-d1");
    // The id is not built from the stamp, so it travels as text and stays unchanged while the
    // stamp is formatted anew.
    const Operation op = Op(QStringLiteral("id"), QStringLiteral("d1"), loose, QStringLiteral("todo"),
                            QStringLiteral("t1"), QStringLiteral("title"), QStringLiteral("1"));
    const Operation back = OperationCodec::Decode(OperationCodec::Encode(op));
    EXPECT_EQ(back.Hlc, Stamp300);
    EXPECT_EQ(back.OpId, QStringLiteral("id"));
}

TEST(OperationCodecTest, LoneSurrogatesAreWrittenAsReplacementCharacters)
{
    // Each unpaired surrogate becomes the three bytes EF BF BD, so the value takes 1 + 3 + 1 + 3 =
    // 8 bytes, the length expected below. The original code units cannot be recovered by decoding.
    QString value = QStringLiteral("a");
    value.append(QChar(char16_t(0xD800)));
    value.append(u'b');
    value.append(QChar(char16_t(0xDC00)));
    const Operation op = Op(QStringLiteral("x"), QStringLiteral("d1"), Stamp300, QStringLiteral("todo"),
                            QStringLiteral("t1"), QStringLiteral("title"), value);
    const QByteArray bytes = OperationCodec::Encode(op);
    EXPECT_TRUE(bytes.endsWith(Hex("08 61 EF BF BD 62 EF BF BD")));
    EXPECT_EQ(OperationCodec::Decode(bytes).Value, QStringLiteral("a\uFFFDb\uFFFD"));
}

TEST(OperationCodecTest, InvalidUtf8IsReadWithReplacementCharacters)
{
    struct Case {
        const char* bytes;
        QString text;
    };
    const Case cases[] = {
        {"41 FF 42", QStringLiteral("A\uFFFDB")},
        {"C3", QStringLiteral("\uFFFD")},                     // truncated two-byte sequence
        {"E2 82 41", QStringLiteral("\uFFFDA")},              // maximal subpart E2 82 is one replacement
        {"ED A0 80", QStringLiteral("\uFFFD\uFFFD\uFFFD")}, // encoded surrogate: each byte replaced
        {"C0 AF", QStringLiteral("\uFFFD\uFFFD")},           // overlong
        {"F0 9F 99 82 80", QStringLiteral("🙂\uFFFD")},
    };
    for (const auto& c : cases) {
        const QByteArray text = Hex(c.bytes);
        // version, flags (canonical, todo, field code), 0 ms, 0 counter, device "d", entity id "t",
        // field title, then the value.
        QByteArray record = Hex("01 19 00 00 01 64 01 74 00");
        // One byte is enough for the length because these texts are far below 128 bytes; a longer
        // one would need a multi-byte varint.
        record.append(char(text.size()));
        record.append(text);
        EXPECT_EQ(OperationCodec::Decode(record).Value, c.text) << c.bytes;
    }
}

// The overload with a count stops at the record's end and reports how far it read, while the plain
// overload demands that the record fill the input exactly.
TEST(OperationCodecTest, ConsumedCountDecodeStopsAfterTheRecord)
{
    QByteArray bytes = OperationCodec::Encode(CanonicalExample());
    const qsizetype length = bytes.size();
    bytes.append("\x07\x08", 2);
    qsizetype consumed = -1;
    EXPECT_EQ(OperationCodec::Decode(bytes, consumed), CanonicalExample());
    EXPECT_EQ(consumed, length);
    EXPECT_THROW_MESSAGE(OperationCodec::Decode(bytes), FormatException,
                         QStringLiteral("Trailing 2 byte(s) after the operation."));
}

TEST(OperationCodecTest, EncodeAppendsToAWriter)
{
    ByteArrayBufferWriter writer(1); // grows as needed
    OperationCodec::Encode(CanonicalExample(), writer);
    OperationCodec::Encode(TextualExample(), writer);
    const QByteArrayView all = writer.Written();
    qsizetype first = 0;
    // The count from the first decode, 16, is where the second record starts; there is no
    // separator or total length between them.
    EXPECT_EQ(OperationCodec::Decode(all, first), CanonicalExample());
    EXPECT_EQ(OperationCodec::Decode(all.sliced(first)), TextualExample());
}

// Input is judged from left to right, so a lone byte 02 is an unsupported version and not a cut
// record. Ten bytes that all have the continuation bit exceed a 64-bit varint. The length 80 80 80
// 80 10 is 2^32, which cut to 32 bits would be 0 and pass as an empty string. A field code is one
// byte and no varint, so FF reads as 255.
TEST(OperationCodecTest, DecodeFailsWithExactMessages)
{
    struct Case {
        const char* bytes;
        QString message;
    };
    const Case cases[] = {
        {"", QStringLiteral("Unexpected end of encoded operation.")},
        {"02", QStringLiteral("Unsupported operation encoding version 2.")},
        {"00 19", QStringLiteral("Unsupported operation encoding version 0.")},
        {"01", QStringLiteral("Unexpected end of encoded operation.")},
        {"01 19 AC", QStringLiteral("Unexpected end of encoded operation.")}, // inside a varint
        {"01 19 FF FF FF FF FF FF FF FF FF FF", QStringLiteral("Varint too long.")},
        {"01 19 00 00 05 64 31", QStringLiteral("Unexpected end of encoded operation.")}, // string past the end
        // Lengths that wrap in 32 bits or are negative there are still past the end.
        {"01 19 00 00 FF FF FF FF 0F 64", QStringLiteral("Unexpected end of encoded operation.")},
        {"01 19 00 00 FF FF FF FF FF FF FF FF FF 01 64", QStringLiteral("Unexpected end of encoded operation.")},
        {"01 19 00 00 80 80 80 80 10 64", QStringLiteral("Unexpected end of encoded operation.")},
        {"01 19 00 00 01 64 01 74 17 00", QStringLiteral("Unknown field code 23.")},
        {"01 19 00 00 01 64 01 74 FF 00", QStringLiteral("Unknown field code 255.")},
        {"01 19 00 00 01 64 01 74", QStringLiteral("Unexpected end of encoded operation.")}, // no field byte
        {"01 19 00 00 01 64 01 74 00", QStringLiteral("Unexpected end of encoded operation.")}, // no value
        {"01 00 00 00 01 64 02 69", QStringLiteral("Unexpected end of encoded operation.")}, // op id cut
    };
    for (const auto& c : cases)
        EXPECT_THROW_MESSAGE(OperationCodec::Decode(Hex(c.bytes)), FormatException, c.message);
}

// The bytes here are complete records; only the parts of the stamp are out of range. FF FF FF FF
// 0F is -1 as a signed 32-bit counter, and C0 84 3D is 64 + 4 * 128 + 61 * 16384 = 1,000,000, one
// past six digits.
TEST(OperationCodecTest, DecodeRefusesStampsThatCannotBeFormatted)
{
    // Nine FF bytes and 01 read as all 64 bits set: a negative milliseconds value.
    EXPECT_THROW(OperationCodec::Decode(Hex("01 19 FF FF FF FF FF FF FF FF FF 01 00 01 64 01 74 00 00")),
                 ArgumentOutOfRangeException);
    // A counter whose low 32 bits are negative, and one with a seventh digit.
    EXPECT_THROW(OperationCodec::Decode(Hex("01 19 00 FF FF FF FF 0F 01 64 01 74 00 00")), ArgumentOutOfRangeException);
    EXPECT_THROW(OperationCodec::Decode(Hex("01 19 00 C0 84 3D 01 64 01 74 00 00")), ArgumentOutOfRangeException);
    // An empty device.
    try {
        // The third zero after the flags is the device's length. The parameter name proves that
        // the device was refused and not another argument.
        OperationCodec::Decode(Hex("01 19 00 00 00 01 74 00 00"));
        ADD_FAILURE();
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.ParamName(), QStringLiteral("device"));
    }
}

// All refusals share one writer whose count must still be 0 at the end: a check made after the
// first byte went out would leave part of a record in a buffer that may already hold complete
// ones.
TEST(OperationCodecTest, EncodeRefusesBeforeWritingAnything)
{
    ByteArrayBufferWriter writer;
    Operation wrongCase = CanonicalExample();
    // The record holds one device string, and the decoder builds the stamp from it, so a device
    // differing even in case could not be restored.
    wrongCase.Device = QStringLiteral("D1");
    EXPECT_THROW_MESSAGE(OperationCodec::Encode(wrongCase, writer), ArgumentException,
                         QStringLiteral("Operation.Device must equal the device part of Operation.Hlc."));
    Operation badStamp = CanonicalExample();
    badStamp.Hlc = QStringLiteral("300-1-d1");
    EXPECT_THROW_MESSAGE(OperationCodec::Encode(badStamp, writer), FormatException,
                         QStringLiteral("Not an HLC stamp: '300-1-d1'."));
    Operation noStamp = CanonicalExample();
    noStamp.Hlc = QString();
    EXPECT_THROW(OperationCodec::Encode(noStamp, writer), ArgumentNullException);

    // Every member written as a string must be present.
    QString Operation::*members[] = {&Operation::OpId, &Operation::EntityType, &Operation::EntityId,
                                     &Operation::Field, &Operation::Value};
    for (auto member : members) {
        // The textual example is the one in which all five members go out as strings.
        Operation op = TextualExample();
        op.*member = QString();
        try {
            OperationCodec::Encode(op, writer);
            ADD_FAILURE();
        } catch (const ArgumentNullException& e) {
            EXPECT_EQ(e.ParamName(), QStringLiteral("operation"));
        }
    }
    EXPECT_EQ(writer.WrittenCount(), 0);
}

// The value comes last in the record, so its length and UTF-8 bytes must form the ending. A single
// length byte is right because the texts are short.
TEST(OperationCodecTest, EncodedStringsMatchTheFoundationUtf8)
{
    const QString texts[] = {QStringLiteral("plain"), QStringLiteral("ü"), QStringLiteral("€ 🙂"),
                             QString(QChar(char16_t(0xDFFF))) + QStringLiteral("x")};
    for (const QString& t : texts) {
        const Operation op = Op(QStringLiteral("x"), QStringLiteral("d1"), Stamp300, QStringLiteral("todo"),
                                QStringLiteral("t1"), QStringLiteral("title"), t);
        const QByteArray bytes = OperationCodec::Encode(op);
        const QByteArray utf8 = ToUtf8(t);
        EXPECT_TRUE(bytes.endsWith(char(utf8.size()) + utf8)) << t.toStdString();
    }
}

} // namespace
