/*
 * Drives the move picker and the icon picker by keys, clicks and typed text, then reads their
 * rows, signals and messages; the list of recently used icons is checked directly. Many MovePicker
 * tests bind the six targets from Targets() and address rows by position, so the order there
 * matters. One test insists that no store is open and meets the fallback icons, while the
 * MovePickerStore fixture supplies a project and an area to draw from. Spies are cleared between
 * steps, so each count belongs to one action. Tests that depend on real geometry or tooltips show
 * the window first and wait until it is exposed.
 */
#include "tests/Quillmere.Tasks.App/Controls/PickerTestSupport.h"
#include "tests/Quillmere.Tasks.App/Controls/ToolTipShown.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Controls/AreaIcon.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Controls/IconPicker.h"
#include "Quillmere.Tasks.App/Lists/MovePicker.h"
#include "Quillmere.Tasks.App/Controls/ProjectProgressGlyph.h"
#include "Quillmere.Tasks.App/Controls/IconCatalog.h"
#include "Quillmere.Tasks.App/Lists/Lists.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.Core/IconCatalog.h"

#include "tests/Quillmere.Tasks.App/Shell/ShellTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace Quillmere::Tasks::App;
using Controls::IconPicker;
using Controls::MovePicker;
using PickerTestSupport::UiLanguage;
using Quillmere::Tasks::Sync::Client::Commands::MoveKind;
using Quillmere::Tasks::Sync::Client::Commands::MoveTarget;

namespace {

// isVisible() is false for the children of a window that was never shown, and several tests here
// never show the picker. isVisibleTo() asks instead whether the widget would be visible once its
// window is, so it still reflects what the picker hides and shows.
bool Shown(const QWidget* widget)
{
    return widget->isVisibleTo(widget->window());
}

// The fields are the kind, the id, the title and, for the heading, the id of the project above it.
// Tests identify a target by its key, such as "someday", "area:a1" or "heading:h1", and by its
// row, such as 2 for Someday. "Later" is the one title without an "o", which the search test
// relies on.
QList<MoveTarget> Targets()
{
    return {
        {MoveKind::Inbox, std::nullopt, u"Inbox"_qs, std::nullopt},
        {MoveKind::Today, std::nullopt, u"Today"_qs, std::nullopt},
        {MoveKind::Someday, std::nullopt, u"Someday"_qs, std::nullopt},
        {MoveKind::Project, u"p1"_qs, u"Groceries"_qs, std::nullopt},
        {MoveKind::Area, u"a1"_qs, u"Home"_qs, std::nullopt},
        {MoveKind::Heading, u"h1"_qs, u"Later"_qs, u"p1"_qs},
    };
}

QStringList Titles(const QList<MoveTarget>& targets)
{
    QStringList titles;
    for (const MoveTarget& target : targets)
        titles.append(target.Title);
    return titles;
}

// Reads the target out of the one signal recorded since the spy was last cleared, so a caller that
// uses a spy again clears it first. EXPECT_EQ does not stop the function, so an empty spy is
// answered with a default target instead of calling first() on an empty list.
MoveTarget OnlyTarget(const QSignalSpy& spy)
{
    EXPECT_EQ(spy.count(), 1);
    return spy.isEmpty() ? MoveTarget{} : spy.first().first().value<MoveTarget>();
}

// The first eight emoji of the catalogue and one more.
QStringList KnownEmoji(int count)
{
    QStringList emoji;
    for (const auto& entry : Quillmere::Tasks::Core::IconCatalog::Entries()) {
        if (emoji.size() == count)
            break;
        emoji.append(entry.Glyph);
    }
    return emoji;
}

} // namespace

