/*
 * Checks the focus diagnostics from the smallest part up: naming and saving history files,
 * describing widgets and selections as text, journalling focus changes, and the key chord that
 * exports all of it. An export starts on the chord or on Save, marks the diagnostics busy, writes
 * a file and ends with the Exported signal, after which the notice shows the outcome. The Window
 * and Diagnostics helpers supply named widgets, a fixed clock, a canned history and a recording
 * logger, so file names and log lines can be compared exactly. A test must start an export before
 * it waits for one, because the waiting helper sees only signals sent after it is called.
 */
#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/LogRenderer.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Host/FocusDiagnostics.h"
#include "Quillmere.Tasks.App/Host/FocusSnapshot.h"
#include "Quillmere.Tasks.App/Host/FocusEventJournal.h"
#include "Quillmere.Tasks.App/Logging/FocusHistoryFiles.h"
#include "Quillmere.Tasks.App/Motion/FakeMotionSettings.h"
#include "Quillmere.Tasks.App/Shell/ShellSeam.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Quillmere::Tasks::App;
using Logging::FocusHistoryFiles;
using Quillmere::Foundation::Date;
using Quillmere::Foundation::FakeTimeProvider;
using Quillmere::Foundation::Instant;

namespace {

// Keeps each event as its id, a space and the rendered message, so tests can compare whole lines
// such as "461 Focus history export saved".
class Recorder final : public Quillmere::Foundation::ILogger {
public:
    void Log(const Quillmere::Foundation::LogEvent& e) override
    {
        Lines << QString::number(e.EventId) + QLatin1Char(' ') +
                     Quillmere::Foundation::FormatLogTemplate(e.MessageTemplate, e.Values);
    }
    QStringList Lines;
};

// The date is fixed and only the time varies. The fraction counts ten-millionths of a second, so
// 1234567 is 0.1234567 s.
Instant At(int hour, int minute, int second, std::int64_t fraction)
{
    return Instant::FromDateAndTime(Date::FromYmd(2026, 3, 7), hour, minute, second, fraction);
}

QStringList FilesIn(const QString& folder)
{
    // Hidden files are listed too, so a leftover temporary file with a dot name would show up. A
    // folder that does not exist gives an empty list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// A window with a text box, a list and the notice the diagnostics report through.
struct Window {
    // The root owns the widgets below through Qt parenting and deletes them with itself, so the
    // raw pointers are valid only as long as the Window lives.
    QWidget root;
    QLineEdit* edit = new QLineEdit(&root);
    QListWidget* list = new QListWidget(&root);
    Controls::InfoBar* notice = new Controls::InfoBar(&root);
    QPushButton* copy = new QPushButton(&root);

    Window()
    {
        // The object names are what the snapshot prints after "id=", so expected lines depend on
        // them.
        root.setObjectName(QStringLiteral("Root"));
        edit->setObjectName(QStringLiteral("Title"));
        list->setObjectName(QStringLiteral("Rows"));
        notice->setObjectName(QStringLiteral("FocusNotice"));
        copy->setObjectName(QStringLiteral("CopyFocusPath"));
        auto* layout = new QVBoxLayout(&root);
        layout->addWidget(edit);
        layout->addWidget(list);
        layout->addWidget(notice);
        layout->addWidget(copy);
        list->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
        // Multi-selection lets several rows stay selected at once; in single mode each new
        // selection would replace the last.
        list->setSelectionMode(QAbstractItemView::MultiSelection);
    }

    void ShowFocused()
    {
        root.show();
        root.activateWindow();
        // Keyboard focus takes effect only in an active window, so activation is awaited before
        // the text box is focused.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
        edit->setFocus();
        QCoreApplication::processEvents();
    }
};

// Attaches the diagnostics to a Window with every outside input replaced. The clock stands still
// until a test advances it, so two exports without an advance get the same file name.
struct Diagnostics {
    QTemporaryDir folder;
    FakeTimeProvider time{At(9, 5, 3, 1234567)};
    std::shared_ptr<Recorder> log = std::make_shared<Recorder>();
    FocusDiagnostics* diagnostics = nullptr;

    explicit Diagnostics(Window& window, QStringList ring = {QStringLiteral("ring one"), QStringLiteral("ring two")})
    {
        FocusDiagnostics::Options options;
        // A subfolder that does not exist yet, so the export has to create it.
        options.Folder = folder.path() + QStringLiteral("/diagnostics");
        // The history is optional: a list, even an empty one, differs from no history at all,
        // which makes Save refuse.
        options.History = [ring] { return std::optional<QStringList>(ring); };
        options.KeyboardLayout = [] { return QStringLiteral("1A2B3C4D"); };
        options.Time = &time;
        options.Logger = log;
        diagnostics = FocusDiagnostics::Attach(&window.root, &window.root, options);
    }

    // The outcome of the next export: none when none ended in time.
    std::optional<std::optional<QString>> WaitExported()
    {
        // The spy records only signals sent from here on, so events must not be pumped between
        // starting an export and this call.
        QSignalSpy spy(diagnostics, &FocusDiagnostics::Exported);
        if (!spy.wait(5000))
            return std::nullopt;
        // Two layers of optional: the outer one is empty when no export ended within five seconds,
        // the inner one when the export ended without a file.
        return std::optional<std::optional<QString>>(spy.at(0).at(0).value<std::optional<QString>>());
    }
};

// Counts the presses of the F key that reach a widget (modifier presses are not counted).
class KeyCounter final : public QObject {
public:
    int Presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F)
            ++Presses;
        // The press is passed on, so counting does not change what the widget does with it.
        return false;
    }
};

