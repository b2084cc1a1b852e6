/*
 * Loads the settings on first access through the keeper set by Install, and writes them back whole
 * on each save. Load turns bytes into text and text into a fresh object; the reading helpers throw
 * FormatException at the first wrong type, so one bad member gives up the whole file for the
 * defaults. Load then copies the unreadable file aside and reports it, or parks the file name in a
 * locked slot until ReportPending finds the log running. ToJson and FromJson must agree on the
 * member names.
 */
#include "Quillmere.Tasks.App/Host/SettingsFile.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Files.h"
#include "Quillmere.Foundation/Json.h"
#include "Quillmere.Foundation/Utf8.h"
#include "Quillmere.Tasks.App/Host/AtomicFile.h"
#include "Quillmere.Tasks.App/Host/Launch.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <atomic>
#include <mutex>
#include <utility>

namespace Quillmere::Tasks::App {

using Foundation::FormatException;
using Foundation::IOException;
using Foundation::JsonKind;
using Foundation::JsonValue;
using Foundation::JsonWriter;
using Foundation::OffsetInstant;

namespace {

// Being noreturn, it lets the helpers below use the value straight after their check without
// another branch.
[[noreturn]] void WrongType(QStringView member)
{
    throw FormatException(QStringLiteral("The settings member '%1' has the wrong type.").arg(member));
}

// Null means not set and is accepted; a number, flag, list or object is an error.
std::optional<QString> OptionalText(const JsonValue& value, QStringView member)
{
    if (value.IsNull())
        return std::nullopt;
    if (!value.IsString())
        WrongType(member);
    return value.AsString();
}

std::optional<OffsetInstant> OptionalMoment(const JsonValue& value, QStringView member)
{
    if (value.IsNull())
        return std::nullopt;
    if (!value.IsString())
        WrongType(member);
    // Text that does not parse as a moment is rejected like a wrong type, so it also makes Load
    // fall back to the defaults.
    auto moment = OffsetInstant::Parse(value.AsString());
    if (!moment)
        throw FormatException(QStringLiteral("The settings member '%1' is not a date and time.").arg(member));
    return moment;
}

// A null entry inside a list is skipped: it has no meaning for any user of the lists.
QStringList TextList(const JsonValue& value, QStringView member)
{
    if (!value.IsArray())
        WrongType(member);
    QStringList list;
    for (const JsonValue& element : value.Elements()) {
        if (element.IsNull())
            continue;
        if (!element.IsString())
            WrongType(member);
        list.append(element.AsString());
    }
    return list;
}

std::optional<QStringList> OptionalTextList(const JsonValue& value, QStringView member)
{
    if (value.IsNull())
        return std::nullopt;
    return TextList(value, member);
}

bool Flag(const JsonValue& value, QStringView member)
{
    if (!value.IsBool())
        WrongType(member);
    return value.AsBool();
}

std::int32_t Whole32(const JsonValue& value, QStringView member)
{
    // An empty result from AsInt32 covers both a wrong kind and a number it cannot give as 32
    // bits, so no separate check of the kind comes first.
    const auto number = value.AsInt32();
    if (!number)
        WrongType(member);
    return *number;
}

void ExpectObject(const JsonValue& value, QStringView member)
{
    if (!value.IsObject())
        WrongType(member);
}

std::optional<WindowPlacement> OptionalWindow(const JsonValue& value)
{
    if (value.IsNull())
        return std::nullopt;
    ExpectObject(value, u"window");
    WindowPlacement window;
    // Unknown names are passed over and missing ones keep the values of a new WindowPlacement:
    // {"X": 10, "Width": 800} sets X and Width and leaves Y and Height alone.
    for (const auto& [name, member] : value.Members()) {
        if (name == u"X")
            window.X = Whole32(member, u"window.X");
        else if (name == u"Y")
            window.Y = Whole32(member, u"window.Y");
        else if (name == u"Width")
            window.Width = Whole32(member, u"window.Width");
        else if (name == u"Height")
            window.Height = Whole32(member, u"window.Height");
    }
    return window;
}

QMap<QString, bool> FlagMap(const JsonValue& value, QStringView member)
{
    ExpectObject(value, member);
    QMap<QString, bool> map;
    // A null flag is an error here, unlike a null entry in a list. Of two equal keys the later one
    // wins, because insert replaces the value.
    for (const auto& [key, flag] : value.Members())
        map.insert(key, Flag(flag, member));
    return map;
}

std::optional<QMap<QString, bool>> OptionalFlagMap(const JsonValue& value, QStringView member)
{
    if (value.IsNull())
        return std::nullopt;
    return FlagMap(value, member);
}

// Entries whose value is null are skipped, as null list entries are.
std::optional<QMap<QString, QStringList>> OptionalListMap(const JsonValue& value, QStringView member)
{
    if (value.IsNull())
        return std::nullopt;
    ExpectObject(value, member);
    QMap<QString, QStringList> map;
    for (const auto& [key, list] : value.Members()) {
        // Removing, and not merely skipping, lets a later null undo an earlier entry of the same
        // key: {"a": ["x"], "a": null} ends without "a".
        if (list.IsNull())
            map.remove(key);
        else
            map.insert(key, TextList(list, member));
    }
    return map;
}

SourceInboxReadState ReadState(const JsonValue& value)
{
    ExpectObject(value, u"source_inbox_read");
    SourceInboxReadState state;
    for (const auto& [name, member] : value.Members()) {
        // Originals is a plain map with no unset state, so null becomes an empty map, while
        // LastViewed can stay unset.
        if (name == u"Originals")
            state.Originals = member.IsNull() ? QMap<QString, bool>() : FlagMap(member, u"source_inbox_read.Originals");
        else if (name == u"LastViewed")
            state.LastViewed = OptionalMoment(member, u"source_inbox_read.LastViewed");
    }
    return state;
}

std::optional<QMap<QString, SourceInboxReadState>> OptionalReadMap(const JsonValue& value)
{
    if (value.IsNull())
        return std::nullopt;
    ExpectObject(value, u"source_inbox_read");
    QMap<QString, SourceInboxReadState> map;
    for (const auto& [key, state] : value.Members()) {
        // As in OptionalListMap, a later null takes back an earlier state stored under the same
        // key.
        if (state.IsNull())
            map.remove(key);
        else
            map.insert(key, ReadState(state));
    }
    return map;
}

void WriteText(JsonWriter& writer, QStringView name, const std::optional<QString>& text)
{
    // An unset value leaves no member at all, so the next load finds nothing to apply and keeps
    // the default.
    if (!text)
        return;
    writer.Name(name);
    writer.String(*text);
}

// Date-times are written as they are formatted (digits, "-", ":", "T", "." and the offset's sign); the
// plus sign of an offset is not escaped as text members' plus signs are.
void WriteMoment(JsonWriter& writer, const OffsetInstant& moment)
{
    writer.Raw(u'"' + moment.ToTrimmedText() + u'"');
}

void WriteList(JsonWriter& writer, const QStringList& list)
{
    writer.StartArray();
    for (const QString& entry : list)
        writer.String(entry);
    writer.EndArray();
}

void WriteFlagMap(JsonWriter& writer, const QMap<QString, bool>& map)
{
    writer.StartObject();
    // QMap iterates in key order, so equal maps give equal text whatever order their entries were
    // added in.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        writer.Name(it.key());
        writer.Bool(it.value());
    }
    writer.EndObject();
}

// The file is read as text: a byte-order mark selects UTF-8 or UTF-16; without one it is UTF-8, and
// invalid sequences read as U+FFFD.
QString DecodeText(const QByteArray& bytes)
{
    // The mark is cut off, three bytes for UTF-8 and two for UTF-16, so the parser starts at the
    // first real character. For example, FF FE 7B 00 is read as little-endian UTF-16 and yields
    // "{".
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Foundation::FromUtf8Lenient(QByteArrayView(bytes).sliced(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE,
                              QStringDecoder::Flag::Stateless)(QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE,
                              QStringDecoder::Flag::Stateless)(QByteArrayView(bytes).sliced(2));
    return Foundation::FromUtf8Lenient(bytes);
}

std::mutex& PendingLock()
{
    // A function-local static is built on first use, so the lock is ready even if settings are
    // read while other globals are still being initialised.
    static std::mutex lock;
    return lock;
}

// The file name of an unreadable-settings event waiting for the application log; the flag lets every
// access of the settings skip the lock once nothing waits.
std::optional<QString>& PendingFile()
{
    static std::optional<QString> file;
    return file;
}

std::atomic<bool> g_pending{false};

// Keeps what the user had before the next save replaces it with the defaults.
void KeepUnreadableCopy(const QString& path, const std::optional<QByteArray>& bytes)
{
    const QString copy = path + QStringLiteral(".unreadable");
    try {
        // Bytes are present when the file was read but its text was rejected, and then exactly
        // those bytes are kept. Without them reading itself failed, and a copy at file level is
        // still attempted.
        if (bytes) {
            Foundation::WriteFileAtomic(copy, *bytes);
        } else {
            // QFile::copy refuses to overwrite, so an older copy has to go first. Both calls
            // report failure by their return value, which is ignored here.
            QFile::remove(copy);
            QFile::copy(path, copy);
        }
    } catch (const IOException&) {
        // The copy is a courtesy; an unreadable folder must not stop the program from starting.
    }
}

void ReportUnreadable(const QString& path, const std::shared_ptr<Foundation::ILogger>& logger)
{
    // Only the file name goes into the event, not the folder it lies in.
    const QString file = QFileInfo(path).fileName();
    if (logger) {
        Logging::AppLog::SettingsUnreadable(logger, file);
        return;
    }
    if (Logging::AppLog::Provider()) {
        Logging::AppLog::SettingsUnreadable(Logging::AppLog::For(QStringLiteral("Settings")), file);
        return;
    }
    // The name is stored before the flag is raised, both under the lock, so whoever sees the flag
    // and then takes the lock finds the slot filled or already emptied by another thread.
    std::lock_guard guard(PendingLock());
    PendingFile() = file;
    g_pending = true;
}

} // namespace

QString SettingsFile::ResolvePath()
{
    QString path;
    if (auto option = Launch::Option(Launch::SettingsPath))
        path = *option;
    else if (auto variable = Launch::Environment(Launch::SettingsPathVariable))
        path = *variable;
    else
        path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QStringLiteral("/Quillmere/Tasks/settings.json");
    return QFileInfo(path).absoluteFilePath();
}

AppSettings SettingsFile::Load(const QString& path, const std::shared_ptr<Foundation::ILogger>& logger)
{
    const QFileInfo info(path);
    // A folder at this path is treated like a missing file: defaults, with no copy and no event.
    if (!info.exists() || info.isDir())
        return AppSettings();
    // Declared outside the try block so that the code after the handlers can tell a failed read
    // from rejected text.
    std::optional<QByteArray> bytes;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw IOException(QStringLiteral("Cannot read '%1': %2").arg(path, file.errorString()));
        QByteArray content = file.readAll();
        // readAll returns whatever it got before an error, so the error state has to be checked,
        // or a truncated file would be taken for the whole one.
        if (file.error() != QFileDevice::NoError)
            throw IOException(QStringLiteral("Cannot read '%1': %2").arg(path, file.errorString()));
        // Set only after the check above, so a partial read is not kept as if it were the complete
        // content.
        bytes = std::move(content);
        return FromJson(DecodeText(*bytes));
    } catch (const IOException&) {
    } catch (const FormatException&) {
    }
    // Both handled failures arrive here. The copy is made before the defaults are returned, since
    // a later save of them replaces the file.
    KeepUnreadableCopy(path, bytes);
    ReportUnreadable(path, logger);
    return AppSettings();
}