TEST(IconCatalogRemember, KeepsEightKnownIconsNewestFirst)
{
    const QStringList known = KnownEmoji(9);
    const QStringList eight = known.mid(0, 8);
    // With eight icons held, a ninth goes to the front and the last one, known.at(7), drops out.
    EXPECT_EQ(IconCatalog::Remember(eight, known.at(8)), QStringList{known.at(8)} + known.mid(0, 7));
    // An icon already in the list moves to the front and nothing drops out, as the list still
    // holds eight.
    EXPECT_EQ(IconCatalog::Remember(eight, known.at(5)),
              (QStringList{known.at(5), known.at(0), known.at(1), known.at(2), known.at(3), known.at(4), known.at(6),
                           known.at(7)}));
    // Remembering nothing still tidies the list: the unknown text, the null entry and the repeat
    // go, leaving one icon of four entries.
    EXPECT_EQ(IconCatalog::Remember(QStringList{u"x"_qs, QString(), known.at(1), known.at(1)}, QString()),
              QStringList{known.at(1)});
    EXPECT_EQ(IconCatalog::Remember(std::nullopt, known.at(2)), QStringList{known.at(2)});
    EXPECT_EQ(IconCatalog::Remember(std::nullopt, u"not an emoji"_qs), QStringList());
    ASSERT_NE(IconCatalog::Find(known.at(0)), nullptr);
    EXPECT_EQ(IconCatalog::Find(known.at(0))->Glyph, known.at(0));
    EXPECT_EQ(IconCatalog::ByGlyph().size(), Quillmere::Tasks::Core::IconCatalog::Entries().size());
}

TEST(MovePicker, GlyphOfEachKind)
{
    EXPECT_EQ(MovePicker::GlyphOf(MoveKind::Inbox), Lists::Inbox().Glyph);
    EXPECT_EQ(MovePicker::GlyphOf(MoveKind::Today), Lists::Today().Glyph);
    EXPECT_EQ(MovePicker::GlyphOf(MoveKind::Someday), Lists::Someday().Glyph);
    EXPECT_EQ(MovePicker::GlyphOf(MoveKind::Project), QString(QChar(0xEA3A)));
    EXPECT_EQ(MovePicker::GlyphOf(MoveKind::Area), QString(QChar(0xE8B7)));
    EXPECT_EQ(MovePicker::GlyphOf(MoveKind::Heading), QString(QChar(0xE8FD)));
    // A value outside the kinds tested above gets the same glyph as a heading instead of an error.
    EXPECT_EQ(MovePicker::GlyphOf(static_cast<MoveKind>(42)), QString(QChar(0xE8FD)));
}

TEST(MovePicker, CaptionRowsAndIconsWithoutAnOpenStore)
{
    UiLanguage language(QStringLiteral("en-US"));
    // The fallback icons below depend on there being no open store, so the test stops here if one
    // is open.
    ASSERT_FALSE(AppData::IsOpen());
    const QList<MoveTarget> targets = Targets();
    MovePicker picker;
    // Bind takes either a number of to-dos, from which it makes the caption, or the caption
    // itself. Each successful call replaces the caption of the one before.
    picker.Bind(&targets, 1);
    EXPECT_EQ(picker.Caption()->text(), Strings::Get(u"MovePicker_CaptionSingle"_qs));
    picker.Bind(&targets, 3);
    EXPECT_EQ(picker.Caption()->text(), u"Move 3 to-dos to"_qs);
    picker.Bind(&targets, u"Put it in"_qs);
    EXPECT_EQ(picker.Caption()->text(), u"Put it in"_qs);
    EXPECT_THROW(picker.Bind(nullptr, 2), Quillmere::Foundation::ArgumentNullException);

    // The rows are still there after the call with null: it threw without emptying the list.
    ASSERT_EQ(picker.TargetList()->count(), 6);
    EXPECT_EQ(picker.TargetList()->currentRow(), 0);
    // A row's object name is "MoveTo_" followed by its target's key, here "project:p1". A built-in
    // place has no id, so the Inbox row is plain "MoveTo_inbox".
    QWidget* row = picker.findChild<QWidget*>(u"MoveTo_project:p1"_qs);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Controls::Automation::Name(row), u"Groceries"_qs);
    // The progress mark needs the store: the row falls back to the project glyph.
    auto* icon = row->findChild<Controls::AreaIcon*>();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->Shown().Glyph, MovePicker::GlyphOf(MoveKind::Project));
    EXPECT_NE(picker.findChild<QWidget*>(u"MoveTo_inbox"_qs), nullptr);
    EXPECT_NE(picker.findChild<QWidget*>(u"MoveTo_heading:h1"_qs), nullptr);

    // Bind made a row for this same area without throwing, but asking IconOf for the icon directly
    // fails, with the message of AppData::NotOpen().
    try {
        MovePicker::IconOf(MoveKind::Area, u"a1"_qs);
        ADD_FAILURE() << "an area icon without the store";
    } catch (const Quillmere::Foundation::InvalidOperationException& e) {
        EXPECT_EQ(e.Message(), AppData::NotOpen().Message());
    }
    std::unique_ptr<QWidget> plain(MovePicker::IconOf(MoveKind::Today, std::nullopt));
    auto* todayIcon = qobject_cast<Controls::AreaIcon*>(plain.get());
    ASSERT_NE(todayIcon, nullptr);
    EXPECT_EQ(todayIcon->Shown().Glyph, Lists::Today().Glyph);
    EXPECT_EQ(todayIcon->IconSize(), 14);
}