// Sends Ctrl+Alt+Shift+F synchronously, so its effect on the busy state can be checked on the next
// line. autoRepeat imitates a key held down.
void PressChord(QWidget* target, bool autoRepeat = false)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, QString(),
                    autoRepeat);
    QApplication::sendEvent(target, &press);
}

} // namespace

TEST(FocusHistoryFiles, NamesFilesByUtcTimeWithSevenFractionDigits)
{
    struct Case {
        Instant Now;
        const char* Expected;
    };
    const Case cases[] = {
        {At(9, 5, 3, 1234567), "focus-20260307-090503-1234567.txt"},
        {At(23, 59, 59, 0), "focus-20260307-235959-0000000.txt"},
        {At(0, 0, 0, 42), "focus-20260307-000000-0000042.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FocusHistoryFiles::FileName(c.Now), QString::fromLatin1(c.Expected));
}

TEST(FocusHistoryFiles, DirectoryIsUnderTheGenericDataFolder)
{
    EXPECT_TRUE(FocusHistoryFiles::DirectoryPath().endsWith(QStringLiteral("/Quillmere Tasks/diagnostics")));
}

TEST(FocusHistoryFiles, WritesUtf8WithoutMarkAndCrLfAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    // Neither a nor b exists yet; Save has to create both levels.
    const QString folder = dir.path() + QStringLiteral("/a/b");
    const QString path = FocusHistoryFiles::Save(
        folder, {QStringLiteral("Focus snapshot"), QStringLiteral("Ёж ü"), QString()}, At(9, 5, 3, 1234567));
    EXPECT_EQ(path, folder + QStringLiteral("/focus-20260307-090503-1234567.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Every line ends with CR LF, the last one included. The empty third line therefore adds a
    // bare CR LF after the one that ends the second.
    EXPECT_EQ(file.readAll(), QByteArray("Focus snapshot\r\n") + QStringLiteral("Ёж ü").toUtf8() + "\r\n\r\n");
    EXPECT_EQ(FilesIn(folder), QStringList{QStringLiteral("focus-20260307-090503-1234567.txt")});
}

TEST(FocusHistoryFiles, AnExistingTargetFailsAndIsKept)
{
    QTemporaryDir dir;
    const QString path = FocusHistoryFiles::Save(dir.path(), {QStringLiteral("first")}, At(1, 2, 3, 4));
    // The same instant gives the same name, so the second save hits the existing file. It must
    // throw, keep the first content and leave no other file behind.
    EXPECT_THROW(FocusHistoryFiles::Save(dir.path(), {QStringLiteral("second")}, At(1, 2, 3, 4)),
                 Quillmere::Foundation::IOException);
    EXPECT_EQ(FilesIn(dir.path()), QStringList{QFileInfo(path).fileName()});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("first\r\n"));
}

TEST(FocusSnapshot, DescribesObjectsWidgetsAndNothing)
{
    QObject plain;
    plain.setObjectName(QStringLiteral("Thing"));
    QLineEdit edit;
    edit.setObjectName(QStringLiteral("Title"));
    QWidget unnamed;
    EXPECT_EQ(FocusSnapshot::Describe(nullptr), QStringLiteral("none"));
    // An object that is not a widget has no focus state and no native class, which shows as "n/a"
    // and "none". The row is -1 for anything outside a list row.
    EXPECT_EQ(FocusSnapshot::Describe(&plain), QStringLiteral("QObject id=Thing focus=n/a row=-1 native=none"));
    EXPECT_EQ(FocusSnapshot::Describe(&edit),
              QStringLiteral("QLineEdit id=Title focus=Unfocused row=-1 native=QLineEdit"));
    EXPECT_EQ(FocusSnapshot::Describe(&unnamed), QStringLiteral("QWidget id= focus=Unfocused row=-1 native=QWidget"));
}

TEST(FocusSnapshot, ListsSelectedRowsAscendingOrNone)
{
    Window window;
    QStringList lines;
    FocusSnapshot::CaptureSelections(&window.root, lines);
    EXPECT_EQ(lines, QStringList{QStringLiteral("QListWidget id=Rows focus=Unfocused row=-1 native=QListWidget "
                                                "selectedRows=none")});
    // Rows are selected in the order 3, 0, 2, so the expected 0,2,3 cannot come from the order of
    // selection.
    window.list->item(3)->setSelected(true);
    window.list->item(0)->setSelected(true);
    window.list->item(2)->setSelected(true);
    lines.clear();
    FocusSnapshot::CaptureSelections(&window.root, lines);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" selectedRows=0,2,3"))) << lines[0].toStdString();
}