void SettingsFile::ReportPending()
{
    if (!g_pending)
        return;
    std::optional<QString> file;
    {
        std::lock_guard guard(PendingLock());
        // The slot is checked again under the lock because another thread may have emptied it
        // since the flag was read. While the log has no provider, the name stays in place for a
        // later call.
        if (!PendingFile() || !Logging::AppLog::Provider())
            return;
        // Emptying the slot while taking the name out is what makes the event appear once; the
        // logging itself happens after the lock is released.
        file = std::exchange(PendingFile(), std::nullopt);
        g_pending = false;
    }
    Logging::AppLog::SettingsUnreadable(Logging::AppLog::For(QStringLiteral("Settings")), file);
}

void SettingsFile::Save(const AppSettings& settings)
{
    // The text is complete before the file is touched, so a failure while building it leaves the
    // disk alone.
    const QByteArray json = ToJson(settings);
    try {
        AtomicFile::Write(ResolvePath(), [&](QIODevice& stream) {
            // A short count or -1 is turned into an IOException, which ends the write and is
            // caught below.
            if (stream.write(json) != json.size())
                throw IOException(QStringLiteral("Cannot write the settings: %1").arg(stream.errorString()));
        });
    } catch (const IOException&) {
        // The next save tries again; the file on disk is still the previous whole one.
    }
}