TEST(MovePicker, EnterTakesTheSelectedMatchOrTheFirst)
{
    UiLanguage language(QStringLiteral("en-US"));
    const QList<MoveTarget> targets = Targets();
    MovePicker picker;
    picker.Bind(&targets, 2);
    QSignalSpy chosen(&picker, &MovePicker::Chosen);

    // An empty box matches every target: Enter takes the selected one.
    picker.SearchBox()->setText(QString());
    picker.TargetList()->setCurrentRow(2);
    QTest::keyClick(picker.SearchBox(), Qt::Key_Return);
    EXPECT_EQ(OnlyTarget(chosen).Key(), u"someday"_qs);
    chosen.clear();

    QTest::keyClicks(picker.SearchBox(), "o");
    // Five of the six titles contain an "o", in no particular position; "Later" does not. Row 4 of
    // the narrowed list is Home.
    EXPECT_EQ(Titles(picker.Shown()),
              (QStringList{u"Inbox"_qs, u"Today"_qs, u"Someday"_qs, u"Groceries"_qs, u"Home"_qs}));
    picker.TargetList()->setCurrentRow(4);
    QTest::keyClick(picker.SearchBox(), Qt::Key_Return);
    EXPECT_EQ(OnlyTarget(chosen).Key(), u"area:a1"_qs);
    chosen.clear();

    // Text set by code does not filter; Enter then takes the first match, as the selection is not one.
    picker.TargetList()->setCurrentRow(0);
    picker.SearchBox()->setText(u"late"_qs);
    // These are still the five rows for "o". "Later" is not among them, so Enter has to match the
    // box's text against all targets, not just the visible rows.
    EXPECT_EQ(picker.TargetList()->count(), 5);
    QTest::keyClick(picker.SearchBox(), Qt::Key_Return);
    EXPECT_EQ(OnlyTarget(chosen).Key(), u"heading:h1"_qs);
    chosen.clear();

    picker.SearchBox()->clear();
    QTest::keyClicks(picker.SearchBox(), "zz");
    EXPECT_EQ(picker.TargetList()->count(), 0);
    EXPECT_EQ(picker.TargetList()->currentRow(), -1);
    QTest::keyClick(picker.SearchBox(), Qt::Key_Return);
    EXPECT_EQ(chosen.count(), 0);

    picker.SearchBox()->clear();
    QTest::keyClicks(picker.SearchBox(), "d");
    // Down from the box lands on the first match instead of stepping on to the second.
    QTest::keyClick(picker.SearchBox(), Qt::Key_Down);
    EXPECT_EQ(picker.TargetList()->currentRow(), 0);
    picker.TargetList()->setCurrentRow(1);
    QTest::keyClick(picker.TargetList(), Qt::Key_Return);
    EXPECT_EQ(OnlyTarget(chosen).Title, picker.Shown().at(1).Title);
    chosen.clear();

    QSignalSpy dismissed(&picker, &MovePicker::Dismissed);
    QTest::keyClick(picker.SearchBox(), Qt::Key_Escape);
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(chosen.count(), 0);
}

