/*
 * Turns the XML text of one recorded system event into a checked crash description, or into
 * nothing when any part is unfit. ParseCandidate tests the session and text size, has ReadEvent
 * collect the raw parts in one forward pass, checks the creation time, and hands the fields to
 * FromFields. That step maps the two event layouts onto the same members and passes each value
 * through a strict shape check. SameSignature then compares two results and relies on the normal
 * form that Hex gives to codes. Nothing here keeps state between calls.
 */
#include "Quillmere.Tasks.App/Host/NativeCrashEvent.h"

#include <QXmlStreamReader>

#include <limits>

namespace Quillmere::Tasks::App {

using Foundation::Instant;

const QString NativeCrashEvent::ExecutableName = QStringLiteral("Quillmere.Tasks.App.exe");
const QString NativeCrashEvent::EventNamespace =
    QStringLiteral("http://schemas.microsoft.com/win/2004/08/events/event");

namespace {

bool IsHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    // Valid only for characters IsHexDigit accepts. Setting bit 0x20 folds upper case to lower:
    // 'B' (0x42) becomes 0x62, less 0x61 plus 10 gives 11.
    return u <= u'9' ? u - u'0' : (u | 0x20) - u'a' + 10;
}

// The result is a view into the caller's text, so that text must outlive it. A bare "0x" leaves an
// empty view.
QStringView WithoutHexPrefix(QStringView text)
{
    if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        return text.mid(2);
    return text;
}

bool IsIn(const QXmlStreamReader& reader, QStringView name)
{
    return reader.name() == name && reader.namespaceUri() == NativeCrashEvent::EventNamespace;
}

// An absent time or id stays distinct from an empty one, and a repeated name is only flagged here;
// ParseCandidate decides what it means.
struct RawEvent {
    std::optional<QString> SystemTime;
    std::optional<QString> EventId;
    QMap<QString, QString> Fields;
    bool DuplicateName = false;
};

// Expects the reader on the System start tag and leaves it on the matching end tag. Each branch
// must consume its child completely, or the next call would descend into that child instead of
// moving to its sibling. The first TimeCreated and EventID count even when they lack a usable
// value; later ones are skipped.
void ReadSystem(QXmlStreamReader& reader, RawEvent& event)
{
    bool timeSeen = false, idSeen = false;
    while (reader.readNextStartElement()) {
        if (!timeSeen && IsIn(reader, u"TimeCreated")) {
            timeSeen = true;
            const QXmlStreamAttributes attributes = reader.attributes();
            if (attributes.hasAttribute(QString(), QStringLiteral("SystemTime")))
                event.SystemTime = attributes.value(QString(), QStringLiteral("SystemTime")).toString();
            reader.skipCurrentElement();
        } else if (!idSeen && IsIn(reader, u"EventID")) {
            idSeen = true;
            event.EventId = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        } else {
            reader.skipCurrentElement();
        }
    }
}

void ReadEventData(QXmlStreamReader& reader, RawEvent& event)
{
    while (reader.readNextStartElement()) {
        if (!IsIn(reader, u"Data")) {
            reader.skipCurrentElement();
            continue;
        }
        // The name must be taken before the text is read, because reading moves the reader past
        // the start tag. A Data element without a name is stored under the empty name, so two such
        // elements count as a repeat.
        const QString name = reader.attributes().value(QString(), QStringLiteral("Name")).toString();
        const QString value = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        if (event.Fields.contains(name))
            event.DuplicateName = true;
        else
            event.Fields.insert(name, value);
    }
}

// The parts of one rendered event; none when the text is not well-formed XML without a document type
// declaration, or its root is not the event schema's Event.
std::optional<RawEvent> ReadEvent(const QString& xml)
{
    QXmlStreamReader reader(xml);
    bool rootSeen = false;
    while (!reader.atEnd() && !rootSeen) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD)
            return std::nullopt;
        rootSeen = token == QXmlStreamReader::StartElement;
    }
    if (!rootSeen || reader.hasError() || !IsIn(reader, u"Event"))
        return std::nullopt;
    RawEvent event;
    bool systemSeen = false, dataSeen = false;
    // This loop also ends on a parse error; the hasError check at the end tells that apart from a
    // normal end of the root.
    while (reader.readNextStartElement()) {
        if (!systemSeen && IsIn(reader, u"System")) {
            systemSeen = true;
            ReadSystem(reader, event);
        } else if (!dataSeen && IsIn(reader, u"EventData")) {
            dataSeen = true;
            ReadEventData(reader, event);
        } else {
            reader.skipCurrentElement();
        }
    }
    // the whole text must be well formed, not only the part read
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::DTD)
            return std::nullopt;
    }
    if (reader.hasError())
        return std::nullopt;
    return event;
}

bool IsSpace(QChar c)
{
    return c.isSpace();
}

} // namespace

// The prefix does not count towards the length: with limits 8 and 8, both "C0000005" and
// "0xC0000005" give "0xc0000005".
std::optional<QString> NativeCrashEvent::Hex(const QString& text, int fewest, int most)
{
    const QStringView digits = WithoutHexPrefix(text);
    if (digits.size() < fewest || digits.size() > most)
        return std::nullopt;
    for (QChar c : digits)
        if (!IsHexDigit(c))
            return std::nullopt;
    return QStringLiteral("0x") + digits.toString().toLower();
}

bool NativeCrashEvent::SafeModule(const QString& text)
{
    // The emptiness test has to come first, since front and back need at least one character.
    if (text.isEmpty() || text.size() > 128 || IsSpace(text.front()) || IsSpace(text.back()))
        return false;
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control || (IsSpace(c) && c != u' '))
            return false;
        if (c == u'\\' || c == u'/' || c == u':')
            return false;
    }
    return true;
}