QByteArray SettingsFile::ToJson(const AppSettings& settings)
{
    JsonWriter writer({.Indented = true, .Escaper = {}});
    writer.StartObject();
    // Written on every save through its accessor, unlike the optional members, which appear only
    // when set.
    writer.Name(u"logbook_move_completed");
    writer.String(settings.LogbookMoveCompleted());
    if (settings.LogbookLoggedThrough) {
        writer.Name(u"logbook_logged_through");
        WriteMoment(writer, *settings.LogbookLoggedThrough);
    }
    WriteText(writer, u"theme", settings.Theme);
    WriteText(writer, u"language", settings.Language);
    if (settings.Window) {
        writer.Name(u"window");
        writer.StartObject();
        writer.Name(u"X");
        writer.Int64(settings.Window->X);
        writer.Name(u"Y");
        writer.Int64(settings.Window->Y);
        writer.Name(u"Width");
        writer.Int64(settings.Window->Width);
        writer.Name(u"Height");
        writer.Int64(settings.Window->Height);
        writer.EndObject();
    }
    WriteText(writer, u"selected_list", settings.SelectedList);
    // Names are compared exactly when read back, so the capitals in this one matter and must match
    // FromJson.
    WriteText(writer, u"TodaySeenOn", settings.TodaySeenOn);
    WriteText(writer, u"quick_entry_shortcut", settings.QuickEntryShortcut);
    WriteText(writer, u"sync_server", settings.SyncServer);
    // The table holds pointers, so the lists are not copied just to be written.
    const std::pair<QStringView, const std::optional<QStringList>*> lists[] = {
        {u"collapsed_areas", &settings.CollapsedAreas},
        {u"recent_area_icons", &settings.RecentAreaIcons},
        {u"hidden_later_lists", &settings.HiddenLaterLists},
    };
    for (const auto& [name, list] : lists) {
        // A list that is set but empty is written as [] while an unset one is left out, so the two
        // remain distinct after a reload.
        if (*list) {
            writer.Name(name);
            WriteList(writer, **list);
        }
    }
    // A plain flag has no unset state, so it is always written.
    writer.Name(u"group_today_by_project_or_area");
    writer.Bool(settings.GroupTodayByProjectOrArea);
    if (settings.SourceInboxGrouping) {
        writer.Name(u"source_inbox_grouping");
        WriteFlagMap(writer, *settings.SourceInboxGrouping);
    }
    if (settings.SourceInboxCollapsedGroups) {
        writer.Name(u"source_inbox_collapsed_groups");
        writer.StartObject();
        const QMap<QString, QStringList>& groups = *settings.SourceInboxCollapsedGroups;
        for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
            writer.Name(it.key());
            WriteList(writer, it.value());
        }
        writer.EndObject();
    }
    if (settings.SourceInboxRead) {
        writer.Name(u"source_inbox_read");
        writer.StartObject();
        const QMap<QString, SourceInboxReadState>& read = *settings.SourceInboxRead;
        for (auto it = read.cbegin(); it != read.cend(); ++it) {
            writer.Name(it.key());
            writer.StartObject();
            // An empty map is written as {}, so this member is present in each state even when
            // nothing was read.
            writer.Name(u"Originals");
            WriteFlagMap(writer, it.value().Originals);
            if (it.value().LastViewed) {
                writer.Name(u"LastViewed");
                WriteMoment(writer, *it.value().LastViewed);
            }
            writer.EndObject();
        }
        writer.EndObject();
    }
    writer.EndObject();
    // The writer ends lines with "\n" only between tokens (strings escape their own line breaks).
    QString text = writer.Take();
    text.replace(u'\n', QStringLiteral("\r\n"));
    return Foundation::ToUtf8(text);
}