TEST(MovePicker, TextTypedInAnotherLayoutFindsItsTargets)
{
    UiLanguage language(QStringLiteral("en-US"));
    const QList<MoveTarget> targets = Targets();
    int asked = 0;
    MovePicker picker(nullptr, [&asked] {
        ++asked;
        using Swap = Quillmere::Tasks::Core::KeyboardLayoutSwap;
        // Each pair maps the character a Russian layout gives to the one on the same key of an
        // English layout. The four typed letters turn into "home", which finds "Home" without
        // regard to case.
        return QList<Swap>{
            Swap({{QChar(0x0440), u'h'}, {QChar(0x0449), u'o'}, {QChar(0x044C), u'm'}, {QChar(0x0443), u'e'}})};
    });
    picker.Bind(&targets, 1);
    EXPECT_EQ(asked, 1);
    // "рщьу" is "home" typed on a Russian layout.
    PickerTestSupport::Type(picker.SearchBox(), QString::fromUtf16(u"\u0440\u0449\u044C\u0443"));
    EXPECT_EQ(Titles(picker.Shown()), QStringList{u"Home"_qs});
    QSignalSpy chosen(&picker, &MovePicker::Chosen);
    QTest::keyClick(picker.SearchBox(), Qt::Key_Return);
    EXPECT_EQ(OnlyTarget(chosen).Key(), u"area:a1"_qs);
}

TEST(MovePicker, ClickingARowChoosesIt)
{
    UiLanguage language(QStringLiteral("en-US"));
    const QList<MoveTarget> targets = Targets();
    MovePicker picker;
    picker.Bind(&targets, 1);
    picker.resize(300, 400);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    QSignalSpy chosen(&picker, &MovePicker::Chosen);
    QListWidget* list = picker.TargetList();
    // An item view receives its mouse events through the viewport, and visualItemRect() is in the
    // viewport's coordinates. The window is shown and given a size first, so that row 2 has a real
    // place to click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    EXPECT_EQ(OnlyTarget(chosen).Key(), u"someday"_qs);
}

TEST(IconPicker, CategoriesSearchTheCatalogue)
{
    UiLanguage language(QStringLiteral("en-US"));
    IconPicker picker;
    // Ten entries: "all" at 0, then nine categories numbered 0 to 8. Box index i stands for
    // category i - 1, so index 9 is category 8, and the search across all categories is asked for
    // with -1.
    ASSERT_EQ(picker.CategoryBox()->count(), 10);
    EXPECT_EQ(picker.CategoryBox()->itemText(0), Strings::Get(u"Icon_All"_qs));
    EXPECT_EQ(picker.CategoryBox()->itemText(9), Strings::Get(u"Icon_Category_8"_qs));
    EXPECT_EQ(picker.SearchBox()->placeholderText(), Strings::Get(u"Icon_Search"_qs));
    EXPECT_EQ(picker.SearchCount(), 1);
    const auto& all = Quillmere::Tasks::Core::IconCatalog::Entries();
    EXPECT_EQ(picker.ResultsGrid()->count(), all.size());
    EXPECT_EQ(picker.ResultsGrid()->currentRow(), 0);

    const auto glyphs = [](const QList<Quillmere::Tasks::Core::IconEntry>& entries) {
        QStringList list;
        for (const auto& entry : entries)
            list.append(entry.Glyph);
        return list;
    };
    // The first, a middle and the last category are tried. An empty expected list is refused
    // below, since an empty grid would then match it and prove nothing.
    for (int index : {1, 3, 9}) {
        SCOPED_TRACE(index);
        picker.CategoryBox()->setCurrentIndex(index);
        const QStringList expected = glyphs(Quillmere::Tasks::Core::IconCatalog::Search(
            u""_qs, u"en-US"_qs, index - 1, std::numeric_limits<int>::max()));
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(IconPicker::EmojiOf(picker.ResultsGrid()), expected);
    }
    picker.CategoryBox()->setCurrentIndex(0);
    QTest::keyClicks(picker.SearchBox(), "cat face");
    EXPECT_EQ(IconPicker::EmojiOf(picker.ResultsGrid()),
              glyphs(Quillmere::Tasks::Core::IconCatalog::Search(u"cat face"_qs, u"en-US"_qs, -1,
                                                                 std::numeric_limits<int>::max())));
    QListWidgetItem* first = picker.ResultsGrid()->item(0);
    ASSERT_NE(first, nullptr);
    const auto* entry = IconCatalog::Find(first->text());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(first->data(IconPicker::AutomationIdRole).toString(), u"Emoji_"_qs + entry->Id);
    EXPECT_EQ(first->data(Qt::AccessibleTextRole).toString(), entry->Name);
    EXPECT_FALSE(Shown(picker.NoResultsText()));

    // Emptied by code, the box holds a null text; the picker still searches everything.
    picker.SearchBox()->clear();
    picker.SearchBox()->setText(QString());
    // No key was pressed, yet the grid is full again: this picker follows text set by code, unlike
    // MovePicker, which keeps its rows until something is typed.
    EXPECT_EQ(picker.ResultsGrid()->count(), all.size());
    QTest::keyClicks(picker.SearchBox(), "qqqzzzxx");
    EXPECT_EQ(picker.ResultsGrid()->count(), 0);
    EXPECT_EQ(picker.ResultsGrid()->currentRow(), -1);
    EXPECT_TRUE(Shown(picker.NoResultsText()));
}