TEST(FocusSnapshot, AWindowNotYetShownStopsAfterTheActivationLine)
{
    Window window;
    // A window that was never shown yields these three lines and nothing about lists, focus or
    // popups.
    EXPECT_EQ(FocusSnapshot::Capture(&window.root, false),
              (QStringList{QStringLiteral("Focus snapshot"), QStringLiteral("window active=False"),
                           QStringLiteral("XamlRoot=none")}));
}

TEST(FocusSnapshot, AShownWindowListsFocusPathAncestorsAndPopups)
{
    Window window;
    window.ShowFocused();
    const QStringList lines = FocusSnapshot::Capture(&window.root, true);
    // Guards the indexing below, which would run past the end of a shorter snapshot.
    ASSERT_GE(lines.size(), 10);
    EXPECT_EQ(lines[1], QStringLiteral("window active=True"));
    // These values hold for a screen at 96 dpi with a scale of 1; another display setup changes
    // the line.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("XamlRoot scale=1 dpi=96 hostVisible=True")))
        << lines[2].toStdString();
    // The focused text box claims both the space key and the arrow keys, since it needs them for
    // typing and moving the caret.
    EXPECT_EQ(lines[3], QStringLiteral("owner=TextInput spaceOwner=TextInput ownsArrows=True inCard=False"));
    // From the fifth line on the snapshot is compared whole. The ancestors run from the focused
    // element outwards, so the text box comes before the root.
    const QStringList tail = lines.mid(4);
    EXPECT_EQ(tail, (QStringList{QStringLiteral("List selections:"),
                                 QStringLiteral("QListWidget id=Rows focus=Unfocused row=-1 native=QListWidget "
                                                "selectedRows=none"),
                                 QStringLiteral("Focused element and ancestors:"),
                                 QStringLiteral("QLineEdit id=Title focus=Keyboard row=-1 native=QLineEdit"),
                                 QStringLiteral("QWidget id=Root focus=Unfocused row=-1 native=QWidget"),
                                 QStringLiteral("Open popups:"), QStringLiteral("none")}));
}

