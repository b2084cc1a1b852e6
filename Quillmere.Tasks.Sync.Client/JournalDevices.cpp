/*
 * Keeps the account's device list as JSON in the local store and decides when to fetch it anew.
 * ToJson and FromJson turn a snapshot into text and back; Save and Load add the rule that a
 * snapshot counts only for the account it was saved under. Refresh loads that snapshot, compares
 * it with the authors it is given and calls the fetch operation at most once. It drops the list
 * the fetch returns, so a later refresh sees new devices only once they have been saved to the
 * store. The gate makes refreshes take turns, which protects m_asked and m_lastCheck.
 */
#include "Quillmere.Tasks.Sync.Client/JournalDevices.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/HttpTransport.h"
#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Foundation/LinkedStopSource.h"
#include "Quillmere.Tasks.Sync.Client/SyncServerErrors.h"

#include <algorithm>

namespace Quillmere::Tasks::Sync::Client {

using Foundation::ArgumentNullException;
using Foundation::FormatException;
using Foundation::JsonKind;
using Foundation::JsonValue;
using Foundation::JsonWriter;
using Foundation::OffsetInstant;

namespace {

void WriteText(JsonWriter& w, const std::optional<QString>& text)
{
    w.OptionalString(text);
}

void WriteTime(JsonWriter& w, const std::optional<OffsetInstant>& time)
{
    if (time)
        w.String(time->ToRoundTripText());
    else
        w.Null();
}

const JsonValue* Member(const JsonValue& object, QStringView name)
{
    return object.Find(name);
}

std::optional<QString> ReadText(const JsonValue& object, QStringView name)
{
    const JsonValue* v = Member(object, name);
    if (!v || v->IsNull())
        return std::nullopt;
    return v->AsString();
}

std::optional<OffsetInstant> ReadTime(const JsonValue& object, QStringView name)
{
    const JsonValue* v = Member(object, name);
    if (!v || v->IsNull())
        return std::nullopt;
    // Parse reports bad text by an empty result; it becomes a FormatException here, the type Load
    // catches to treat the whole cache as absent.
    const std::optional<OffsetInstant> time = OffsetInstant::Parse(v->AsString());
    if (!time)
        throw FormatException(QStringLiteral("\"%1\" is not a date and time with offset.").arg(name));
    return time;
}

OffsetInstant RequiredTime(const JsonValue& object, QStringView name)
{
    const std::optional<OffsetInstant> time = ReadTime(object, name);
    if (!time)
        throw FormatException(QStringLiteral("\"%1\" is missing.").arg(name));
    return *time;
}

void RequireObject(const JsonValue& value)
{
    if (!value.IsObject())
        throw FormatException(QStringLiteral("The cached device list holds a value that is not an object."));
}

Core::DeviceDto ReadDevice(const JsonValue& object)
{
    RequireObject(object);
    Core::DeviceDto device;
    // An absent or null text becomes an empty string, so a device without an id or name does not
    // fail the read; a missing RegisteredAt does.
    device.DeviceId = ReadText(object, u"DeviceId").value_or(QString());
    device.Name = ReadText(object, u"Name").value_or(QString());
    device.RegisteredAt = RequiredTime(object, u"RegisteredAt");
    device.LastSeenAt = ReadTime(object, u"LastSeenAt");
    device.RevokedAt = ReadTime(object, u"RevokedAt");
    const JsonValue* current = Member(object, u"Current");
    // A missing or null Current reads as false.
    device.Current = current && !current->IsNull() && current->AsBool();
    return device;
}

void LogUnreadable(const std::shared_ptr<Foundation::ILogger>& logger)
{
    if (!logger || !logger->IsEnabled(Foundation::LogLevel::Warning))
        return;
    Foundation::LogEvent event;
    event.Level = Foundation::LogLevel::Warning;
    event.EventId = 211;
    event.EventName = QStringLiteral("DevicesCacheUnreadable");
    event.MessageTemplate = QStringLiteral("The cached device list is unreadable and was ignored");
    logger->Log(event);
}

// Two absent ids match, an absent and a present one do not, so a list saved without an account id
// stops counting once the store has one.
bool SameAccount(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->compare(*b, Qt::CaseSensitive) == 0;
}

} // namespace

QString JournalDevicesSnapshot::ToJson() const
{
    JsonWriter w;
    w.StartObject();
    w.Name(u"Account");
    WriteText(w, Account);
    w.Name(u"Server");
    WriteText(w, Server);
    w.Name(u"At");
    w.String(At.ToRoundTripText());
    w.Name(u"Devices");
    // A missing list and an empty one stay distinct: the first is written as null, the second as
    // [], and FromJson reads each back as it was.
    if (!Devices) {
        w.Null();
    } else {
        w.StartArray();
        for (const Core::DeviceDto& device : *Devices) {
            w.StartObject();
            w.Name(u"DeviceId");
            w.String(device.DeviceId);
            w.Name(u"Name");
            w.String(device.Name);
            w.Name(u"RegisteredAt");
            w.String(device.RegisteredAt.ToRoundTripText());
            w.Name(u"LastSeenAt");
            WriteTime(w, device.LastSeenAt);
            w.Name(u"RevokedAt");
            WriteTime(w, device.RevokedAt);
            w.Name(u"Current");
            w.Bool(device.Current);
            w.EndObject();
        }
        w.EndArray();
    }
    w.EndObject();
    return w.Take();
}

JournalDevicesSnapshot JournalDevicesSnapshot::FromJson(QStringView json)
{
    const JsonValue root = Foundation::JsonReader::Parse(json);
    RequireObject(root);
    JournalDevicesSnapshot snapshot;
    snapshot.Account = ReadText(root, u"Account");
    snapshot.Server = ReadText(root, u"Server");
    snapshot.At = RequiredTime(root, u"At");
    const JsonValue* devices = Member(root, u"Devices");
    if (devices && !devices->IsNull()) {
        if (!devices->IsArray())
            throw FormatException(QStringLiteral("\"Devices\" is not a list."));
        QList<Core::DeviceDto> list;
        for (const JsonValue& element : devices->Elements())
            list.append(ReadDevice(element));
        snapshot.Devices = std::move(list);
    }
    return snapshot;
}

std::optional<JournalDevicesSnapshot> JournalDeviceCache::Load(LocalStore& store,
                                                               const std::shared_ptr<Foundation::ILogger>& logger)
{
    const std::optional<QString> json = store.LoadJournalDeviceCache();
    if (!json)
        return std::nullopt;
    JournalDevicesSnapshot snapshot;
    try {
        snapshot = JournalDevicesSnapshot::FromJson(*json);
    } catch (const FormatException&) {
        // A damaged value would otherwise fail every refresh, and with it every sign-in; it counts
        // as absent until the next fetch replaces it.
        LogUnreadable(logger);
        return std::nullopt;
    }
    // A mismatch only hides the snapshot: nothing is deleted, so it counts again if the store's
    // last account id changes back before the next save.
    if (!SameAccount(snapshot.Account, store.LastAccountId()))
        return std::nullopt;
    return snapshot;
}

void JournalDeviceCache::Save(LocalStore& store, const QString& server, const QList<Core::DeviceDto>& devices,
                              const OffsetInstant& at)
{
    JournalDevicesSnapshot snapshot;
    // Taken from the store rather than from the caller, so it is the same value Load compares
    // against.
    snapshot.Account = store.LastAccountId();
    snapshot.Server = server;
    snapshot.At = at;
    snapshot.Devices = devices;
    store.SaveJournalDeviceCache(snapshot.ToJson());
}

JournalDeviceDiscovery::JournalDeviceDiscovery(std::shared_ptr<LocalStore> store,
                                               std::shared_ptr<Foundation::TimeProvider> time, QString server,
                                               FetchOperation fetch, std::shared_ptr<Foundation::ILogger> logger)
    : m_store(std::move(store)), m_time(std::move(time)), m_server(std::move(server)), m_fetch(std::move(fetch)),
      m_logger(std::move(logger)), m_gate(Foundation::AsyncGate::Create(QStringLiteral("JournalDeviceDiscovery")))
{
    if (!m_store)
        throw ArgumentNullException(QStringLiteral("store"));
    if (!m_time)
        throw ArgumentNullException(QStringLiteral("time"));
    if (!m_fetch)
        throw ArgumentNullException(QStringLiteral("fetch"));
}

std::optional<JournalDevicesSnapshot> JournalDeviceDiscovery::Snapshot() const
{
    return JournalDeviceCache::Load(*m_store, m_logger);
}

std::optional<Foundation::Instant> JournalDeviceDiscovery::CheckedAt() const
{
    return CheckedAt(Snapshot());
}

std::optional<Foundation::Instant>
JournalDeviceDiscovery::CheckedAt(const std::optional<JournalDevicesSnapshot>& snapshot) const
{
    // A list from another server gives no check time, so Refresh takes it as expired when this run
    // has made no check yet.
    if (!snapshot || !snapshot->Server || snapshot->Server->compare(m_server, Qt::CaseSensitive) != 0)
        return std::nullopt;
    return snapshot->At.Utc;
}

void JournalDeviceDiscovery::Refresh(const QStringList& authors, bool force, std::stop_token token)
{
    // Held until return, the fetch included, so a second caller waits and then decides on what the
    // first left in m_asked and m_lastCheck.
    Foundation::AsyncGate::Lease lease = m_gate->Enter(token);
    if (!m_store->LoadCredentials().Found)
        return;
    const std::chrono::milliseconds now = m_time->Monotonic();
    // Read once, so a damaged value is logged once per refresh.
    const std::optional<JournalDevicesSnapshot> snapshot = Snapshot();
    // Stays true when neither this run nor a stored snapshot of this server tells of a check, so
    // the first refresh then fetches.
    bool expired = true;
    if (m_lastCheck) {
        expired = now - *m_lastCheck >= CheckValidity;
    } else if (const std::optional<Foundation::Instant> stored = CheckedAt(snapshot)) {
        // Checked before this run: only the wall clock spans a restart.
        constexpr std::int64_t validity = std::chrono::duration_cast<std::chrono::seconds>(CheckValidity).count() *
                                          Foundation::Instant::TicksPerSecond;
        expired = m_time->UtcNow().Ticks() - stored->Ticks() >= validity;
    }
    if (expired)
        m_asked.clear();

    QSet<QString> known;
    if (snapshot && snapshot->Devices)
        for (const Core::DeviceDto& device : *snapshot->Devices)
            known.insert(device.DeviceId);
    QStringList unlisted;
    for (const QString& author : authors)
        if (!known.contains(author))
            unlisted.append(author);
    // all_of is true for an empty list, so listed authors alone cause no fetch. Example: last
    // check at minute 0, B unlisted. Minute 4 asks about B and fetches; minute 9 finds B asked and
    // the check 5 minutes old, so it returns; at minute 14 the check is 10 minutes old and the
    // list is fetched again.
    const bool allAsked =
        std::all_of(unlisted.cbegin(), unlisted.cend(), [this](const QString& id) { return m_asked.contains(id); });
    if (!force && !expired && allAsked)
        return;

    // Marked before the request, so an author the server does not list, or a fetch that fails,
    // does not cause a new request on every refresh.
    for (const QString& id : unlisted)
        m_asked.insert(id);
    m_lastCheck = now; // before the request: a failed fetch also counts as a check

    const auto limit = Foundation::LinkedStopSource::SystemClock(token, FetchTimeout);
    try {
        Foundation::Async::Await(m_fetch(limit->Token()), token);
    } catch (const Foundation::HttpRequestError&) {
    } catch (const SyncServerException&) {
    } catch (const SyncSignedOutException&) {
        // Already published by the fetch.
    } catch (const Foundation::OperationCanceledException&) {
        // The time limit and the caller's stop arrive as the same exception; only the caller's
        // token tells them apart, and the time limit ends quietly.
        if (token.stop_requested())
            throw;
    }
}

QFuture<void> JournalDeviceDiscovery::RefreshAsync(QStringList authors, bool force, std::stop_token token)
{
    // The work holds a bare this, so the object must outlive it; authors is moved in and belongs
    // to the work.
    return Foundation::Async::Run<void>(
        [this, authors = std::move(authors), force, token] { Refresh(authors, force, token); });
}

void JournalDeviceDiscovery::Dispose()
{
    // No stop is requested here for a fetch already under way; that is left to the token given to
    // Refresh and the time limit.
    m_gate->Dispose();
}

} // namespace Quillmere::Tasks::Sync::Client