// An emoji's name shows in its tooltip as the catalogue writes it ("&" and all).
TEST(IconPicker, TheTooltipShowsTheEmojisNameAsWritten)
{
    UiLanguage language(QStringLiteral("en-US"));
    IconPicker picker;
    picker.resize(360, 420);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    QTest::keyClicks(picker.SearchBox(), "bosnia");
    QListWidget* grid = picker.ResultsGrid();
    ASSERT_GE(grid->count(), 1);
    QListWidgetItem* flag = grid->item(0);
    const auto* entry = IconCatalog::Find(flag->text());
    ASSERT_NE(entry, nullptr);
    // The test is about the "&" in this name, so it stops if the first match is another emoji.
    ASSERT_EQ(entry->Name, u"flag: Bosnia & Herzegovina"_qs);
    QCoreApplication::processEvents();
    EXPECT_EQ(Quillmere::Testing::ShownToolTipAt(grid->viewport(), grid->visualItemRect(flag).center()),
              std::optional<QString>(entry->Name));
}

TEST(IconPicker, SearchesEnglishWordsWithoutAUiCulture)
{
    // Copies the current default locale so that it can be put back. The default is shared by the
    // whole process and would otherwise carry over into later tests.
    const QLocale previous;
    QLocale::setDefault(QLocale::c());
    {
        // The inner block destroys the picker while the C locale is still set. The checks use
        // EXPECT because a failed ASSERT would return before the locale is restored.
        IconPicker picker;
        EXPECT_EQ(picker.ResultsGrid()->count(), Quillmere::Tasks::Core::IconCatalog::Entries().size());
        QTest::keyClicks(picker.SearchBox(), "grinning");
        EXPECT_GT(picker.ResultsGrid()->count(), 0);
    }
    QLocale::setDefault(previous);
}

TEST(IconPicker, RecentIconsShowWhileTheSearchIsEmpty)
{
    UiLanguage language(QStringLiteral("en-US"));
    IconPicker picker;
    picker.Bind(std::nullopt);
    EXPECT_FALSE(Shown(picker.RecentSection()));

    const QStringList known = KnownEmoji(2);
    // The "?" is not a known icon and is left out. The other two keep the order they were given,
    // which is the reverse of the catalogue's.
    picker.Bind(QStringList{known.at(1), u"?"_qs, known.at(0)});
    EXPECT_TRUE(Shown(picker.RecentSection()));
    EXPECT_EQ(IconPicker::EmojiOf(picker.RecentGrid()), (QStringList{known.at(1), known.at(0)}));
    EXPECT_EQ(picker.RecentGrid()->item(0)->data(IconPicker::AutomationIdRole).toString(),
              u"EmojiRecent_"_qs + IconCatalog::Find(known.at(1))->Id);
    EXPECT_EQ(picker.RecentGrid()->height(), 40);
    // One typed letter hides the recent icons, and deleting it brings them back without a new
    // Bind.
    QTest::keyClicks(picker.SearchBox(), "a");
    EXPECT_FALSE(Shown(picker.RecentSection()));
    QTest::keyClick(picker.SearchBox(), Qt::Key_Backspace);
    EXPECT_TRUE(Shown(picker.RecentSection()));
}

