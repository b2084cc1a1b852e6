/*
 * Checks how the settings turn into JSON and back, what loading makes of odd or broken content,
 * and how saving behaves where it cannot write. Load is given a path, while Save has none and
 * follows QUILLMERE_SETTINGS_PATH through the installed keeper, so tests that save to a file first
 * hold a SettingsPathScope. Content that cannot be used gives defaults for the whole object, one
 * log event and a copy with the suffix .unreadable beside the file. The expected bytes of a save
 * come from golden files in the test data folder.
 */
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Logging.h"
#include "Quillmere.Tasks.App/Host/SettingsFile.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"

#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::ILogger;
using Quillmere::Foundation::Instant;
using Quillmere::Foundation::LogEvent;
using Quillmere::Foundation::OffsetInstant;
using Quillmere::Testing::TempFolder;

namespace {

// Keeps the events as structured values, so a test can compare the id, name and arguments without
// depending on the formatted text.
class RecordingLogger final : public ILogger {
public:
    void Log(const LogEvent& event) override { Events.push_back(event); }
    std::vector<LogEvent> Events;
};

// A file that cannot be opened reads as empty, the same as an empty file. Where that difference
// matters, the test has to check for it separately.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Replaces the content but creates no folders. The file is closed by its destructor, so the bytes
// are on hand for whoever reads the path next.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray Golden(const char* name)
{
    // The folder is joined to the literal when compiling, so the macro has to expand to a string
    // literal.
    return ReadBytes(QStringLiteral(QUILLMERE_APP_TEST_DATA "/") + QLatin1String(name));
}

// Points the settings path of this process at a file for the length of one test.
class SettingsPathScope {
public:
    // The old value is read in the initialiser, before the body overwrites it. Scopes can
    // therefore be nested: the inner one puts back the outer one's path.
    explicit SettingsPathScope(const QString& path) : m_previous(qgetenv("QUILLMERE_SETTINGS_PATH"))
    {
        qputenv("QUILLMERE_SETTINGS_PATH", path.toUtf8());
    }
    ~SettingsPathScope() { qputenv("QUILLMERE_SETTINGS_PATH", m_previous); }

private:
    QByteArray m_previous;
};

// Takes the local time of day and stores UTC with the offset beside it. 10:00 at an offset of 120
// minutes becomes 08:00 UTC. The fraction is in ticks of a ten-millionth of a second, so 1'234'567
// is 0.1234567 s.
OffsetInstant Moment(int year, int month, int day, int hour, int minute, int second, std::int64_t fraction,
                     int offsetMinutes)
{
    const auto date = Quillmere::Foundation::Date::FromYmd(year, month, day);
    const Instant local = Instant::FromDateAndTime(date, hour, minute, second, fraction);
    return {local.AddTicks(-offsetMinutes * Instant::TicksPerMinute), offsetMinutes};
}

// The values are picked to strain the JSON writer: quotes, a backslash, a tab, ampersands, angle
// brackets, an accented letter and emoji that take two UTF-16 units. Changing one of them means
// changing settings-full.json as well.
AppSettings FullSettings()
{
    AppSettings s;
    // Set through a method because the mode accepts only known words; the other settings are plain
    // members.
    s.SetLogbookMoveCompleted(QStringLiteral("Manually"));
    s.LogbookLoggedThrough = Moment(2024, 5, 1, 10, 0, 0, 1'234'567, 120);
    s.Theme = QStringLiteral("Dark");
    s.Language = QStringLiteral("de-DE");
    s.Window = WindowPlacement{-8, 20, 1280, 800};
    s.SelectedList = QStringLiteral("view:it's `x`\\y\t");
    s.TodaySeenOn = QStringLiteral("2024-05-01");
    s.QuickEntryShortcut = QStringLiteral("Ctrl+Alt+N");
    s.SyncServer = QStringLiteral("https://sync.example.com/tasks?a=1&b=2");
    s.CollapsedAreas = QStringList{QStringLiteral("area-1"), QStringLiteral("área \"quoted\"")};
    s.RecentAreaIcons = QStringList{QStringLiteral("😀"), QStringLiteral("🏠")};
    s.HiddenLaterLists = QStringList{QStringLiteral("project:p1"), QStringLiteral("area:a<1>")};
    s.GroupTodayByProjectOrArea = true;
    s.SourceInboxGrouping = QMap<QString, bool>{{QStringLiteral("todo/me%40example.com"), true},
                                                {QStringLiteral("todo-stub/acc%201"), false}};
    s.SourceInboxCollapsedGroups = QMap<QString, QStringList>{
        {QStringLiteral("todo/me%40example.com"), {QStringLiteral("Work"), QStringLiteral("Zuhause & Garten")}}};
    SourceInboxReadState read;
    read.Originals = {{QStringLiteral("list-1/item-1"), true}, {QStringLiteral("list-1/item-2"), false}};
    // The half second and the offset of zero complement the logged-through instant above, which
    // has seven fraction digits and an offset of two hours.
    read.LastViewed = Moment(2024, 5, 2, 8, 30, 0, 5'000'000, 0);
    // The second entry is an empty read state, so the round trip also covers an account with
    // nothing read or viewed.
    s.SourceInboxRead = QMap<QString, SourceInboxReadState>{{QStringLiteral("todo/me%40example.com"), read},
                                                            {QStringLiteral("todo-stub/x"), {}}};
    return s;
}

} // namespace