bool NativeCrashEvent::Version(const QString& text)
{
    if (text.isEmpty() || text.size() > 64)
        return false;
    // Splitting keeps empty parts, so "1..2" yields three parts and fails on the middle one, while
    // "10.0.1" passes.
    const QStringList parts = text.split(u'.');
    if (parts.size() < 2 || parts.size() > 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty())
            return false;
        for (QChar c : part)
            if (c < u'0' || c > u'9')
                return false;
    }
    return true;
}

std::optional<std::int32_t> NativeCrashEvent::ProcessNumber(const QString& text)
{
    const QStringView digits = WithoutHexPrefix(text);
    const bool hex = digits.size() != text.size();
    if (digits.isEmpty())
        return std::nullopt;
    std::int64_t value = 0;
    if (hex) {
        // The cap keeps the sum within 64 bits and the later 32-bit cast lossless; leading zeros
        // count towards it. "0x1A2C" gives 6700.
        if (digits.size() > 8)
            return std::nullopt;
        for (QChar c : digits) {
            if (!IsHexDigit(c))
                return std::nullopt;
            value = value * 16 + HexValue(c);
        }
        // A pattern with the top bit set turns negative, so "0xFFFFFFFF" becomes -1 and is refused
        // by the test for values below 1.
        value = std::int32_t(std::uint32_t(value)); // eight digits are a 32-bit pattern
    } else {
        for (QChar c : digits) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
            // Tested after each digit, so the value is rejected long before the 64-bit sum could
            // overflow, however long the text is.
            if (value > std::numeric_limits<std::int32_t>::max())
                return std::nullopt;
        }
    }
    if (value < 1)
        return std::nullopt;
    return std::int32_t(value);
}

std::optional<NativeCrashEvent> NativeCrashEvent::FromFields(const std::optional<QString>& eventId,
                                                             const QMap<QString, QString>& fields, Instant time)
{
    // A missing id equals neither text, so it falls through to the refusal below.
    const bool applicationError = eventId == QStringLiteral("1000");
    if (!applicationError && eventId != QStringLiteral("1001"))
        return std::nullopt;
    const auto field = [&](const char16_t* name) { return fields.value(QString::fromUtf16(name)); };
    if (!applicationError && field(u"EventName") != u"APPCRASH")
        return std::nullopt;
    const QString program = applicationError ? field(u"AppName") : field(u"P1");
    if (program.compare(ExecutableName, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    std::optional<std::int32_t> processId;
    // An absent process id is acceptable and leaves the member empty, but one that is present and
    // malformed rejects the whole event.
    if (applicationError && fields.contains(QStringLiteral("ProcessId"))) {
        processId = ProcessNumber(field(u"ProcessId"));
        if (!processId)
            return std::nullopt;
    }
    const std::optional<QString> code = Hex(applicationError ? field(u"ExceptionCode") : field(u"P7"), 8, 8);
    const std::optional<QString> offset = Hex(applicationError ? field(u"FaultingOffset") : field(u"P8"), 1, 16);
    if (!code || !offset)
        return std::nullopt;
    NativeCrashEvent crash;
    crash.Time = time;
    crash.ExceptionCode = *code;
    crash.FaultingOffset = *offset;
    crash.Module = applicationError ? field(u"ModuleName") : field(u"P4");
    crash.ModuleVersion = applicationError ? field(u"ModuleVersion") : field(u"P5");
    crash.AppVersion = applicationError ? field(u"AppVersion") : field(u"P2");
    if (!SafeModule(crash.Module) || !Version(crash.ModuleVersion) || !Version(crash.AppVersion))
        return std::nullopt;
    crash.FromApplicationError = applicationError;
    crash.ProcessId = processId;
    return crash;
}

std::optional<NativeCrashEvent> NativeCrashEvent::ParseCandidate(const QString& xml, const PreviousSession& previous,
                                                                 Instant upperBound)
{
    if (!previous.EndedUnexpectedly || !previous.StartedUtc || xml.size() > MaxXmlCharacters)
        return std::nullopt;
    const std::optional<RawEvent> event = ReadEvent(xml);
    // The text itself must end in "Z"; a time written with "+00:00" is refused although its offset
    // is zero.
    if (!event || !event->SystemTime || !event->SystemTime->endsWith(u'Z'))
        return std::nullopt;
    const std::optional<Foundation::OffsetInstant> time = Foundation::OffsetInstant::Parse(*event->SystemTime);
    if (!time || time->OffsetMinutes != 0 || time->Utc < *previous.StartedUtc || time->Utc > upperBound)
        return std::nullopt;
    // The map holds only the first value of a repeated name, so the event is dropped before its
    // fields are interpreted.
    if (event->DuplicateName)
        return std::nullopt;
    return FromFields(event->EventId, event->Fields, time->Utc);
}

// Time, process id and event kind are left out, so an event 1000 and an event 1001 with equal
// details match. Offsets "0x0001a2b0" and "0x1a2b0" are equal, and an offset of only zeros reduces
// to empty text. Exception codes are compared exactly, which works because Hex has already lowered
// their case.
bool NativeCrashEvent::SameSignature(const NativeCrashEvent& a, const NativeCrashEvent& b)
{
    const auto offset = [](const QString& text) {
        QStringView digits = WithoutHexPrefix(text);
        while (!digits.isEmpty() && digits.front() == u'0')
            digits = digits.mid(1);
        return digits;
    };
    return a.ExceptionCode == b.ExceptionCode && a.Module.compare(b.Module, Qt::CaseInsensitive) == 0 &&
           a.ModuleVersion == b.ModuleVersion && offset(a.FaultingOffset) == offset(b.FaultingOffset) &&
           a.AppVersion == b.AppVersion;
}

} // namespace Quillmere::Tasks::App