TEST(IconPicker, EnterAndDownSearchOnlyWhenSomethingChanged)
{
    UiLanguage language(QStringLiteral("en-US"));
    IconPicker picker;
    QSignalSpy chosen(&picker, &IconPicker::Chosen);
    QTest::keyClicks(picker.SearchBox(), "dog");
    const int searches = picker.SearchCount();
    // One search from building the picker and one for each of the three letters of "dog" make 4.
    EXPECT_EQ(searches, 4);
    QTest::keyClick(picker.SearchBox(), Qt::Key_Down);
    EXPECT_EQ(picker.ResultsGrid()->currentRow(), 0);
    QTest::keyClick(picker.SearchBox(), Qt::Key_Return);
    // Down and Enter work on the results already in the grid: the count is still 4 after both.
    EXPECT_EQ(picker.SearchCount(), searches);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().toString(), picker.ResultsGrid()->item(0)->text());
    // Choosing the same category again is no change either.
    picker.CategoryBox()->setCurrentIndex(0);
    EXPECT_EQ(picker.SearchCount(), searches);

    QSignalSpy dismissed(&picker, &IconPicker::Dismissed);
    QTest::keyClick(picker.SearchBox(), Qt::Key_Escape);
    QTest::keyClick(picker.ResultsGrid(), Qt::Key_Escape);
    EXPECT_EQ(dismissed.count(), 2);
}

namespace {

// GoogleTest wants all tests of a suite to share one fixture class. MovePicker is used with plain
// TEST, so a test that needs the store goes under this name.
class MovePickerStore : public Quillmere::Testing::ShellFixture {};

} // namespace