TEST(AppSettingsFile, EmptyObjectLoadsDefaultsAndSavesThemInTableOrder)
{
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("settings.json"));
    WriteBytes(path, "{}");
    RecordingLogger logger;
    // The logger lives on the stack, so the shared pointer gets a deleter that does nothing.
    const AppSettings loaded = SettingsFile::Load(path, std::shared_ptr<ILogger>(&logger, [](ILogger*) {}));
    EXPECT_TRUE(logger.Events.empty());
    EXPECT_EQ(loaded, AppSettings());
    EXPECT_EQ(loaded.LogbookMoveCompleted(), QStringLiteral("Daily"));
    EXPECT_FALSE(loaded.Window.has_value());

    // Save takes no path, so the variable has to point at the test's file before the call.
    SettingsPathScope scope(path);
    loaded.Save();
    EXPECT_EQ(ReadBytes(path), Golden("settings-empty.json"));
}

TEST(AppSettingsFile, FullObjectWritesAndReadsTheGoldenFile)
{
    const AppSettings full = FullSettings();
    const QByteArray golden = Golden("settings-full.json");
    // A missing golden file reads as empty; this stops the test here with a clear cause before a
    // long comparison fails.
    ASSERT_FALSE(golden.isEmpty());
    // Compared as text so that a mismatch prints readably; the byte for byte comparison follows at
    // the end with the saved file.
    EXPECT_EQ(QString::fromUtf8(SettingsFile::ToJson(full)), QString::fromUtf8(golden));
    EXPECT_EQ(SettingsFile::FromJson(QString::fromUtf8(golden)), full);

    TempFolder folder;
    const QString path = folder.File(QStringLiteral("settings.json"));
    WriteBytes(path, golden);
    const AppSettings loaded = SettingsFile::Load(path);
    EXPECT_EQ(loaded, full);
    SettingsPathScope scope(path);
    // The golden content is wiped first, as otherwise a Save that wrote nothing would pass the
    // last check.
    WriteBytes(path, "{}");
    loaded.Save();
    EXPECT_EQ(ReadBytes(path), golden);
}

