/*
 * Reads a stub file in two stages: JsonReader turns the bytes into a value tree, then small
 * helpers pick the members out of it. A helper that meets a wrong kind or form throws WrongForm,
 * which Parse turns into SourceException, so helpers return plain values and one bad member fails
 * the whole document. Times take the most work: ParseTime reads the text at fixed positions into
 * local ticks, then subtracts an offset given by the text or worked out from the zone by
 * LocalOffsetMinutes.
 */
#include "Quillmere.Tasks.Sync.Client/SourceStubDocument.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceException.h"

#include <QDateTime>
#include <QUrl>

#include <set>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::Date;
using Foundation::Instant;
using Foundation::JsonValue;
using Foundation::OffsetInstant;
using Sources::Abstractions::SourceArea;
using Sources::Abstractions::SourceException;
using Sources::Abstractions::SourceItem;

namespace {

// Thrown inside the reader for any member of the wrong kind or form; turned into the source failure.
struct WrongForm {};

[[noreturn]] void Wrong()
{
    throw WrongForm{};
}

// Folds a missing member and a null one into nullptr. ReadItem calls Find itself for "changedAt",
// where the two differ.
const JsonValue* Member(const JsonValue& object, QStringView name)
{
    const JsonValue* value = object.Find(name);
    return value && !value->IsNull() ? value : nullptr;
}

// A text member: left out or null gives none; anything but a string is the wrong kind.
std::optional<QString> OptionalText(const JsonValue& object, QStringView name)
{
    const JsonValue* value = Member(object, name);
    if (!value)
        return std::nullopt;
    if (!value->IsString())
        Wrong();
    return value->AsString();
}

QString Text(const JsonValue& object, QStringView name)
{
    return OptionalText(object, name).value_or(QString());
}

// An absolute http or https address with a host, parsed strictly. Anything else is refused: the
// address goes into a to-do's notes and source link, and opens in the browser.
QUrl WebAddress(const JsonValue& item)
{
    // The address is the one item member that must be there: missing or null is wrong too.
    const JsonValue* value = Member(item, u"url");
    if (!value || !value->IsString())
        Wrong();
    const QUrl url(value->AsString(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || (url.scheme() != u"http" && url.scheme() != u"https") ||
        url.host().isEmpty())
        Wrong();
    return url;
}

SourceArea ReadArea(const JsonValue& value)
{
    if (!value.IsObject())
        Wrong();
    return SourceArea{Text(value, u"id"), Text(value, u"name")};
}

SourceItem ReadItem(const JsonValue& value, const QTimeZone& zone)
{
    if (!value.IsObject())
        Wrong();
    SourceItem item;
    item.AreaId = Text(value, u"areaId");
    item.Id = Text(value, u"id");
    item.Title = Text(value, u"title");
    item.Url = WebAddress(value);
    item.Key = OptionalText(value, u"key");
    item.Status = OptionalText(value, u"status");
    if (const auto due = OptionalText(value, u"due")) {
        item.Due = Date::ParseIso(*due);
        if (!item.Due)
            Wrong();
    }
    item.Group = OptionalText(value, u"group");
    // A date and time has no null: left out it is the smallest instant, null is the wrong kind.
    if (const JsonValue* changed = value.Find(u"changedAt")) {
        if (!changed->IsString())
            Wrong();
        const auto at = SourceStubDocument::ParseTime(changed->AsString(), zone);
        if (!at)
            Wrong();
        item.ChangedAt = *at;
    }
    item.Description = OptionalText(value, u"description");
    item.StatusName = OptionalText(value, u"statusName");
    item.Category = OptionalText(value, u"category");
    return item;
}

// A missing or null member gives an empty list. Elements keep their order, and read throws on a
// bad one, so no shortened list comes back.
template <typename T, typename Read> QList<T> ReadArray(const JsonValue& document, QStringView name, Read read)
{
    QList<T> list;
    const JsonValue* value = Member(document, name);
    if (!value)
        return list;
    if (!value->IsArray())
        Wrong();
    list.reserve(value->Elements().size());
    for (const JsonValue& element : value->Elements())
        list.append(read(element));
    return list;
}

// A number of exactly count digits, or -1 when the text ends too soon or has another character, a
// sign or space included. Digits(u"10:3", 3, 2) is -1, since 3 + 2 is more than the 4 characters.
int Digits(QStringView text, qsizetype from, qsizetype count)
{
    if (from + count > text.size())
        return -1;
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

// The zone's offset in seconds at an instant given in ticks.
int OffsetAt(const QTimeZone& zone, std::int64_t utcTicks)
{
    const std::int64_t ms = (utcTicks - Instant::UnixEpochTicks) / Instant::TicksPerMillisecond;
    return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
}

// The offset in whole minutes that a local time of the zone has: the one offset o for which the
// zone's offset at (local - o) is o; the standard offset when there is none (a gap) or two (an
// overlap).
int LocalOffsetMinutes(std::int64_t localTicks, const QTimeZone& zone)
{
    const auto clamp = [](std::int64_t t) { return std::clamp<std::int64_t>(t, 0, Instant::MaxTicks); };
    std::set<int> candidates;
    // The local time is read as if it were UTC, so the offsets a day to each side are taken in as
    // well; near a clock change both the old and the new one become candidates.
    for (int day = -1; day <= 1; ++day)
        candidates.insert(OffsetAt(zone, clamp(localTicks + day * Instant::TicksPerDay)));
    std::set<int> valid;
    // With a change from 3600 to 7200 at 01:00 UTC, local 02:30 is a gap: 3600 leads to 01:30 UTC,
    // where 7200 holds, and 7200 to 00:30, where 3600 holds, so neither counts. On the way back at
    // 01:00 UTC both fit, and valid has two entries.
    for (const int offset : candidates) {
        const std::int64_t utc = localTicks - offset * Instant::TicksPerSecond;
        if (utc >= 0 && utc <= Instant::MaxTicks && OffsetAt(zone, utc) == offset)
            valid.insert(offset);
    }
    if (valid.size() == 1)
        return *valid.begin() / 60;
    // No single offset is known here, so the local time stands in for UTC in the lookup.
    const std::int64_t ms = (clamp(localTicks) - Instant::UnixEpochTicks) / Instant::TicksPerMillisecond;
    return zone.standardTimeOffset(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())) / 60;
}

} // namespace

// pos marks the first character not yet read: 10 after the date, 16 after the minutes, 19 after
// the seconds, then the end of the fraction. The offset is judged by what is left there, so
// trailing characters that form no offset are refused.
std::optional<OffsetInstant> SourceStubDocument::ParseTime(QStringView text, const QTimeZone& localZone)
{
    if (text.size() < 10)
        return std::nullopt;
    const auto date = Date::ParseIso(text.left(10));
    if (!date)
        return std::nullopt;
    qsizetype pos = 10;
    int hour = 0, minute = 0, second = 0;
    std::int64_t fraction = 0;
    if (pos < text.size() && text[pos] == u'T') {
        hour = Digits(text, 11, 2);
        minute = Digits(text, 14, 2);
        if (hour < 0 || minute < 0 || text.size() < 16 || text[13] != u':' || hour > 23 || minute > 59)
            return std::nullopt;
        pos = 16;
        if (pos < text.size() && text[pos] == u':') {
            second = Digits(text, 17, 2);
            if (second < 0 || second > 59)
                return std::nullopt;
            pos = 19;
            if (pos < text.size() && text[pos] == u'.') {
                ++pos;
                int digits = 0;
                while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
                    if (++digits > 7)
                        return std::nullopt;
                    fraction = fraction * 10 + (text[pos].unicode() - u'0');
                    ++pos;
                }
                if (digits == 0)
                    return std::nullopt;
                // Scales the fraction to seven digits, the unit of ticks: ".25" gives 25,
                // multiplied by ten five times to 2500000.
                for (int k = digits; k < 7; ++k)
                    fraction *= 10;
            }
        }
    }
    const std::int64_t local = std::int64_t{date->DayNumber()} * Instant::TicksPerDay + hour * Instant::TicksPerHour +
                               minute * Instant::TicksPerMinute + second * Instant::TicksPerSecond + fraction;
    std::optional<int> offset;
    // Tested first, so the branches below can read text[pos]. A plain date ends here as local
    // midnight, while "2024-03-05Z" stops at the next branch.
    if (pos == text.size()) {
        offset = LocalOffsetMinutes(local, localZone);
    } else if (pos == 10) {
        return std::nullopt; // a date alone carries no offset
    } else if (text[pos] == u'Z' && pos + 1 == text.size()) {
        offset = 0;
    } else if ((text[pos] == u'+' || text[pos] == u'-') && pos + 6 == text.size() && text[pos + 3] == u':') {
        const int oh = Digits(text, pos + 1, 2), om = Digits(text, pos + 4, 2);
        // Up to 14 hours either way: "+14:00" is 840 minutes and passes, "+14:01" does not. The
        // sign applies to the sum, so "-05:30" is -330.
        if (oh < 0 || om < 0 || om > 59 || oh * 60 + om > 14 * 60)
            return std::nullopt;
        offset = (oh * 60 + om) * (text[pos] == u'-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // Local time minus offset: 14:07 at +02:00 is 12:07 UTC. Near either end of the range the
    // result can fall outside 0 to MaxTicks, which gives none.
    const std::int64_t utc = local - std::int64_t{*offset} * Instant::TicksPerMinute;
    if (utc < 0 || utc > Instant::MaxTicks)
        return std::nullopt;
    return OffsetInstant{Instant::FromTicks(utc), *offset};
}

SourceStubDocument SourceStubDocument::Parse(const QByteArray& bytes, const QTimeZone& localZone)
{
    static const QString invalid = QStringLiteral("Invalid source stub JSON.");
    QByteArray text = bytes;
    // QByteArray copies on write, so removing the mark leaves the caller's bytes as they are.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    JsonValue root;
    try {
        root = Foundation::JsonReader::ParseUtf8(text, {64, Foundation::JsonDuplicates::Reject});
    } catch (const Foundation::FormatException&) {
        throw SourceException(SourceException::Other, invalid);
    }
    // Checked before the object test, so a null root gets its own message; another non-object
    // root, such as an array, counts as invalid.
    if (root.IsNull())
        throw SourceException(SourceException::Other, QStringLiteral("Empty source stub."));
    try {
        if (!root.IsObject())
            Wrong();
        SourceStubDocument document;
        document.AccountId = Text(root, u"accountId");
        document.AccountName = Text(root, u"accountName");
        document.Areas = ReadArray<SourceArea>(root, u"areas", ReadArea);
        document.Items =
            ReadArray<SourceItem>(root, u"items", [&](const JsonValue& v) { return ReadItem(v, localZone); });
        document.ErrorCode = OptionalText(root, u"errorCode");
        return document;
    } catch (const WrongForm&) {
        throw SourceException(SourceException::Other, invalid);
    }
}

} // namespace Quillmere::Tasks::Sync::Client