TEST(FocusEventJournal, RecordsChangesInsideTheRootWindowOnly)
{
    Window window;
    auto log = std::make_shared<Recorder>();
    Logging::FocusEventJournal journal(&window.root, log);
    window.ShowFocused();
    QLineEdit other;
    other.setObjectName(QStringLiteral("Elsewhere"));
    // Showing and focusing the window may already have logged changes, so the check counts from
    // here instead of from zero.
    const int before = static_cast<int>(log->Lines.size());
    // This widget belongs to another window, so the call must log nothing; the next call, for a
    // widget under the root, accounts for the one new line.
    journal.Record(QStringLiteral("GotFocus"), &other);
    journal.Record(QStringLiteral("GotFocus"), window.list);
    ASSERT_EQ(log->Lines.size(), before + 1);
    const QString line = log->Lines.last();
    EXPECT_TRUE(line.startsWith(QStringLiteral(
        "462 Focus GotFocus: QListWidget id=Rows focus=Unfocused row=-1 native=QListWidget, owner ListSurface, "
        "correlation ")))
        << line.toStdString();
    // Measures the text after the last space, which is the correlation id: 36 characters, the
    // length of a hyphenated UUID.
    EXPECT_EQ(line.size() - line.lastIndexOf(QLatin1Char(' ')) - 1, 36); // a fresh id per change

    log->Lines.clear();
    window.list->setFocus();
    QCoreApplication::processEvents();
    // One move of focus gives two lines, the loss before the gain.
    ASSERT_EQ(log->Lines.size(), 2);
    EXPECT_TRUE(log->Lines[0].startsWith(QStringLiteral("462 Focus LostFocus: QLineEdit id=Title")));
    EXPECT_TRUE(log->Lines[1].startsWith(QStringLiteral("462 Focus GotFocus: QListWidget id=Rows")));

    // After Dispose a real focus change must leave the log empty.
    journal.Dispose();
    log->Lines.clear();
    window.edit->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(log->Lines.isEmpty());
}

TEST(FocusDiagnostics, TheChordWritesTheFileAndTheNoticeCopiesItsPath)
{
    Window window;
    window.ShowFocused();
    Diagnostics d(window);
    PressChord(window.edit);
    // The export ends later, through the event loop, so the busy state is visible straight after
    // the key press.
    EXPECT_TRUE(d.diagnostics->IsBusy());
    const auto path = d.WaitExported();
    // Both layers are checked: the export ended in time, and it produced a path.
    ASSERT_TRUE(path && *path) << "no export";
    EXPECT_EQ(QFileInfo(**path).fileName(), QStringLiteral("focus-20260307-090503-1234567.txt"));
    EXPECT_FALSE(d.diagnostics->IsBusy());

    QFile file(**path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines.first(), QStringLiteral("Focus snapshot"));
    // The file ends with the version, the keyboard layout and the history in its given order. The
    // last, empty entry comes from splitting after the final CR LF.
    EXPECT_EQ(lines.mid(lines.size() - 6),
              (QStringList{QStringLiteral("App version=") + QCoreApplication::applicationVersion(),
                           QStringLiteral("Keyboard layout=1A2B3C4D"), QStringLiteral("Focus history:"),
                           QStringLiteral("ring one"), QStringLiteral("ring two"), QString()}));
    EXPECT_TRUE(d.log->Lines.contains(QStringLiteral("461 Focus history export saved")));

    EXPECT_TRUE(window.notice->IsOpen());
    EXPECT_EQ(window.notice->Title(), Strings::Get(QStringLiteral("FocusDiagnostics_Saved")));
    EXPECT_TRUE(window.copy->isEnabled());
    // The button puts the full path on the clipboard, not just the file name, and the notice then
    // changes its title to confirm it.
    window.copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), **path);
    EXPECT_EQ(window.notice->Title(), Strings::Get(QStringLiteral("FocusDiagnostics_PathCopied")));
}