TEST(AppSettingsFile, LoadTable)
{
    // A row is either unreadable, with an empty check, or readable with a check of its own. An
    // empty std::function throws when called, so a readable row must not leave it out.
    struct Case {
        const char* name;
        QByteArray content;
        bool unreadable;
        std::function<void(const AppSettings&)> check;
    };
    // Null is accepted where a setting can be absent, as for the theme or a list, but makes the
    // file unreadable for a plain flag. An unknown mode word falls back to Daily without a report,
    // while a value of the wrong type spoils the whole file. Numbers must fit 32 bits: 2147483648
    // is one too many. The 34 bytes of the UTF-16 row are 17 characters of two bytes each.
    const std::vector<Case> cases = {
        {"immediately in lower case", R"({"logbook_move_completed": "immediately"})", false,
         [](const AppSettings& s) { EXPECT_EQ(s.LogbookMoveCompleted(), QStringLiteral("Daily")); }},
        {"Immediately", R"({"logbook_move_completed": "Immediately"})", false,
         [](const AppSettings& s) { EXPECT_EQ(s.LogbookMoveCompleted(), QStringLiteral("Immediately")); }},
        {"Manually", R"({"logbook_move_completed": "Manually"})", false,
         [](const AppSettings& s) { EXPECT_EQ(s.LogbookMoveCompleted(), QStringLiteral("Manually")); }},
        {"another word", R"({"logbook_move_completed": "Weekly"})", false,
         [](const AppSettings& s) { EXPECT_EQ(s.LogbookMoveCompleted(), QStringLiteral("Daily")); }},
        {"mode null", R"({"logbook_move_completed": "Manually", "logbook_move_completed": null})", false,
         [](const AppSettings& s) { EXPECT_EQ(s.LogbookMoveCompleted(), QStringLiteral("Daily")); }},
        {"theme null", R"({"theme": null})", false,
         [](const AppSettings& s) {
             // An absent theme is not the same as the default theme. It is left out when written,
             // while the language is still written.
             EXPECT_FALSE(s.Theme.has_value());
             EXPECT_FALSE(SettingsFile::ToJson(s).contains("\"theme\""));
             EXPECT_TRUE(SettingsFile::ToJson(s).contains("\"language\""));
         }},
        {"group flag as text", R"({"group_today_by_project_or_area": "yes"})", true, {}},
        {"group flag null", R"({"group_today_by_project_or_area": null})", true, {}},
        {"syntax error", R"({"theme": "Dark",})", true, {}},
        {"literal null", "null", false, [](const AppSettings& s) { EXPECT_EQ(s, AppSettings()); }},
        {"array", "[]", true, {}},
        {"byte-order mark", "\xEF\xBB\xBF{\"theme\": \"Light\"}", false,
         [](const AppSettings& s) { EXPECT_EQ(s.Theme, QStringLiteral("Light")); }},
        {"UTF-16 with byte-order mark",
         QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(u"{\"theme\": \"Dark\"}"), 34), false,
         [](const AppSettings& s) { EXPECT_EQ(s.Theme, QStringLiteral("Dark")); }},
        {"invalid UTF-8 inside a text", "{\"selected_list\": \"a\xFF\"}", false,
         [](const AppSettings& s) { EXPECT_EQ(s.SelectedList, QStringLiteral("a\uFFFD")); }},
        {"duplicate member", R"({"theme": "Light", "language": "ru-RU", "theme": "Dark"})", false,
         [](const AppSettings& s) {
             // The last of two equal members wins, and the member between them keeps its value.
             EXPECT_EQ(s.Theme, QStringLiteral("Dark"));
             EXPECT_EQ(s.Language, QStringLiteral("ru-RU"));
         }},
        {"snake-case today", R"({"today_seen_on": "2024-01-01", "Theme": "Dark"})", false,
         [](const AppSettings& s) {
             // Member names match exactly, including case. The day is stored under TodaySeenOn and
             // the theme under theme, so both spellings in this row are unknown members and are
             // passed over without a report.
             EXPECT_FALSE(s.TodaySeenOn.has_value());
             EXPECT_EQ(s.Theme, QStringLiteral("Default"));
         }},
        {"Pascal-case today", R"({"TodaySeenOn": "2024-01-01"})", false,
         [](const AppSettings& s) { EXPECT_EQ(s.TodaySeenOn, QStringLiteral("2024-01-01")); }},
        {"window with X and Y", R"({"window": {"X": 10, "Y": -20}})", false,
         [](const AppSettings& s) {
             // Members missing from the window object become zero; the placement as a whole still
             // counts as present.
             EXPECT_EQ(s.Window, (WindowPlacement{10, -20, 0, 0}));
         }},
        {"window beyond 32 bits", R"({"window": {"X": 2147483648, "Y": 0}})", true, {}},
        {"window width as a real", R"({"window": {"Width": 1.5}})", true, {}},
        {"escaped text", R"({"quick_entry_shortcut": "Ctrl\u002BShift\u002BK", "sync_server": "http://a"})", false,
         [](const AppSettings& s) {
             EXPECT_EQ(s.QuickEntryShortcut, QStringLiteral("Ctrl+Shift+K"));
             EXPECT_EQ(s.SyncServer, QStringLiteral("http://a"));
         }},
        {"unknown members", R"({"future": {"a": [1, 2]}, "language": "fr-FR"})", false,
         [](const AppSettings& s) { EXPECT_EQ(s.Language, QStringLiteral("fr-FR")); }},
        {"list null", R"({"hidden_later_lists": null})", false,
         [](const AppSettings& s) {
             // No list means that nothing is hidden, so the lookup has to cope with the absent
             // value.
             EXPECT_FALSE(s.HiddenLaterLists.has_value());
             EXPECT_TRUE(s.LaterItemsShown(QStringLiteral("project:p")));
         }},
        {"list of numbers", R"({"collapsed_areas": [1]})", true, {}},
        {"logged-through time", R"({"logbook_logged_through": "2024-05-01T10:00:00Z"})", false,
         [](const AppSettings& s) {
             // A trailing Z reads as an offset of zero and is written back as +00:00, with no
             // fraction when there is none.
             ASSERT_TRUE(s.LogbookLoggedThrough.has_value());
             EXPECT_EQ(s.LogbookLoggedThrough->ToTrimmedText(), QStringLiteral("2024-05-01T10:00:00+00:00"));
         }},
        {"logged-through not a time", R"({"logbook_logged_through": "yesterday"})", true, {}},
        {"read-state flag null", R"({"source_inbox_read": {"k": {"Originals": {"i": null}}}})", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a folder of its own, so a copy left by an unreadable row cannot be
        // mistaken for one made by a later row.
        TempFolder folder;
        const QString path = folder.File(QStringLiteral("settings.json"));
        WriteBytes(path, c.content);
        auto logger = std::make_shared<RecordingLogger>();
        const AppSettings loaded = SettingsFile::Load(path, logger);
        if (c.unreadable) {
            // One bad member discards the good ones too: the row with the trailing comma does not
            // keep its theme Dark.
            EXPECT_EQ(loaded, AppSettings());
            ASSERT_EQ(logger->Events.size(), 1u);
            EXPECT_EQ(logger->Events[0].EventId, 120);
            EXPECT_EQ(logger->Events[0].EventName, QStringLiteral("SettingsUnreadable"));
            // The event carries the bare file name and not the full path.
            EXPECT_EQ(logger->Events[0].Values, QVariantList{QStringLiteral("settings.json")});
            EXPECT_EQ(ReadBytes(path + QStringLiteral(".unreadable")), c.content);
            EXPECT_EQ(ReadBytes(path), c.content); // the unreadable file itself stays as it is
        } else {
            EXPECT_TRUE(logger->Events.empty());
            // A readable file must leave no copy behind, even when some of its values were
            // replaced by defaults.
            EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".unreadable")));
            c.check(loaded);
        }
    }
}