AppSettings SettingsFile::FromJson(QStringView text)
{
    const JsonValue root = Foundation::JsonReader::Parse(text);
    AppSettings settings;
    if (root.IsNull())
        return settings;
    if (!root.IsObject())
        throw FormatException(QStringLiteral("The settings file does not hold an object."));
    // Members are applied in written order, so the later of two equal names wins.
    for (const auto& [name, value] : root.Members()) {
        // A name that matches no branch is ignored, and since ToJson writes only the members it
        // knows, it is gone from the file after the next save.
        if (name == u"logbook_move_completed")
            settings.SetLogbookMoveCompleted(OptionalText(value, name));
        else if (name == u"logbook_logged_through")
            settings.LogbookLoggedThrough = OptionalMoment(value, name);
        else if (name == u"theme")
            settings.Theme = OptionalText(value, name);
        else if (name == u"language")
            settings.Language = OptionalText(value, name);
        else if (name == u"window")
            settings.Window = OptionalWindow(value);
        else if (name == u"selected_list")
            settings.SelectedList = OptionalText(value, name);
        else if (name == u"TodaySeenOn")
            settings.TodaySeenOn = OptionalText(value, name);
        else if (name == u"quick_entry_shortcut")
            settings.QuickEntryShortcut = OptionalText(value, name);
        else if (name == u"sync_server")
            settings.SyncServer = OptionalText(value, name);
        else if (name == u"collapsed_areas")
            settings.CollapsedAreas = OptionalTextList(value, name);
        else if (name == u"recent_area_icons")
            settings.RecentAreaIcons = OptionalTextList(value, name);
        else if (name == u"hidden_later_lists")
            settings.HiddenLaterLists = OptionalTextList(value, name);
        else if (name == u"group_today_by_project_or_area")
            settings.GroupTodayByProjectOrArea = Flag(value, name);
        else if (name == u"source_inbox_grouping")
            settings.SourceInboxGrouping = OptionalFlagMap(value, name);
        else if (name == u"source_inbox_collapsed_groups")
            settings.SourceInboxCollapsedGroups = OptionalListMap(value, name);
        else if (name == u"source_inbox_read")
            settings.SourceInboxRead = OptionalReadMap(value);
    }
    return settings;
}

void SettingsFile::Install()
{
    AppSettings::SetKeeper({[]() -> AppSettings& {
                                // The language runs this initialisation once, even with several
                                // threads arriving together. If Load throws, the object stays
                                // uninitialised and the next access tries again.
                                static AppSettings current = Load(ResolvePath());
                                // Repeated on each access because the first one may come before
                                // the log starts; once nothing is pending it costs one atomic
                                // read.
                                ReportPending();
                                return current;
                            },
                            &SettingsFile::Save});
}

} // namespace Quillmere::Tasks::App