TEST_F(MovePickerStore, RowsShowProjectProgressAndAreaEmoji)
{
    UiLanguage language(QStringLiteral("en-US"));
    Project(u"p1"_qs, u"Groceries"_qs);
    for (const QString& id : {u"t1"_qs, u"t2"_qs, u"t3"_qs, u"t4"_qs})
        Todo(id, u"Item "_qs + id, std::nullopt, std::nullopt, u"p1"_qs);
    // Three of the project's four to-dos are completed, so its progress is 3 / 4 = 0.75.
    for (const QString& id : {u"t1"_qs, u"t2"_qs, u"t3"_qs})
        Complete(id);
    Area(u"a1"_qs, u"Home"_qs);
    // A family: several code points joined, shown whole.
    const QString family = QString::fromUtf16(u"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    Set(u"area"_qs, u"a1"_qs, u"icon"_qs, Text(family));

    const QList<MoveTarget> targets = Targets();
    MovePicker picker;
    picker.Bind(&targets, 4);
    QWidget* project = picker.findChild<QWidget*>(u"MoveTo_project:p1"_qs);
    ASSERT_NE(project, nullptr);
    auto* progress = project->findChild<Controls::ProjectProgressGlyph*>();
    ASSERT_NE(progress, nullptr);
    EXPECT_DOUBLE_EQ(progress->Fraction(), 0.75);

    auto* areaIcon = picker.findChild<Controls::AreaIcon*>(u"MoveAreaIcon_a1"_qs);
    ASSERT_NE(areaIcon, nullptr);
    // The flag is true for an emoji and false for a glyph, as the fallback below shows.
    EXPECT_EQ(areaIcon->Shown(), (Controls::AreaIcon::Content{family, true}));

    // An area the store does not know shows the fallback glyph.
    std::unique_ptr<QWidget> unknown(MovePicker::IconOf(MoveKind::Area, u"gone"_qs));
    // With the store open, an unknown area is no error; with no store open, IconOf throws for an
    // area.
    EXPECT_EQ(qobject_cast<Controls::AreaIcon*>(unknown.get())->Shown(),
              (Controls::AreaIcon::Content{MovePicker::GlyphOf(MoveKind::Area), false}));
}

// The picker is as wide as its names need, up to a limit: a longer name ends in an ellipsis, shows
// whole (markup in a name shown as typed) in its row's tooltip, and the list never scrolls sideways.
// Its width holds while the search narrows the list.
TEST(MovePicker, SizesToItsNamesUpToALimitAndCutsLongerOnes)
{
    UiLanguage language(QStringLiteral("en-US"));
    const QString medium = u"Renovate the garden shed in spring"_qs;
    const QString longName = u"<b>Plans</b> & notes for "_qs + QString(u"a very long project name "_qs).repeated(8);
    struct Case {
        const char* Name;
        QList<MoveTarget> Targets;
        QString Widest;
    };
    const Case cases[] = {
        {"short names", Targets(), u"Groceries"_qs},
        {"a medium name", Targets() + QList<MoveTarget>{{MoveKind::Project, u"p9"_qs, medium, std::nullopt}}, medium},
        {"a long name", Targets() + QList<MoveTarget>{{MoveKind::Project, u"p9"_qs, longName, std::nullopt}}, longName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MovePicker picker;
        picker.Bind(&c.Targets, 1);
        // The size hint is read after Bind, because the bound names decide the width.
        picker.resize(picker.sizeHint());
        picker.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
        QCoreApplication::processEvents();
        QListWidget* list = picker.TargetList();
        const int width = list->width();
        EXPECT_GE(width, MovePicker::MinListWidth);
        EXPECT_LE(width, MovePicker::MaxListWidth);
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        // A hidden scroll bar could still have a range; a maximum of 0 means there is nothing to
        // scroll to.
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);

        QWidget* row =
            picker.findChild<QWidget*>(c.Widest == u"Groceries" ? u"MoveTo_project:p1"_qs : u"MoveTo_project:p9"_qs);
        ASSERT_NE(row, nullptr);
        auto* title = row->findChild<QLabel*>();
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), c.Widest); // the whole name, for assistive technology too
        // The row's right edge, in viewport coordinates, must not pass the viewport's own: a long
        // name may not push the row wider.
        EXPECT_LE(row->mapTo(list->viewport(), QPoint(row->width(), 0)).x(), list->viewport()->width());
        QListWidgetItem* item = nullptr;
        for (int i = 0; i < list->count(); ++i)
            if (list->itemWidget(list->item(i)) == row)
                item = list->item(i);
        ASSERT_NE(item, nullptr);
        // The label holds the whole name even when it is cut on screen, so fitting is judged by
        // comparing the width the text needs with the width the label has.
        const bool fits = title->width() >= title->fontMetrics().horizontalAdvance(c.Widest);
        if (c.Widest == longName) {
            EXPECT_EQ(width, MovePicker::MaxListWidth);
            EXPECT_FALSE(fits);
            EXPECT_EQ(Quillmere::Testing::ShownText(item->toolTip()), longName);
        } else {
            EXPECT_TRUE(fits) << title->width();
            EXPECT_TRUE(item->toolTip().isEmpty());
        }
        // Shows that the width grows with the names; a picker fixed at the minimum would pass the
        // range check above.
        if (c.Widest == medium) {
            EXPECT_GT(width, MovePicker::MinListWidth);
        }

        // "Home" is the one title that contains "ho", so the widest name leaves the list. A width
        // measured from the remaining rows would change here.
        QTest::keyClicks(picker.SearchBox(), "ho");
        QCoreApplication::processEvents();
        EXPECT_EQ(list->width(), width);
    }
}