TEST(FocusDiagnostics, AutoRepeatAndPressesDuringAnExportAreConsumedWithoutAnotherExport)
{
    Window window;
    window.ShowFocused();
    Diagnostics d(window);
    KeyCounter counter;
    // The counter sits on the text box itself, so it counts presses that the diagnostics let
    // through. Zero means the chord was consumed.
    window.edit->installEventFilter(&counter);
    const QString files = d.folder.path() + QStringLiteral("/diagnostics");

    // A held key must not start an export, yet it is still consumed so that the text box never
    // sees it.
    PressChord(window.edit, true);
    EXPECT_FALSE(d.diagnostics->IsBusy());
    // Gives an export started by mistake time to write its file before the folder is checked.
    QTest::qWait(50);
    EXPECT_TRUE(FilesIn(files).isEmpty());
    EXPECT_EQ(counter.Presses, 0);

    PressChord(window.edit);
    ASSERT_TRUE(d.diagnostics->IsBusy());
    // Moving the clock gives a second export a different file name. Without this it would collide
    // with the first file, and the count of one below would prove nothing.
    d.time.Advance(std::chrono::seconds(1));
    PressChord(window.edit);
    // Save follows the same rule as the chord and returns false while an export is running.
    EXPECT_FALSE(d.diagnostics->Save());
    ASSERT_TRUE(d.WaitExported().has_value());
    QTest::qWait(50);
    EXPECT_EQ(FilesIn(files).size(), 1);
    EXPECT_EQ(counter.Presses, 0);
}

TEST(FocusDiagnostics, AnExistingFileFailsTheExportAndTheCopyButtonDoesNothing)
{
    Window window;
    window.ShowFocused();
    Diagnostics d(window);
    ASSERT_TRUE(d.diagnostics->Save());
    // A timeout is folded into a failed export here, as either one makes the rest of the test
    // pointless.
    ASSERT_TRUE(d.WaitExported().value_or(std::nullopt).has_value());
    // A known text on the clipboard shows later whether the copy wrote anything.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    ASSERT_TRUE(d.diagnostics->Save()); // same clock: same name
    const auto second = d.WaitExported();
    ASSERT_TRUE(second.has_value());
    // The export ended, since the outer value is present, but it has no path. Save returned true
    // because that reports the start, not the outcome.
    EXPECT_FALSE(second->has_value());
    EXPECT_TRUE(d.log->Lines.contains(QStringLiteral("461 Focus history export IOException")));
    EXPECT_EQ(window.notice->GetSeverity(), Controls::InfoBar::Severity::Warning);
    EXPECT_EQ(window.notice->Title(), Strings::Get(QStringLiteral("FocusDiagnostics_SaveFailed")));
    EXPECT_FALSE(window.copy->isEnabled());
    // The failed export also clears the path of the earlier successful one, so an old path cannot
    // be copied under a failure notice.
    EXPECT_FALSE(d.diagnostics->View()->LastPath().has_value());
    // Called directly because a disabled button ignores clicks; the handler itself must cope with
    // having no path.
    d.diagnostics->View()->OnCopy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    const QStringList files = FilesIn(d.folder.path() + QStringLiteral("/diagnostics"));
    EXPECT_EQ(files.size(), 1) << files.join(QLatin1Char(' ')).toStdString();
}

TEST(FocusDiagnostics, WorksFromAnotherWindowAndNotBeforeTheLogStarts)
{
    Window window;
    window.ShowFocused();
    Diagnostics d(window);
    QLineEdit elsewhere;
    elsewhere.show();
    // This window has no diagnostics attached, yet the chord pressed in it still starts an export.
    PressChord(&elsewhere);
    const auto path = d.WaitExported();
    ASSERT_TRUE(path && *path);

    Window second;
    FocusDiagnostics::Options options;
    // No history at all, as opposed to an empty list, makes Save return false without becoming
    // busy.
    options.History = [] { return std::optional<QStringList>(); };
    options.Folder = d.folder.path();
    auto* without = FocusDiagnostics::Attach(&second.root, &second.root, options);
    EXPECT_FALSE(without->Save());
    EXPECT_FALSE(without->IsBusy());
}

TEST(FocusDiagnostics, OtherKeysPassThrough)
{
    Window window;
    window.ShowFocused();
    Diagnostics d(window);
    KeyCounter counter;
    window.edit->installEventFilter(&counter);
    QTest::keyClicks(window.edit, QStringLiteral("f"));
    // Alt is missing, so this is not the chord. The press reaches the text box and is counted but
    // inserts no text, which leaves two presses and a single "f".
    QTest::keyClick(window.edit, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window.edit->text(), QStringLiteral("f"));
    EXPECT_EQ(counter.Presses, 2);
    EXPECT_FALSE(d.diagnostics->IsBusy());
}