// A first start has no file yet, so this is no failure. Since unreadable content gives the same
// defaults, only the empty event list tells the two apart.
TEST(AppSettingsFile, MissingFileGivesDefaultsSilently)
{
    TempFolder folder;
    auto logger = std::make_shared<RecordingLogger>();
    EXPECT_EQ(SettingsFile::Load(folder.File(QStringLiteral("none.json")), logger), AppSettings());
    EXPECT_TRUE(logger->Events.empty());
}

// Only the latest unreadable content is kept. An existing copy must not block the new one, nor add
// a second event.
TEST(AppSettingsFile, UnreadableCopyReplacesAnOlderCopy)
{
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("settings.json"));
    WriteBytes(path + QStringLiteral(".unreadable"), "old copy");
    WriteBytes(path, "{\"theme\": ");
    auto logger = std::make_shared<RecordingLogger>();
    SettingsFile::Load(path, logger);
    EXPECT_EQ(ReadBytes(path + QStringLiteral(".unreadable")), QByteArray("{\"theme\": "));
    EXPECT_EQ(logger->Events.size(), 1u);
}

TEST(AppSettingsFile, SavingIntoAMissingFolderCreatesIt)
{
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("a/b/settings.json"));
    SettingsPathScope scope(path);
    AppSettings settings;
    settings.Theme = QStringLiteral("Light");
    settings.Save();
    EXPECT_EQ(SettingsFile::Load(path).Theme, QStringLiteral("Light"));
    // The exact listing also shows that no temporary file stays behind after a successful save.
    EXPECT_EQ(QDir(folder.File(QStringLiteral("a/b"))).entryList(QDir::Files),
              QStringList{QStringLiteral("settings.json")});
}