// A cut name shows in its row's tooltip exactly as typed, whatever characters it holds: the tooltip
// the pointer brings up shows it, not an escaped form of it.
TEST(MovePicker, TheTooltipOfACutNameShowsItAsTyped)
{
    UiLanguage language(QStringLiteral("en-US"));
    const QString tail = QString(u" and a project name long enough to be cut"_qs).repeated(4);
    // The names cover an ampersand, a lone "<", quotes, a pair of tags and text that already looks
    // escaped: "&lt;" must show as those four characters, not as "<". The 164 characters of tail
    // make each of them too long to fit.
    const QStringList names{u"Tom & Jerry"_qs + tail, u"a < b"_qs + tail, u"Say \"cheese\""_qs + tail,
                            u"<b>Plans</b> & notes"_qs + tail, u"x &lt;y&gt;"_qs + tail};
    QList<MoveTarget> targets;
    for (int i = 0; i < names.size(); ++i)
        targets.append({MoveKind::Project, u"p"_qs + QString::number(i), names.at(i), std::nullopt});
    MovePicker picker;
    picker.Bind(&targets, 1);
    picker.resize(picker.sizeHint());
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    QCoreApplication::processEvents();
    QListWidget* list = picker.TargetList();
    ASSERT_EQ(list->count(), names.size());
    for (int i = 0; i < list->count(); ++i) {
        SCOPED_TRACE(names.at(i).left(24).toStdString());
        QListWidgetItem* item = list->item(i);
        // The tooltip is asked for at a point in the viewport, so the row has to be scrolled into
        // view first.
        list->scrollToItem(item);
        EXPECT_EQ(Quillmere::Testing::ShownToolTipAt(list->viewport(), list->visualItemRect(item).center()),
                  std::optional<QString>(names.at(i)));
    }
}

// A search that finds nothing says so, in the UI language, where the list stood; typing on brings the
// list back.
TEST(MovePicker, SaysWhenNothingMatches)
{
    UiLanguage language(QStringLiteral("de-DE"));
    const QList<MoveTarget> targets = Targets();
    MovePicker picker;
    picker.Bind(&targets, 2);
    picker.resize(picker.sizeHint());
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_FALSE(picker.NoMatchText()->isVisible());
    EXPECT_TRUE(picker.TargetList()->isVisible());

    QTest::keyClicks(picker.SearchBox(), "zzq");
    EXPECT_EQ(picker.TargetList()->count(), 0);
    EXPECT_TRUE(picker.NoMatchText()->isVisible());
    EXPECT_FALSE(picker.TargetList()->isVisible());
    EXPECT_EQ(picker.NoMatchText()->text(), u"Keine passende Liste"_qs);

    // Three presses for the three letters of "zzq" leave the box empty, and an empty search
    // matches every target.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(picker.SearchBox(), Qt::Key_Backspace);
    EXPECT_EQ(picker.TargetList()->count(), targets.size());
    EXPECT_FALSE(picker.NoMatchText()->isVisible());
    EXPECT_TRUE(picker.TargetList()->isVisible());
}

// The built-in places carry English names from the store; the picker shows them, and matches typing
// against them, by the names the UI language gives the lists.
TEST(MovePicker, NamesTheBuiltInPlacesInTheUiLanguage)
{
    UiLanguage language(QStringLiteral("de-DE"));
    const QList<MoveTarget> targets = Targets();
    MovePicker picker;
    picker.Bind(&targets, 1);
    // The three built-in places are translated; "Groceries" is a project's own title and stays as
    // it is.
    EXPECT_EQ(Titles(picker.Shown()).mid(0, 4),
              (QStringList{u"Eingang"_qs, u"Heute"_qs, u"Irgendwann"_qs, u"Groceries"_qs}));

    QTest::keyClicks(picker.SearchBox(), "eing");
    ASSERT_EQ(picker.Shown().size(), 1);
    EXPECT_EQ(picker.Shown().at(0).Kind, MoveKind::Inbox);
    EXPECT_EQ(picker.Shown().at(0).Title, u"Eingang"_qs);
    // The English name is not a German one.
    picker.SearchBox()->clear();
    QTest::keyClicks(picker.SearchBox(), "inbox");
    EXPECT_TRUE(picker.Shown().isEmpty());
}