namespace {

// A page that answers only its list key.
class KeyedPage final : public QWidget, public IShellPage {
public:
    QWidget* Widget() override { return this; }
    QString CurrentKey() const override { return QStringLiteral("list:inbox-1"); }
    void SuspendForRestore() override {}
    void SetEnabled(bool) override {}
    bool IsEnabled() const override { return true; }
    bool IsPaneOpen() const override { return true; }
    void SetPaneOpen(bool) override {}
    void FocusHome(const QString&) override {}
    void SetRestoreCallback(RestoreCallback) override {}
    void SetPaneToggle(std::function<bool()>) override {}
};

} // namespace

TEST(FocusApplicationSnapshot, NamesTheShownListAndTheRowsOfASurfaceList)
{
    Motion::FakeMotionSettings motion{false};
    Views::Items items;
    // The vector owns the items, while the list model is given plain pointers. The page is
    // declared after both, so its list view is destroyed before the items it shows.
    std::vector<std::unique_ptr<TodoItem>> rows;
    for (int i = 0; i < 3; ++i) {
        rows.push_back(std::make_unique<TodoItem>(QStringLiteral("t%1").arg(i)));
        items.Append(rows.back().get());
    }
    KeyedPage page;
    auto* layout = new QVBoxLayout(&page);
    auto* list = new Views::SurfaceListView(&page, &motion);
    list->setObjectName(QStringLiteral("TodoList"));
    layout->addWidget(list);
    list->SetItems(&items);
    page.resize(400, 330);
    page.show();
    // The page has to be on screen before the checks on containers and row geometry, which report
    // the rows as loaded and visible.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    list->SetSelectedItem(rows[1].get());
    QCoreApplication::processEvents();

    // The key comes from the page itself, through CurrentKey.
    EXPECT_EQ(FocusApplicationSnapshot::Capture(&page), QStringList{QStringLiteral("selectedKey=list:inbox-1")});

    QStringList selections;
    FocusSnapshot::CaptureSelections(&page, selections);
    ASSERT_EQ(selections.size(), 1);
    EXPECT_TRUE(selections[0].startsWith(QStringLiteral("SurfaceListView id=TodoList ")));
    // The middle item was selected, and rows count from zero, hence row 1.
    EXPECT_TRUE(selections[0].endsWith(QStringLiteral(" selectedRows=1"))) << selections[0].toStdString();

    Views::RowContainer* second = list->ContainerFor(rows[1].get());
    // Stops here if the item has no container, since the checks below describe it.
    ASSERT_NE(second, nullptr);
    // A row container reports its own index, unlike the widgets outside a list, which report -1.
    EXPECT_TRUE(FocusSnapshot::Describe(second).contains(QStringLiteral(" row=1 ")))
        << FocusSnapshot::Describe(second).toStdString();

    const QStringList geometry = RowGeometrySnapshot::Capture(list);
    // One header line for the list, then one line for each of the three items.
    ASSERT_EQ(geometry.size(), 4);
    // The snapshot formats the size by the default locale, so the expected text has to be built
    // the same way to match on machines with other digit grouping.
    const QLocale locale;
    EXPECT_EQ(geometry[0], QStringLiteral("row geometry: list=") + locale.toString(list->width()) + QLatin1Char(',') +
                               locale.toString(list->height()) + QStringLiteral("; count=3"));
    for (int index = 0; index < 3; ++index) {
        EXPECT_TRUE(geometry[index + 1].startsWith(QStringLiteral("row geometry: index=%1; id=").arg(index)))
            << geometry[index + 1].toStdString();
        EXPECT_TRUE(geometry[index + 1].contains(QStringLiteral("; loaded=True; visibility=Visible; actual=")));
        // A line ending right after the equals sign would mean that the value was left empty.
        EXPECT_FALSE(geometry[index + 1].endsWith(QStringLiteral("peer-offscreen="))); // the peer exists
    }
}