TEST(AppSettingsFile, SavingWhereTheFileCannotBeWrittenRaisesNothingAndLeavesNoTemporaryFile)
{
    TempFolder folder;
    // A folder standing where the file should be: the replacing move fails as a write into a protected
    // folder does, whatever the rights of the user running the tests.
    const QString path = folder.File(QStringLiteral("settings.json"));
    ASSERT_TRUE(QDir().mkpath(path));
    SettingsPathScope scope(path);
    EXPECT_NO_THROW(AppSettings().Save());
    EXPECT_TRUE(QFileInfo(path).isDir());
    // Hidden files are listed too, as a temporary file could have a name that starts with a dot.
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // A file standing where the folder should be.
    WriteBytes(folder.File(QStringLiteral("plain")), "x");
    // Takes over from the scope above until the test ends. Here the parent of the target is a
    // file, so creating the folder fails before anything can be written.
    SettingsPathScope inner(folder.File(QStringLiteral("plain/settings.json")));
    EXPECT_NO_THROW(AppSettings().Save());
    EXPECT_EQ(ReadBytes(folder.File(QStringLiteral("plain"))), QByteArray("x"));
}

TEST(AppSettingsFile, SavingIntoAReadOnlyFolderKeepsTheOldFile)
{
    // Permission bits do not hold back the superuser, so the save would succeed and the test would
    // prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";
    TempFolder folder;
    const QString sub = folder.File(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString path = sub + QStringLiteral("/settings.json");
    WriteBytes(path, "{\"theme\": \"Dark\"}");
    // Without the write right no entry can be created or replaced in the folder. The execute right
    // stays, since the file inside could not be reached without it.
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    SettingsPathScope scope(path);
    EXPECT_NO_THROW(AppSettings().Save());
    // The right comes back before the checks, so the temporary folder can be removed however they
    // end. The save above is checked with EXPECT so that this line runs in any case.
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(ReadBytes(path), QByteArray("{\"theme\": \"Dark\"}"));
    EXPECT_EQ(QDir(sub).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.json")});
}

TEST(AppSettingsKeeper, CurrentAndSaveGoToTheKeeperAndWithoutOneStayInMemory)
{
    // The settings file's keeper, installed by the tests' main as by the program's start.
    AppSettings* const file = &AppSettings::Current();
    // The keeper set below refers to locals of this test. This destructor also runs when a fatal
    // assertion ends the test early, so later tests find the settings file's keeper again.
    struct Reinstall {
        ~Reinstall() { SettingsFile::Install(); }
    } reinstall;
    TempFolder folder;
    SettingsPathScope scope(folder.File(QStringLiteral("settings.json")));

    AppSettings kept;
    std::vector<AppSettings> saved;
    AppSettings::SetKeeper({[&]() -> AppSettings& { return kept; }, [&](const AppSettings& s) { saved.push_back(s); }});
    EXPECT_EQ(&AppSettings::Current(), &kept);
    AppSettings other;
    other.Theme = QStringLiteral("Dark");
    // Save hands over the object it is called on, which need not be the current one: other is
    // stored while kept stays current.
    other.Save();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], other);

    // An empty keeper switches to an object held in memory. It is a third object, neither the
    // keeper's nor the file's, and saving it reaches neither the vector nor the disk.
    AppSettings::SetKeeper({});
    AppSettings& inMemory = AppSettings::Current();
    EXPECT_NE(&inMemory, &kept);
    EXPECT_NE(&inMemory, file);
    inMemory.Theme = QStringLiteral("Light");
    inMemory.Save();
    // The same object has to come back after the save, or changes made in memory would be lost
    // between two calls.
    EXPECT_EQ(&AppSettings::Current(), &inMemory);
    EXPECT_EQ(AppSettings::Current().Theme, QStringLiteral("Light"));
    EXPECT_FALSE(QFileInfo::exists(folder.File(QStringLiteral("settings.json"))));
    EXPECT_EQ(saved.size(), 1u);

    // Installed again, the file's object is the one it was, and a save writes the file.
    SettingsFile::Install();
    EXPECT_EQ(&AppSettings::Current(), file);
    other.Save();
    EXPECT_EQ(SettingsFile::Load(folder.File(QStringLiteral("settings.json"))).Theme, QStringLiteral("Dark"));
}

