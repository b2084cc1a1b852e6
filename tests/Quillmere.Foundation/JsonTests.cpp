/*
 * Covers the JSON reader, the default escaper and the writer, and at the end sends one string
 * through both directions. JsonReader::Parse builds a tree of JsonValue in which numbers keep
 * their source text and values the span they were read from; malformed text ends in a
 * FormatException. JsonWriter is driven token by token and keeps track of where it stands, so a
 * token that does not fit there throws. Its escaper is an option, and the default one also escapes
 * non-ASCII letters and characters that matter in HTML.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"
#include "tests/common/TestSupport.h"

using namespace Quillmere::Foundation;

TEST(JsonReader, ReadsScalarsAtTheTopLevel)
{
    EXPECT_TRUE(JsonReader::Parse(u"null").IsNull());
    EXPECT_TRUE(JsonReader::Parse(u" \t\r\ntrue\n").AsBool());
    EXPECT_FALSE(JsonReader::Parse(u"false").AsBool());
    EXPECT_EQ(JsonReader::Parse(u"\"a\\u00e9\\n\\/\"").AsString(), QString::fromUtf16(u"a\u00e9\n/"));
    EXPECT_EQ(JsonReader::Parse(u"-12").AsInt64(), -12);
    EXPECT_DOUBLE_EQ(JsonReader::Parse(u"2.5e1").AsDouble(), 25.0);
}

TEST(JsonReader, TellsIntegerLiteralsFromOtherNumbers)
{
    // An integer literal is told by its spelling, not its value: 2.0 and 1e1 are whole numbers but
    // do not count. Size is a separate matter: 2147483648 and the twenty-digit number are integer
    // literals for which AsInt32 has no value.
    struct Case {
        const char16_t* text;
        bool integer;
        std::optional<std::int32_t> int32;
    } cases[] = {
        {u"0", true, 0},
        {u"-0", true, 0},
        {u"42", true, 42},
        {u"2147483647", true, 2147483647},
        {u"2147483648", true, std::nullopt},
        {u"2.0", false, std::nullopt},
        {u"1e1", false, std::nullopt},
        {u"1E+1", false, std::nullopt},
        {u"99999999999999999999", true, std::nullopt},
    };
    for (const auto& c : cases) {
        const JsonValue v = JsonReader::Parse(c.text);
        EXPECT_EQ(v.IsIntegerLiteral(), c.integer) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(v.AsInt32(), c.int32) << QString::fromUtf16(c.text).toStdString();
        // The source text is kept as written: -0 remains -0 here, although AsInt32 gives 0.
        EXPECT_EQ(v.NumberText(), QString::fromUtf16(c.text));
    }
}

TEST(JsonReader, KeepsSpansAndMemberOrder)
{
    const QString text = QStringLiteral(R"( {"b": [1, 2.0], "a": {"x": null}, "b": "dup"} )");
    const JsonValue root = JsonReader::Parse(text);
    ASSERT_TRUE(root.IsObject());
    ASSERT_EQ(root.Members().size(), 3);
    EXPECT_EQ(root.Members()[0].first, QStringLiteral("b"));
    EXPECT_EQ(root.Members()[1].first, QStringLiteral("a"));
    EXPECT_EQ(root.Find(u"b")->Kind(), JsonKind::Array); // the first of two members with that name
    EXPECT_EQ(root.Find(u"missing"), nullptr);
    EXPECT_EQ(text.mid(root.SpanStart(), root.SpanLength()), text.trimmed());
    const JsonValue& array = root.Members()[0].second;
    EXPECT_EQ(text.mid(array.SpanStart(), array.SpanLength()), QStringLiteral("[1, 2.0]"));
    EXPECT_EQ(text.mid(array.Elements()[1].SpanStart(), array.Elements()[1].SpanLength()), QStringLiteral("2.0"));
    const JsonValue& inner = root.Members()[1].second;
    EXPECT_EQ(text.mid(inner.SpanStart(), inner.SpanLength()), QStringLiteral(R"({"x": null})"));
}

TEST(JsonReader, RejectsDuplicatesWhenAsked)
{
    JsonReadOptions options;
    options.Duplicates = JsonDuplicates::Reject;
    EXPECT_THROW(JsonReader::Parse(u"{\"a\":1,\"a\":2}", options), FormatException);
    // Duplicates are judged within one object, so the inner a does not clash with the outer one.
    EXPECT_NO_THROW(JsonReader::Parse(u"{\"a\":1,\"b\":{\"a\":2}}", options));
}

TEST(JsonReader, RejectsMalformedText)
{
    // The list goes through wrong literals and numbers, broken strings, misplaced separators,
    // unbalanced brackets, a comment and trailing text. The raw tab is refused because JSON wants
    // control characters in strings escaped.
    const char16_t* cases[] = {
        u"", u" ", u"nul", u"True", u"01", u"-", u"1.", u".5", u"1e", u"+1", u"0x10", u"NaN", u"Infinity",
        u"\"abc", u"\"a\\x\"", u"\"\\u12G4\"", u"\"tab\there\"", u"[1,]", u"[1 2]", u"{\"a\" 1}", u"{\"a\":1,}",
        u"{a:1}", u"{'a':1}", u"[", u"]", u"{}}", u"1 2", u"// c\n1", u"[1]x", u"\"\\u12\"",
    };
    for (const char16_t* text : cases)
        EXPECT_THROW(JsonReader::Parse(text), FormatException) << QString::fromUtf16(text).toStdString();
}

TEST(JsonReader, BoundsNestingDepthWithoutOverflow)
{
    // The deepest nesting accepted is 64 arrays; one more is refused although its brackets
    // balance.
    const QString ok = QString(64, u'[') + QString(64, u']');
    EXPECT_NO_THROW(JsonReader::Parse(ok));
    const QString deep = QString(65, u'[') + QString(65, u']');
    EXPECT_THROW(JsonReader::Parse(deep), FormatException);
    const QString huge = QString(1'000'000, u'{');
    EXPECT_THROW(JsonReader::Parse(huge), FormatException);
}

TEST(JsonReader, ReadsUtf8StrictlyAndKeepsLoneSurrogateEscapes)
{
    EXPECT_EQ(JsonReader::ParseUtf8("\"\xC3\xA9\"").AsString(), QString::fromUtf16(u"\u00e9"));
    // A two-byte sequence cut short: C3 needs a continuation byte, and the closing quote follows
    // instead.
    EXPECT_THROW(JsonReader::ParseUtf8("\"\xC3\""), FormatException);
    EXPECT_THROW(JsonReader::ParseUtf8("\"\xED\xA0\x80\""), FormatException); // encoded surrogate
    // An escaped lone surrogate is valid JSON text and reads as that one code unit.
    const QString lone = JsonReader::Parse(u"\"\\uD83D\"").AsString();
    ASSERT_EQ(lone.size(), 1);
    EXPECT_EQ(lone[0].unicode(), 0xD83D);
}

TEST(JsonEscape, DefaultEscapingTable)
{
    // Escapes go by UTF-16 code unit, with uppercase hex digits, so the emoji becomes two of them.
    // The slash stays as it is.
    struct Case {
        const char16_t* text;
        const char16_t* escaped;
    } cases[] = {
        {u"plain text 123", u"plain text 123"},
        {u"\"", u"\\u0022"},
        {u"&", u"\\u0026"},
        {u"'", u"\\u0027"},
        {u"+", u"\\u002B"},
        {u"<>", u"\\u003C\\u003E"},
        {u"`", u"\\u0060"},
        {u"\\", u"\\\\"},
        {u"\n\r\t\b\f", u"\\n\\r\\t\\b\\f"},
        {u"\u0001\u001f\u007f", u"\\u0001\\u001F\\u007F"},
        {u"\u00e9", u"\\u00E9"},
        {u"/", u"/"},
        {u"\U0001F600", u"\\uD83D\\uDE00"},
    };
    for (const auto& c : cases) {
        QString out;
        JsonEscapeDefault(out, QString::fromUtf16(c.text));
        EXPECT_EQ(out, QString::fromUtf16(c.escaped));
    }
    QString lone;
    JsonEscapeDefault(lone, QString(QChar(char16_t(0xDC00))));
    EXPECT_EQ(lone, QStringLiteral("\\uDC00"));
}

TEST(JsonWriter, WritesMembersInOrderCompactAndIndented)
{
    JsonWriter w;
    w.StartObject();
    w.Name(u"z");
    w.Int64(-5);
    w.Name(u"a");
    w.StartArray();
    w.String(u"x+y");
    w.Null();
    w.Bool(true);
    w.EndArray();
    w.Name(u"d");
    w.Double(0.1);
    w.Name(u"e");
    w.StartObject();
    w.EndObject();
    w.EndObject();
    // The plus sign comes out escaped because the default escaper is in use, and 0.1 keeps its
    // short form instead of the long digits of the nearest double.
    EXPECT_EQ(w.Text(), QStringLiteral(R"({"z":-5,"a":["x\u002By",null,true],"d":0.1,"e":{}})"));

    JsonWriteOptions options;
    options.Indented = true;
    options.Escaper = JsonEscapeMinimal;
    JsonWriter indented(options);
    indented.StartObject();
    indented.Name(u"k");
    indented.String(u"x+\"y\"");
    indented.Name(u"list");
    indented.StartArray();
    indented.Int64(1);
    indented.EndArray();
    indented.EndObject();
    EXPECT_EQ(indented.Text(), QStringLiteral("{\n  \"k\": \"x+\\\"y\\\"\",\n  \"list\": [\n    1\n  ]\n}"));
}

TEST(JsonWriter, RefusesMisplacedTokens)
{
    JsonWriter w;
    w.StartObject();
    EXPECT_THROW(w.Int64(1), InvalidOperationException); // a value without a name
    EXPECT_THROW(w.EndArray(), InvalidOperationException);
    JsonWriter d;
    // JSON has no spelling for infinity, so the writer must throw and not produce text that the
    // reader would reject.
    EXPECT_THROW(d.Double(std::numeric_limits<double>::infinity()), ArgumentException);
}

TEST(JsonWriter, RoundTripsThroughTheReader)
{
    // Mixes what is easily lost on the way: a quote, a backslash, an accented letter, a surrogate
    // pair, a control character and angle brackets.
    const QString original = QString::fromUtf16(u"q\"\\\u00e9\U0001F600\u0001<tag>");
    JsonWriter w;
    w.String(original);
    EXPECT_EQ(JsonReader::Parse(w.Text()).AsString(), original);
}