TEST(AppSettingsLaterItems, HideShowAndOrdinalKeys)
{
    AppSettings settings;
    EXPECT_TRUE(settings.LaterItemsShown(QStringLiteral("project:p1")));
    settings.SetLaterItemsShown(QStringLiteral("project:p1"), false);
    // Hiding twice must not add a second entry, as the list is compared as a whole below.
    settings.SetLaterItemsShown(QStringLiteral("project:p1"), false);
    EXPECT_EQ(settings.HiddenLaterLists, QStringList{QStringLiteral("project:p1")});
    EXPECT_FALSE(settings.LaterItemsShown(QStringLiteral("project:p1")));
    // Keys are compared with case, so Project:P1 is another list and remains shown.
    EXPECT_TRUE(settings.LaterItemsShown(QStringLiteral("Project:P1")));

    // Showing a list when none was ever stored leaves an empty list and not an absent one.
    settings.HiddenLaterLists = std::nullopt;
    settings.SetLaterItemsShown(QStringLiteral("area:a"), true);
    EXPECT_EQ(settings.HiddenLaterLists, QStringList());
    settings.HiddenLaterLists =
        QStringList{QStringLiteral("area:a"), QStringLiteral("area:b"), QStringLiteral("area:a")};
    // Every occurrence is removed: from a, b, a only b remains. Taking out just the first would
    // leave the list hidden.
    settings.SetLaterItemsShown(QStringLiteral("area:a"), true);
    EXPECT_EQ(settings.HiddenLaterLists, QStringList{QStringLiteral("area:b")});
}

// The word must match exactly. Other case, a leading blank or no value at all stores Daily, the
// same fallback that loading uses.
TEST(AppSettingsFile, LogbookModeSetter)
{
    AppSettings settings;
    for (const auto& [given, stored] : std::vector<std::pair<std::optional<QString>, QString>>{
             {QStringLiteral("Immediately"), QStringLiteral("Immediately")},
             {QStringLiteral("Manually"), QStringLiteral("Manually")},
             {QStringLiteral("MANUALLY"), QStringLiteral("Daily")},
             {QStringLiteral(" Manually"), QStringLiteral("Daily")},
             {std::nullopt, QStringLiteral("Daily")}}) {
        settings.SetLogbookMoveCompleted(given);
        EXPECT_EQ(settings.LogbookMoveCompleted(), stored);
    }
}

TEST(AppSettingsFile, AnUnreadableFileReadBeforeTheLogStartsIsReportedOnceTheLogRuns)
{
    using Quillmere::Tasks::App::Logging::AppLog;
    // The log has to be stopped for this test, as a running one would take the report at once and
    // leave nothing pending.
    AppLog::ResetForTesting();
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("settings.json"));
    WriteBytes(path, "{\"window\": [");
    EXPECT_EQ(SettingsFile::Load(path), AppSettings());
    // The copy is made during the load itself; only the report waits for the log.
    EXPECT_EQ(ReadBytes(path + QStringLiteral(".unreadable")), QByteArray("{\"window\": ["));

    const QString logs = folder.File(QStringLiteral("logs"));
    AppLog::Start(logs);
    SettingsFile::ReportPending();
    // The first call uses up the pending report, so the second must add nothing.
    SettingsFile::ReportPending();
    AppLog::Flush();
    QByteArray written;
    for (const QString& name : QDir(logs).entryList(QDir::Files))
        written += ReadBytes(logs + u'/' + name);
    // The log is stopped once its files have been read, so the tests after this one do not write
    // into this folder.
    AppLog::ResetForTesting();
    EXPECT_EQ(written.count("Settings settings.json unreadable; using defaults"), 1) << written.toStdString();
    // A single line break means that the report is the only line in the log.
    EXPECT_EQ(written.count("\n"), 1);
}
