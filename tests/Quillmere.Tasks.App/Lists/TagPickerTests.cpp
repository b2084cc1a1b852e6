#include "Quillmere.Tasks.App/Controls/FilterChoices.h"
#include "Quillmere.Tasks.App/Controls/FilterList.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.App/Lists/PersonPicker.h"
#include "Quillmere.Tasks.App/Lists/TagPicker.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ContactQueries.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include "tests/Quillmere.Tasks.App/Contrast.h"
#include "tests/Quillmere.Tasks.App/Keyboard/TagsFakeLayouts.h"
#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace {

using namespace Quillmere::Tasks::App;
using Controls::FilterList;
using Controls::PersonChoices;
using Controls::PersonPicker;
using Controls::TagPicker;
using Quillmere::Tasks::Sync::Client::ContactRow;
using Quillmere::Tasks::Sync::Client::FieldJson;
using Quillmere::Tasks::Sync::Client::LocalStore;
using Quillmere::Tasks::Sync::Client::StoreWriter;
using Quillmere::Testing::FakeKeyboardLayoutSystem;
using Quillmere::Testing::Key;
using Quillmere::Testing::QueryStore;
using Quillmere::Testing::WaitUntil;

FilterChoice Choice(const QString& id, const QString& title)
{
    return FilterChoice{id, title, QStringLiteral("g"), false, false};
}

QStringList Titles(const QList<FilterChoice>& rows)
{
    QStringList titles;
    for (const FilterChoice& row : rows)
        titles.append(row.Title);
    return titles;
}

// ---- the pure rules ----

TEST(FilterChoicesTest, RowsForTypedTexts)
{
    Quillmere::Testing::LanguageScope language;
    const FilterChoice clear{std::nullopt, QStringLiteral("None"), QStringLiteral("x"), false, true};
    const QList<FilterChoice> choices{Choice(u"1"_qs, u"Work"_qs), Choice(u"2"_qs, u"Homework"_qs), clear,
                                      Choice(u"3"_qs, u"Wood"_qs), Choice(u"4"_qs, u"Errands"_qs)};
    struct Case {
        QString text;
        QStringList readings;
        QStringList titles;
        qsizetype index;
    };
    const QList<Case> cases{
        {u"  "_qs, {}, Titles(choices), 0},
        // Another case of an existing title selects it and offers no create row; clearing rows come last.
        {u"  WORK "_qs, {}, {u"Work"_qs, u"Homework"_qs, u"None"_qs}, 0},
        {u"wo"_qs, {}, {u"Work"_qs, u"Homework"_qs, u"Wood"_qs, u"New \u201Cwo\u201D"_qs, u"None"_qs}, 0},
        {u"rands"_qs, {}, {u"Errands"_qs, u"New \u201Crands\u201D"_qs, u"None"_qs}, 0},
        // Through a reading only, after the direct matches.
        {u"цщщв"_qs, {u"wood"_qs}, {u"Wood"_qs, u"New \u201Cцщщв\u201D"_qs, u"None"_qs}, 0},
        {u"zzz"_qs, {}, {u"New \u201Czzz\u201D"_qs, u"None"_qs}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const FilterRows rows = FilterChoices::Apply(choices, c.text, u"New \u201C{0}\u201D"_qs, u"+"_qs, c.readings);
        EXPECT_EQ(Titles(rows.Rows), c.titles);
        EXPECT_EQ(rows.Index, c.index);
    }
    const FilterRows create = FilterChoices::Apply(choices, u"zzz"_qs, u"New {0}"_qs, u"+"_qs, {});
    EXPECT_EQ(create.Rows[0], (FilterChoice{std::nullopt, u"New zzz"_qs, u"+"_qs, false, false}));
    // The exact row is selected even when it is not the first match.
    EXPECT_EQ(FilterChoices::Apply(choices, u"wood"_qs, u"{0}"_qs, u"+"_qs, {}).Index, 0);
    EXPECT_EQ(FilterChoices::Apply({Choice(u"5"_qs, u"Woodwork"_qs), Choice(u"3"_qs, u"Wood"_qs)}, u"wood"_qs,
                                   u"{0}"_qs, u"+"_qs, {})
                  .Index,
              1);
    EXPECT_EQ(FilterChoices::Apply({}, u""_qs, u"{0}"_qs, u"+"_qs, {}).Index, -1);
    EXPECT_EQ(Quillmere::Testing::ArgumentErrorOf([] { FilterChoices::Apply({}, QString(), u"{0}"_qs, u"+"_qs, {}); }),
              u"text"_qs);
}

TEST(PersonChoicesTest, RowsForAssignedPeople)
{
    const QList<ContactRow> contacts{{u"a"_qs, u"Ann"_qs}, {u"b"_qs, u"Bob"_qs}};
    struct Case {
        QList<std::optional<QString>> assigned;
        QList<bool> checked; // per contact
        bool clearRow;
    };
    const QList<Case> cases{
        {{}, {false, false}, false},
        {{std::nullopt, std::nullopt}, {false, false}, false},
        {{u"b"_qs, u"b"_qs}, {false, true}, true},
        {{u"a"_qs, u"b"_qs}, {false, false}, true},
        {{u"a"_qs, std::nullopt}, {false, false}, true},
        {{std::nullopt, u"a"_qs}, {false, false}, true},
    };
    for (const Case& c : cases) {
        const QList<FilterChoice> rows = PersonChoices::Build(contacts, c.assigned, u"No person"_qs, u"p"_qs);
        ASSERT_EQ(rows.size(), c.clearRow ? 3 : 2);
        for (qsizetype i = 0; i < contacts.size(); ++i) {
            EXPECT_EQ(rows[i].Id, contacts[i].Id);
            EXPECT_EQ(rows[i].IsChecked, c.checked[i]);
            EXPECT_FALSE(rows[i].IsClear);
        }
        if (c.clearRow) {
            EXPECT_TRUE(rows[2].IsClear);
            EXPECT_EQ(rows[2].Title, u"No person"_qs);
            EXPECT_FALSE(rows[2].Id.has_value());
        }
    }
}

// ---- the controls over a store ----

class TagPickerTest : public ::testing::Test {
protected:
    void SetUp() override { window.resize(320, 480); }
    void TearDown() override
    {
        delete picker;
        if (writer)
            writer->Dispose();
    }

    void Tag(const QString& id, const QString& title, const QString& rank)
    {
        q.Put(u"tag"_qs, id, u"title"_qs, QueryStore::Text(title));
        q.Put(u"tag"_qs, id, u"rank"_qs, QueryStore::Text(Key(rank)));
    }
    void Carry(const QString& todo, const QStringList& tags)
    {
        q.Todo(todo, todo);
        q.Field(todo, u"tags"_qs, Quillmere::Tasks::Sync::Client::FieldJson::Of(tags));
    }
    void Start()
    {
        writer = std::make_shared<StoreWriter>(q.store);
        picker = new TagPicker(&window);
        picker->SetWriter(writer);
        window.show();
    }
    void Settle() { writer->Flush().waitForFinished(); }
    QStringList TagsOf(const QString& todo)
    {
        QStringList tags;
        for (const auto& row : q.store->EntityTags())
            if (row.EntityId == todo)
                tags.append(row.TagId);
        tags.sort();
        return tags;
    }
    QCheckBox* Box(const QString& id) { return picker->findChild<QCheckBox*>(u"TagState_"_qs + id); }

    // Binds the picker as an opener does: to one entity, or with several to all of them at once.
    void BindTo(const QString& type, const QList<TagPicker::Carrier>& entities)
    {
        if (entities.size() > 1)
            picker->BindMany(q.store, q.store->Clock(), type, entities);
        else
            picker->Bind(q.store, q.store->Clock(), type, entities[0].first, entities[0].second);
    }

    enum class Act { Pick, Remove };
    // The user's pick (the title typed, then Return) or removal (the tag's box with several entities,
    // else its cross).
    void Change(Act act, const QString& tag)
    {
        if (act == Act::Pick) {
            QTest::keyClicks(picker->Filter()->FilterBox(), tag);
            QTest::keyClick(picker->Filter()->FilterBox(), Qt::Key_Return);
        } else if (picker->Carriers()) {
            QCheckBox* box = Box(tag);
            ASSERT_NE(box, nullptr);
            box->click();
        } else {
            auto* cross = picker->findChild<QToolButton*>(TagPicker::RemoveButtonId(tag));
            ASSERT_NE(cross, nullptr);
            QTest::mouseClick(cross, Qt::LeftButton);
        }
    }

    Quillmere::Testing::LanguageScope language;
    Quillmere::Testing::LayoutsScope layouts{FakeKeyboardLayoutSystem::UsRu()};
    QueryStore q;
    std::shared_ptr<StoreWriter> writer;
    QWidget window;
    TagPicker* picker = nullptr;
};

TEST_F(TagPickerTest, BindingChecksItsArguments)
{
    Start();
    auto clock = q.store->Clock();
    using Quillmere::Testing::ArgumentErrorOf;
    EXPECT_EQ(ArgumentErrorOf([&] { picker->Bind(nullptr, clock, u"todo"_qs, u"a"_qs, {}); }), u"store"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { picker->Bind(q.store, nullptr, u"todo"_qs, u"a"_qs, {}); }), u"clock"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { picker->Bind(q.store, clock, u""_qs, u"a"_qs, {}); }), u"entityType"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { picker->Bind(q.store, clock, u"todo"_qs, u""_qs, {}); }), u"entityId"_qs);
    EXPECT_EQ(ArgumentErrorOf([&] { picker->BindMany(q.store, clock, QString(), {}); }), u"entityType"_qs);
}

TEST_F(TagPickerTest, ThreeSelectedToDosGetAThreeStateBox)
{
    Tag(u"t"_qs, u"Urgent"_qs, u"M"_qs);
    Carry(u"a"_qs, {u"t"_qs});
    Carry(u"b"_qs, {u"t"_qs});
    Carry(u"c"_qs, {});
    Start();
    picker->BindMany(q.store, q.store->Clock(), u"todo"_qs,
                     {{u"a"_qs, {u"t"_qs}}, {u"b"_qs, {u"t"_qs, u"t"_qs}}, {u"c"_qs, {}}});
    ASSERT_NE(Box(u"t"_qs), nullptr);
    EXPECT_EQ(Box(u"t"_qs)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(Box(u"t"_qs)->accessibleDescription(), u"some"_qs);
    // A tag some carriers lack is still offered.
    EXPECT_NE(picker->Filter()->ItemById(u"TagChoice_t"_qs), nullptr);

    QSignalSpy changed(picker, &TagPicker::TagsChanged);
    QSignalSpy rendered(picker, &TagPicker::Rendered);
    Box(u"t"_qs)->click();
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(WaitUntil([&] { return rendered.count() == 1; }));
    EXPECT_EQ(TagsOf(u"c"_qs), QStringList{u"t"_qs});
    EXPECT_EQ(TagsOf(u"a"_qs), QStringList{u"t"_qs});
    EXPECT_EQ(Box(u"t"_qs)->checkState(), Qt::Checked);
    EXPECT_EQ(Box(u"t"_qs)->accessibleDescription(), u"all"_qs);

    Box(u"t"_qs)->click();
    ASSERT_TRUE(WaitUntil([&] { return rendered.count() == 2; }));
    for (const QString& todo : {u"a"_qs, u"b"_qs, u"c"_qs})
        EXPECT_EQ(TagsOf(todo), QStringList{}) << todo.toStdString();
    ASSERT_NE(Box(u"t"_qs), nullptr); // the box stays, unchecked
    EXPECT_EQ(Box(u"t"_qs)->checkState(), Qt::Unchecked);
    EXPECT_EQ(Box(u"t"_qs)->accessibleDescription(), u"none"_qs);
    EXPECT_EQ(picker->TagIds(), QStringList{u"t"_qs});
}

TEST_F(TagPickerTest, TypingAnExistingTitleInAnotherCasePicksThatTag)
{
    Tag(u"w"_qs, u"Work"_qs, u"M"_qs);
    Tag(u"h"_qs, u"Home"_qs, u"N"_qs);
    Carry(u"a"_qs, {u"h"_qs});
    Start();
    picker->Bind(q.store, q.store->Clock(), u"todo"_qs, u"a"_qs, {u"h"_qs, u"h"_qs});
    EXPECT_EQ(picker->TagIds(), QStringList{u"h"_qs});
    EXPECT_NE(picker->findChild<QWidget*>(u"AssignedTag_h"_qs), nullptr);
    EXPECT_EQ(picker->Filter()->ItemById(u"TagChoice_h"_qs), nullptr); // assigned: not offered

    QSignalSpy created(picker, &TagPicker::TagCreated);
    QSignalSpy rendered(picker, &TagPicker::Rendered);
    picker->Filter()->FilterBox()->setFocus();
    QTest::keyClicks(picker->Filter()->FilterBox(), u"WORK"_qs);
    EXPECT_EQ(picker->Filter()->ItemById(u"TagChoice_new"_qs), nullptr);
    EXPECT_EQ(picker->Filter()->SelectedIndex(), 0);
    QTest::keyClick(picker->Filter()->FilterBox(), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return rendered.count() == 1; }));
    EXPECT_EQ(created.count(), 0);
    EXPECT_EQ(picker->Filter()->FilterBox()->text(), QString());
    EXPECT_EQ(TagsOf(u"a"_qs), (QStringList{u"h"_qs, u"w"_qs}));
    EXPECT_EQ(q.store->Tags().size(), 2);

    // The title of an assigned tag shows the create row, and picking it changes nothing.
    QTest::keyClicks(picker->Filter()->FilterBox(), u"home"_qs);
    EXPECT_NE(picker->Filter()->ItemById(u"TagChoice_new"_qs), nullptr);
    QTest::keyClick(picker->Filter()->FilterBox(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(created.count(), 0);
    EXPECT_EQ(picker->TagIds(), (QStringList{u"h"_qs, u"w"_qs}));
}

// The cross that removes a tag reads on its button in either theme, also when the theme arrives after
// the picker was built (it joins its popup's window, or the user switches themes).
TEST_F(TagPickerTest, TheRemoveCrossReadsInTheThemeOfItsWindow)
{
    // The strongest contrast of any pixel of the button against its own background (its most
    // frequent colour).
    const auto crossContrast = [this] {
        auto* remove = picker->findChild<QToolButton*>(TagPicker::RemoveButtonId(u"h"_qs));
        if (!remove)
            return 0.0;
        const QImage image = remove->grab().toImage();
        QHash<QRgb, int> counts;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ++counts[image.pixel(x, y)];
        QRgb background = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(background))
                background = it.key();
        double strongest = 1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                strongest =
                    std::max(strongest, Quillmere::Testing::ContrastRatio(image.pixelColor(x, y), QColor(background)));
        return strongest;
    };
    Tag(u"h"_qs, u"Home"_qs, u"M"_qs);
    Start();
    for (const ElementTheme first : {ElementTheme::Dark, ElementTheme::Light}) {
        const ElementTheme then = first == ElementTheme::Dark ? ElementTheme::Light : ElementTheme::Dark;
        SCOPED_TRACE(ThemeService::Name(first).toStdString());
        ThemeService::Apply(&window, first);
        picker->BindDraft(q.store, q.store->Clock(), {u"h"_qs});
        QCoreApplication::processEvents();
        EXPECT_GE(crossContrast(), 3.0) << "built in the theme";
        ThemeService::Apply(&window, then);
        QCoreApplication::processEvents();
        EXPECT_GE(crossContrast(), 3.0) << "after the theme changed";
    }
}

// The filter box keeps the keyboard through a click anywhere among the assigned tags: on a tag's title,
// on its remove cross (the row goes as the picker renders again), or on a tag's box with several to-dos.
// The letters typed next land in the box, whatever had been clicked.
TEST_F(TagPickerTest, AClickAmongTheAssignedTagsLeavesTheKeyboardInTheBox)
{
    enum class Mode { One, Many };
    const struct {
        const char* name;
        Mode mode;
        QString clicked;
        QStringList tagsAfter; // of the case's first to-do
    } cases[] = {
        {"an assigned tag's title", Mode::One, u"AssignedTag_h"_qs, {u"h"_qs, u"w"_qs}},
        {"an assigned tag's remove cross", Mode::One, TagPicker::RemoveButtonId(u"h"_qs), {u"w"_qs}},
        {"a tag's box with several to-dos", Mode::Many, u"TagState_h"_qs, {u"w"_qs}},
    };
    Tag(u"h"_qs, u"Home"_qs, u"M"_qs);
    Tag(u"w"_qs, u"Work"_qs, u"N"_qs);
    // each case's to-dos: "a<n>" with both tags, "b<n>" with Home alone
    for (int n = 1; n <= static_cast<int>(std::size(cases)); ++n) {
        Carry(u"a"_qs + QString::number(n), {u"h"_qs, u"w"_qs});
        Carry(u"b"_qs + QString::number(n), {u"h"_qs});
    }
    Start();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString a = u"a"_qs + QString::number(++n);
        const QString b = u"b"_qs + QString::number(n);
        if (c.mode == Mode::One)
            picker->Bind(q.store, q.store->Clock(), u"todo"_qs, a, {u"h"_qs, u"w"_qs});
        else
            picker->BindMany(q.store, q.store->Clock(), u"todo"_qs, {{a, {u"h"_qs, u"w"_qs}}, {b, {u"h"_qs}}});
        QCoreApplication::processEvents();
        QLineEdit* box = picker->Filter()->FilterBox();
        box->clear();
        picker->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), box);

        // the click, then letters typed at once, where the keyboard is
        auto* clicked = picker->findChild<QWidget*>(c.clicked);
        ASSERT_TRUE(clicked && clicked->isVisible());
        QSignalSpy rendered(picker, &TagPicker::Rendered);
        QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(4, clicked->height() / 2));
        const auto holder = [] {
            return std::string(QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                           : "nothing");
        };
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClicks(QApplication::focusWidget(), u"er"_qs);
        EXPECT_EQ(box->text(), u"er"_qs) << "the keyboard was on " << holder();
        // and still so once the picker has rendered what the click changed
        if (c.tagsAfter != QStringList{u"h"_qs, u"w"_qs}) {
            ASSERT_TRUE(WaitUntil([&] { return rendered.count() == 1; }));
        }
        EXPECT_EQ(QApplication::focusWidget(), box) << "the keyboard is on " << holder();
        EXPECT_EQ(box->text(), u"er"_qs);
        EXPECT_EQ(TagsOf(a), c.tagsAfter);
    }
}

// A pick or a removal changes that one tag on the tags the entity holds when the write runs: a change
// that reached the store while the picker was open (here a page applied as a pull applies it, through
// the writer) stays, and the open picker shows it before the user acts. For one to-do, a project, an
// area, and two to-dos at once.
TEST_F(TagPickerTest, APickOrARemovalChangesThatTagOnTheTagsStoredWhenItRuns)
{
    struct Entity {
        QString id;
        QStringList bound;     // what the opener read
        QStringList elsewhere; // what the pull leaves stored (none: untouched)
        QStringList after;
    };
    const struct {
        const char* name;
        QString type;
        QList<Entity> entities;
        Act act;
        QString tag; // picked by its title, or removed by its id
    } cases[] = {
        {"a tag added elsewhere, then a pick",
         u"todo"_qs,
         {{u"t1"_qs, {u"h"_qs}, {u"h"_qs, u"p"_qs}, {u"h"_qs, u"p"_qs, u"w"_qs}}},
         Act::Pick,
         u"Work"_qs},
        {"a tag removed elsewhere, then a pick",
         u"todo"_qs,
         {{u"t2"_qs, {u"h"_qs, u"w"_qs}, {u"h"_qs}, {u"h"_qs, u"p"_qs}}},
         Act::Pick,
         u"Pulled"_qs},
        {"a tag added elsewhere, then a removal",
         u"todo"_qs,
         {{u"t3"_qs, {u"h"_qs}, {u"h"_qs, u"p"_qs}, {u"p"_qs}}},
         Act::Remove,
         u"h"_qs},
        {"a project's tags",
         u"project"_qs,
         {{u"p1"_qs, {u"h"_qs}, {u"p"_qs, u"h"_qs}, {u"p"_qs, u"h"_qs, u"w"_qs}}},
         Act::Pick,
         u"Work"_qs},
        {"an area's tags", u"area"_qs, {{u"r1"_qs, {u"w"_qs}, {u"w"_qs, u"p"_qs}, {u"p"_qs}}}, Act::Remove, u"w"_qs},
        {"two to-dos, one changed elsewhere, then a pick",
         u"todo"_qs,
         {{u"m1"_qs, {u"h"_qs}, {u"h"_qs, u"p"_qs}, {u"h"_qs, u"p"_qs, u"w"_qs}}, {u"m2"_qs, {}, {}, {u"w"_qs}}},
         Act::Pick,
         u"Work"_qs},
        {"two to-dos, a tag both carry removed after one took another elsewhere",
         u"todo"_qs,
         {{u"m3"_qs, {u"h"_qs}, {u"h"_qs}, {}}, {u"m4"_qs, {u"h"_qs}, {u"p"_qs, u"h"_qs}, {u"p"_qs}}},
         Act::Remove,
         u"h"_qs},
    };
    Tag(u"h"_qs, u"Home"_qs, u"M"_qs);
    Tag(u"w"_qs, u"Work"_qs, u"N"_qs);
    Tag(u"p"_qs, u"Pulled"_qs, u"P"_qs);
    for (const auto& c : cases)
        for (const Entity& e : c.entities) {
            q.Put(c.type, e.id, u"title"_qs, QueryStore::Text(e.id));
            q.Put(c.type, e.id, u"tags"_qs, Quillmere::Tasks::Sync::Client::FieldJson::Of(e.bound));
        }
    Start();
    const auto clock = q.store->Clock();
    // Another device's edit, stamped ahead of this device's clock, applied as a pulled page is.
    std::int64_t cursor = 0;
    std::int64_t remoteMs = clock->Stamp(u"todo"_qs, u"x"_qs, u"title"_qs, u"\"\""_qs).Hlc.left(15).toLongLong();
    const auto pull = [&](const QString& type, const QString& id, const QStringList& tags) {
        const auto op = Quillmere::Testing::MakeOp(
            type, id, u"tags"_qs, Quillmere::Tasks::Sync::Client::FieldJson::Of(tags),
            Quillmere::Testing::Stamp(remoteMs += 1000, 0, u"dev000000002"_qs), u"dev000000002"_qs);
        const std::int64_t at = ++cursor;
        writer
            ->Run<int>([op, at, clock](LocalStore& store) {
                clock->Observe(op.Hlc);
                return store.ApplyRemotePage({op}, at);
            })
            .waitForFinished();
    };
    const auto stored = [&](const QString& type, const QString& id) {
        const QString json = q.store->FieldValue(type, id, u"tags"_qs);
        return Quillmere::Tasks::Sync::Client::TagTree::ParseIds(QStringView(json));
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool many = c.entities.size() > 1;
        QList<TagPicker::Carrier> carriers;
        for (const Entity& e : c.entities)
            carriers.append({e.id, e.bound});
        BindTo(c.type, carriers);
        QCoreApplication::processEvents();

        // the pull lands while the picker is open, and the picker shows it
        for (const Entity& e : c.entities)
            if (e.elsewhere != e.bound)
                pull(c.type, e.id, e.elsewhere);
        ASSERT_TRUE(WaitUntil([&] {
            if (!many)
                return picker->TagIds() == c.entities[0].elsewhere &&
                       (c.entities[0].elsewhere.isEmpty() ||
                        picker->findChild<QWidget*>(u"AssignedTag_"_qs + c.entities[0].elsewhere.last()));
            for (const auto& [id, tags] : *picker->Carriers())
                for (const Entity& e : c.entities)
                    if (e.id == id && tags != e.elsewhere)
                        return false;
            return true;
        })) << "the picker shows "
            << picker->TagIds().join(u", "_qs).toStdString();

        QSignalSpy rendered(picker, &TagPicker::Rendered);
        ASSERT_NO_FATAL_FAILURE(Change(c.act, c.tag));
        ASSERT_TRUE(WaitUntil([&] { return rendered.count() >= 1; }));
        for (const Entity& e : c.entities)
            EXPECT_EQ(stored(c.type, e.id), e.after) << e.id.toStdString();
        if (!many)
            EXPECT_EQ(picker->TagIds(), c.entities[0].after);
        else
            for (const auto& [id, tags] : *picker->Carriers())
                for (const Entity& e : c.entities) {
                    if (e.id == id) {
                        EXPECT_EQ(tags, e.after) << id.toStdString();
                    }
                }
    }
}

// Another device's operations, stamped ahead of this device's clock, applied as a pulled page is.
class RemotePages {
public:
    RemotePages(std::shared_ptr<Quillmere::Tasks::Sync::Client::DeviceClock> clock) : m_clock(std::move(clock))
    {
        m_ms = m_clock->Stamp(u"todo"_qs, u"x"_qs, u"title"_qs, u"\"\""_qs).Hlc.left(15).toLongLong();
    }
    struct Edit {
        QString type, id, field, json;
    };
    // A writer job's body that applies the edits as one pulled page.
    std::function<void(LocalStore&)> Page(const QList<Edit>& edits)
    {
        QList<Quillmere::Tasks::Sync::Core::Operation> ops;
        for (const Edit& e : edits)
            ops.append(Quillmere::Testing::MakeOp(e.type, e.id, e.field, e.json,
                                                  Quillmere::Testing::Stamp(m_ms += 1000, 0, u"dev000000002"_qs),
                                                  u"dev000000002"_qs));
        const std::int64_t at = ++m_cursor;
        return [ops, at, clock = m_clock](LocalStore& store) {
            for (const auto& op : ops)
                clock->Observe(op.Hlc);
            store.ApplyRemotePage(ops, at);
        };
    }

private:
    std::shared_ptr<Quillmere::Tasks::Sync::Client::DeviceClock> m_clock;
    std::int64_t m_ms = 0;
    std::int64_t m_cursor = 0;
};

// Holds the writer: the job posted waits until Release (or the end of the scope), then runs what it
// was given. What is posted meanwhile runs after it.
class HeldWriter {
public:
    HeldWriter(StoreWriter& writer, std::function<void(LocalStore&)> then)
    {
        std::shared_future<void> released = m_release.get_future().share();
        writer.Post([released, then = std::move(then)](LocalStore& store) {
            released.wait();
            then(store);
        });
    }
    ~HeldWriter() { Release(); }
    void Release()
    {
        if (!std::exchange(m_released, true))
            m_release.set_value();
    }

private:
    std::promise<void> m_release;
    bool m_released = false;
};

QString Highlighted(const TagPicker& picker)
{
    const int index = picker.Filter()->SelectedIndex();
    const auto& rows = picker.Filter()->Rows();
    if (index < 0 || index >= rows.size())
        return {};
    return rows[index].Id ? *rows[index].Id : u"new"_qs;
}

// While the picker is open, the store takes another device's change to what it shows (a tag on the
// bound entity, another tag renamed): the highlighted row stays on its tag, or on the create row, as
// long as that row is offered, with the typed filter and the keyboard where they were; Return then
// picks that row. A row that is no longer offered gives way to the first.
TEST_F(TagPickerTest, AReRenderThatFollowsTheStoreKeepsTheHighlightedRow)
{
    const struct {
        const char* name;
        QString type;
        QStringList entities;
        QString highlight;     // the row the user moves to: a tag's id or "new"
        QStringList elsewhere; // what the other device leaves on every entity
        QString after;         // the highlighted row once the picker shows the change
    } cases[] = {
        {"a to-do, a tag row", u"todo"_qs, {u"a1"_qs}, u"w"_qs, {u"p"_qs}, u"w"_qs},
        {"a to-do, the create row", u"todo"_qs, {u"a2"_qs}, u"new"_qs, {u"p"_qs}, u"new"_qs},
        {"two to-dos, a tag row", u"todo"_qs, {u"a3"_qs, u"a4"_qs}, u"w"_qs, {u"p"_qs}, u"w"_qs},
        {"two to-dos, the create row", u"todo"_qs, {u"a5"_qs, u"a6"_qs}, u"new"_qs, {u"p"_qs}, u"new"_qs},
        {"a project, a tag row", u"project"_qs, {u"p1"_qs}, u"w"_qs, {u"p"_qs}, u"w"_qs},
        {"an area, the create row", u"area"_qs, {u"r1"_qs}, u"new"_qs, {u"p"_qs}, u"new"_qs},
        {"the highlighted tag assigned elsewhere", u"todo"_qs, {u"a7"_qs}, u"w"_qs, {u"w"_qs}, QString()},
    };
    Tag(u"h"_qs, u"Home"_qs, u"M"_qs);
    Tag(u"w"_qs, u"Work"_qs, u"N"_qs);
    Tag(u"p"_qs, u"Pulled"_qs, u"P"_qs);
    for (const auto& c : cases)
        for (const QString& id : c.entities)
            q.Put(c.type, id, u"title"_qs, QueryStore::Text(id));
    Start();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto clock = q.store->Clock();
    RemotePages remote(clock);
    int renames = 0;

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<TagPicker::Carrier> carriers;
        for (const QString& id : c.entities)
            carriers.append({id, {}});
        BindTo(c.type, carriers);
        QCoreApplication::processEvents();
        picker->setFocus();
        QLineEdit* box = picker->Filter()->FilterBox();
        QTest::keyClicks(box, u"o"_qs);
        for (int i = 0; i < 4 && Highlighted(*picker) != c.highlight; ++i)
            QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(Highlighted(*picker), c.highlight);
        ASSERT_GT(picker->Filter()->SelectedIndex(), 0) << "the case must move off the first row";

        // One page: the entities take the tags, and "Home" gets another title that "o" still finds.
        const QString renamed = QStringLiteral("Home %1").arg(++renames);
        QList<RemotePages::Edit> edits{{u"tag"_qs, u"h"_qs, u"title"_qs, FieldJson::Of(renamed)}};
        for (const QString& id : c.entities)
            edits.append({c.type, id, u"tags"_qs, FieldJson::Of(c.elsewhere)});
        writer->Run<void>(remote.Page(edits)).waitForFinished();
        ASSERT_TRUE(WaitUntil([&] {
            const auto& rows = picker->Filter()->Rows();
            return std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.Title == renamed; }) &&
                   (picker->Carriers() ? picker->Carriers()->front().second == c.elsewhere
                                       : picker->TagIds() == c.elsewhere);
        })) << "the picker does not show the change";

        EXPECT_EQ(box->text(), u"o"_qs);
        EXPECT_EQ(QApplication::focusWidget(), box);
        if (!c.after.isEmpty()) {
            EXPECT_EQ(Highlighted(*picker), c.after);
        } else {
            EXPECT_EQ(picker->Filter()->SelectedIndex(), 0);
            continue;
        }

        // Return picks the row the user highlighted.
        QSignalSpy rendered(picker, &TagPicker::Rendered);
        QTest::keyClick(box, Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([&] { return rendered.count() >= 1; }));
        QString picked = c.after;
        if (picked == u"new") {
            for (const auto& tag : q.store->Tags())
                if (tag.Title == u"o"_qs)
                    picked = tag.Id;
            ASSERT_NE(picked, u"new"_qs) << "no tag \"o\" was made";
        }
        const QStringList expected = c.elsewhere + QStringList{picked};
        for (const QString& id : c.entities)
            EXPECT_EQ(TagPicker::StoredTags(*q.store, c.type, id), expected) << id.toStdString();
        // The tag made here gets a title "o" does not find, so the next case is offered the create row.
        if (c.after == u"new")
            writer->Run<void>(remote.Page({{u"tag"_qs, picked, u"title"_qs, FieldJson::Of(u"Made"_qs)}}))
                .waitForFinished();
    }
}

// With a store's dozen tags the offered rows scroll: the highlighted row far down stays highlighted and
// in view when a pull renames a tag above it and takes another off the list (it became assigned).
TEST_F(TagPickerTest, AHighlightedRowFarDownStaysInViewWhenTheStoreChangesTheRows)
{
    for (int t = 0; t < 14; ++t)
        Tag(QStringLiteral("t%1").arg(t, 2, 10, QChar(u'0')), QStringLiteral("Tag %1").arg(t, 2, 10, QChar(u'0')),
            QStringLiteral("M%1").arg(t, 2, 10, QChar(u'0')));
    Carry(u"a"_qs, {});
    Start();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    BindTo(u"todo"_qs, {{u"a"_qs, {}}});
    QCoreApplication::processEvents();
    picker->setFocus();
    QLineEdit* box = picker->Filter()->FilterBox();
    const QListWidget* list = picker->Filter()->ChoiceList();
    for (int i = 0; i < 11; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(Highlighted(*picker), u"t11"_qs);
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0) << "the rows must scroll for this case";

    RemotePages remote(q.store->Clock());
    writer
        ->Run<void>(remote.Page({{u"tag"_qs, u"t00"_qs, u"title"_qs, FieldJson::Of(u"Tag 00 renamed"_qs)},
                                 {u"todo"_qs, u"a"_qs, u"tags"_qs, FieldJson::Of(QStringList{u"t01"_qs})}}))
        .waitForFinished();
    ASSERT_TRUE(WaitUntil([&] { return picker->TagIds() == QStringList{u"t01"_qs}; }));

    EXPECT_EQ(Highlighted(*picker), u"t11"_qs);
    const QListWidgetItem* item = list->currentItem();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(item))) << "the highlighted row is out of view";
    EXPECT_EQ(QApplication::focusWidget(), box);
    QSignalSpy rendered(picker, &TagPicker::Rendered);
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return rendered.count() >= 1; }));
    EXPECT_EQ(TagPicker::StoredTags(*q.store, u"todo"_qs, u"a"_qs), (QStringList{u"t01"_qs, u"t11"_qs}));
}

// The other device's change reaches the store after the user picked or removed a tag and before that
// write runs (the writer is held meanwhile): the write applies the one change to what is stored then,
// so the other device's change stays. A tag deleted meanwhile is not added (the picker then shows what
// is stored), and a removal still takes a deleted tag's id off.
TEST_F(TagPickerTest, AChangeAppliedBetweenThePickAndItsWriteStays)
{
    struct Entity {
        QString id;
        QStringList bound;
        QStringList elsewhere; // what the other device leaves stored (the same: untouched)
        QStringList after;
    };
    const struct {
        const char* name;
        QList<Entity> entities;
        Act act;
        QString tag;            // picked by its title, or removed by its id
        bool deleteTag = false; // the other device deletes the tag too
    } cases[] = {
        {"a pick", {{u"t1"_qs, {u"h"_qs}, {u"h"_qs, u"p"_qs}, {u"h"_qs, u"p"_qs, u"w"_qs}}}, Act::Pick, u"Work"_qs},
        {"a removal", {{u"t2"_qs, {u"h"_qs}, {u"h"_qs, u"p"_qs}, {u"p"_qs}}}, Act::Remove, u"h"_qs},
        {"two to-dos, a pick",
         {{u"t3"_qs, {u"h"_qs}, {u"h"_qs, u"p"_qs}, {u"h"_qs, u"p"_qs, u"w"_qs}}, {u"t4"_qs, {}, {}, {u"w"_qs}}},
         Act::Pick,
         u"Work"_qs},
        {"two to-dos, a removal",
         {{u"t5"_qs, {u"h"_qs}, {u"h"_qs}, {}}, {u"t6"_qs, {u"h"_qs}, {u"p"_qs, u"h"_qs}, {u"p"_qs}}},
         Act::Remove,
         u"h"_qs},
        {"a pick of a tag deleted meanwhile",
         {{u"t7"_qs, {u"h"_qs}, {u"h"_qs}, {u"h"_qs}}},
         Act::Pick,
         u"Gone"_qs,
         true},
        {"two to-dos, a pick of a tag deleted meanwhile",
         {{u"t8"_qs, {}, {u"p"_qs}, {u"p"_qs}}, {u"t9"_qs, {u"h"_qs}, {u"h"_qs}, {u"h"_qs}}},
         Act::Pick,
         u"Gone2"_qs,
         true},
        {"a removal of a tag deleted meanwhile",
         {{u"t10"_qs, {u"g3"_qs}, {u"g3"_qs}, {}}},
         Act::Remove,
         u"g3"_qs,
         true},
    };
    Tag(u"h"_qs, u"Home"_qs, u"M"_qs);
    Tag(u"w"_qs, u"Work"_qs, u"N"_qs);
    Tag(u"p"_qs, u"Pulled"_qs, u"P"_qs);
    Tag(u"g1"_qs, u"Gone"_qs, u"Q"_qs);
    Tag(u"g2"_qs, u"Gone2"_qs, u"R"_qs);
    Tag(u"g3"_qs, u"Gone3"_qs, u"S"_qs);
    for (const auto& c : cases)
        for (const Entity& e : c.entities)
            Carry(e.id, e.bound);
    Start();
    const auto clock = q.store->Clock();
    RemotePages remote(clock);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool many = c.entities.size() > 1;
        QList<TagPicker::Carrier> carriers;
        for (const Entity& e : c.entities)
            carriers.append({e.id, e.bound});
        BindTo(u"todo"_qs, carriers);
        QCoreApplication::processEvents();

        // The other device's page waits on the held writer; the user's write queues behind it.
        QList<RemotePages::Edit> edits;
        QString tagId = c.tag;
        for (const auto& tag : q.store->Tags())
            if (tag.Title == c.tag)
                tagId = tag.Id;
        if (c.deleteTag)
            edits.append({u"tag"_qs, tagId, u"deleted"_qs, u"true"_qs});
        for (const Entity& e : c.entities)
            if (e.elsewhere != e.bound)
                edits.append({u"todo"_qs, e.id, u"tags"_qs, FieldJson::Of(e.elsewhere)});
        HeldWriter held(*writer, remote.Page(edits));

        QSignalSpy rendered(picker, &TagPicker::Rendered);
        ASSERT_NO_FATAL_FAILURE(Change(c.act, c.tag));
        // Nothing of the other device's change has reached the store yet, nor the picker.
        for (const Entity& e : c.entities)
            ASSERT_EQ(TagPicker::StoredTags(*q.store, u"todo"_qs, e.id), e.bound);
        held.Release();
        ASSERT_TRUE(WaitUntil([&] { return rendered.count() >= 1; }));

        for (const Entity& e : c.entities)
            EXPECT_EQ(TagPicker::StoredTags(*q.store, u"todo"_qs, e.id), e.after) << e.id.toStdString();
        if (!many) {
            EXPECT_EQ(picker->TagIds(), c.entities[0].after);
        } else {
            for (const auto& [id, tags] : *picker->Carriers())
                for (const Entity& e : c.entities) {
                    if (e.id == id) {
                        EXPECT_EQ(tags, e.after) << id.toStdString();
                    }
                }
        }
        if (c.deleteTag) {
            // No row titled with the deleted tag's bare id.
            EXPECT_EQ(picker->findChild<QWidget*>(u"AssignedTag_"_qs + tagId), nullptr);
            EXPECT_EQ(Box(tagId), nullptr);
            EXPECT_FALSE(picker->TagIds().contains(tagId));
        }
    }
}

// The write reads the tags inside its own transaction: a tag already there (or already gone) appends
// nothing, and an entity with no tags stored takes the one tag.
TEST_F(TagPickerTest, AssigningOneTagReadsTheStoredTagsAndWritesOnlyAChange)
{
    Tag(u"h"_qs, u"Home"_qs, u"M"_qs);
    Tag(u"w"_qs, u"Work"_qs, u"N"_qs);
    Carry(u"a"_qs, {u"h"_qs});
    const auto clock = q.store->Clock();
    const std::int64_t before = q.store->JournalLength();
    TagPicker::AssignOne(*q.store, *clock, u"todo"_qs, u"a"_qs, u"h"_qs, true);
    TagPicker::AssignOne(*q.store, *clock, u"todo"_qs, u"a"_qs, u"w"_qs, false);
    EXPECT_EQ(q.store->JournalLength(), before);
    TagPicker::AssignOne(*q.store, *clock, u"todo"_qs, u"a"_qs, u"w"_qs, true);
    TagPicker::AssignOne(*q.store, *clock, u"area"_qs, u"r"_qs, u"w"_qs, true);
    EXPECT_EQ(q.store->JournalLength(), before + 2);
    EXPECT_EQ(TagPicker::StoredTags(*q.store, u"todo"_qs, u"a"_qs), (QStringList{u"h"_qs, u"w"_qs}));
    EXPECT_EQ(TagPicker::StoredTags(*q.store, u"area"_qs, u"r"_qs), QStringList{u"w"_qs});
    TagPicker::AssignOne(*q.store, *clock, u"todo"_qs, u"a"_qs, u"h"_qs, false);
    EXPECT_EQ(TagPicker::StoredTags(*q.store, u"todo"_qs, u"a"_qs), QStringList{u"w"_qs});

    // Several entities at once: an operation for each whose tags change, none for one that holds the
    // tag; a tag the store does not hold is added to none.
    Carry(u"b"_qs, {});
    Carry(u"c"_qs, {u"h"_qs});
    const std::int64_t many = q.store->JournalLength();
    TagPicker::AssignMany(*q.store, *clock, u"todo"_qs, {u"a"_qs, u"b"_qs, u"c"_qs}, u"h"_qs, true);
    EXPECT_EQ(q.store->JournalLength(), many + 2);
    EXPECT_EQ(TagPicker::StoredTags(*q.store, u"todo"_qs, u"a"_qs), (QStringList{u"w"_qs, u"h"_qs}));
    EXPECT_EQ(TagPicker::StoredTags(*q.store, u"todo"_qs, u"b"_qs), QStringList{u"h"_qs});
    EXPECT_EQ(TagPicker::StoredTags(*q.store, u"todo"_qs, u"c"_qs), QStringList{u"h"_qs});
    TagPicker::AssignMany(*q.store, *clock, u"todo"_qs, {u"a"_qs, u"b"_qs}, u"unknown"_qs, true);
    EXPECT_EQ(q.store->JournalLength(), many + 2);
}

TEST_F(TagPickerTest, ANewTagIsARootTagAfterTheLastOne)
{
    Tag(u"p"_qs, u"Parent"_qs, u"M"_qs);
    Tag(u"r"_qs, u"Last root"_qs, u"T"_qs);
    q.Put(u"tag"_qs, u"k"_qs, u"title"_qs, QueryStore::Text(u"Child"_qs));
    q.Put(u"tag"_qs, u"k"_qs, u"rank"_qs, QueryStore::Text(Key(u"Z"_qs)));
    q.Put(u"tag"_qs, u"k"_qs, u"parent_id"_qs, QueryStore::Text(u"p"_qs));
    Start();
    picker->BindDraft(q.store, q.store->Clock(), {});
    QSignalSpy created(picker, &TagPicker::TagCreated);
    QSignalSpy changed(picker, &TagPicker::TagsChanged);
    QTest::keyClicks(picker->Filter()->FilterBox(), u"  Errands "_qs);
    QTest::keyClick(picker->Filter()->FilterBox(), Qt::Key_Return);
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    Settle();
    std::optional<Quillmere::Tasks::Sync::Client::TagRow> made;
    for (const auto& tag : q.store->Tags())
        if (tag.Title == u"Errands"_qs)
            made = tag;
    ASSERT_TRUE(made);
    EXPECT_EQ(picker->TagIds(), QStringList{made->Id});
    EXPECT_FALSE(made->ParentId);
    EXPECT_EQ(made->Rank,
              Quillmere::Tasks::Sync::Core::Rank::Between(Key(u"T"_qs), QString(), q.store->Clock()->RankDigit()));
    // Draft mode writes no assignment.
    EXPECT_TRUE(q.store->EntityTags().isEmpty());
    QCoreApplication::processEvents();
    QTest::mouseClick(picker->findChild<QWidget*>(TagPicker::RemoveButtonId(made->Id)), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(picker->TagIds().isEmpty());
}

TEST_F(TagPickerTest, WithNoTagsTheFirstTagTakesTheFirstRank)
{
    Start();
    picker->Bind(q.store, q.store->Clock(), u"project"_qs, u"p1"_qs, {});
    QTest::keyClicks(picker->Filter()->FilterBox(), u"First"_qs);
    QTest::keyClick(picker->Filter()->FilterBox(), Qt::Key_Return);
    Settle();
    ASSERT_EQ(q.store->Tags().size(), 1);
    EXPECT_EQ(q.store->Tags()[0].Rank,
              Quillmere::Tasks::Sync::Core::Rank::Between(QString(), QString(), q.store->Clock()->RankDigit()));
}

TEST_F(TagPickerTest, EscapeEmptiesTheBoxThenDismissesAndArrowsStopAtTheEnds)
{
    Tag(u"a"_qs, u"Alpha"_qs, u"M"_qs);
    Tag(u"b"_qs, u"Beta"_qs, u"N"_qs);
    Start();
    picker->BindDraft(q.store, q.store->Clock(), {});
    QSignalSpy dismissed(picker, &TagPicker::Dismissed);
    QLineEdit* box = picker->Filter()->FilterBox();
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(picker->Filter()->SelectedIndex(), 0);
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(picker->Filter()->SelectedIndex(), 1);
    QTest::keyClicks(box, u"x"_qs);
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(box->text(), QString());
    EXPECT_EQ(dismissed.count(), 0);
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(dismissed.count(), 1);
}

TEST_F(TagPickerTest, ReadingsThroughTheLayoutsFindTags)
{
    Tag(u"a"_qs, u"Работа"_qs, u"M"_qs);
    Start();
    picker->BindDraft(q.store, q.store->Clock(), {});
    QTest::keyClicks(picker->Filter()->FilterBox(), u"hf"_qs); // "ра" typed in the US layout
    EXPECT_EQ(picker->Filter()->Rows().front().Id, std::optional<QString>(u"a"_qs));
}

TEST_F(TagPickerTest, PeopleAreChosenClearedAndCreatedTrimmed)
{
    q.Put(u"contact"_qs, u"c1"_qs, u"title"_qs, QueryStore::Text(u"Bob"_qs));
    Start();
    std::optional<std::optional<ContactRow>> chosen;
    int createdCalls = 0;
    auto* popup = PersonPicker::Open(
        q.store, q.store->Clock(), &window, [&](const std::optional<ContactRow>& row) { chosen = row; },
        {u"c1"_qs, u"c1"_qs}, [&] { ++createdCalls; }, writer);
    ASSERT_NE(popup, nullptr);
    auto* list = qobject_cast<FilterList*>(popup->Content());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Titles(list->Rows()), (QStringList{u"Bob"_qs, u"No person"_qs}));
    EXPECT_TRUE(list->Rows()[0].IsChecked);
    // The clearing row stays whatever is typed, after the matches and the create row.
    QTest::keyClicks(list->FilterBox(), u"  Ann  "_qs);
    EXPECT_EQ(Titles(list->Rows()), (QStringList{u"New Person \u201CAnn\u201D"_qs, u"No person"_qs}));
    QTest::keyClick(list->FilterBox(), Qt::Key_Return);
    ASSERT_TRUE(chosen.has_value());
    ASSERT_TRUE(chosen->has_value());
    EXPECT_EQ((*chosen)->Title, std::optional<QString>(u"Ann"_qs));
    EXPECT_EQ(createdCalls, 1);
    Settle();
    const auto contacts = Quillmere::Tasks::Sync::Client::Commands::ContactQueries::Contacts(q.store.get());
    ASSERT_EQ(contacts.size(), 2);
    EXPECT_EQ(contacts[0].Title, std::optional<QString>(u"Ann"_qs));
    EXPECT_EQ(contacts[0].Id, (*chosen)->Id);
}

// The person picker's list shows a scroll bar only while its rows do not fit: a few people show whole
// with no bar, with and without the clearing row; many people scroll, and typing that leaves two rows
// shows them whole with no bar, the one the many rows needed gone with them.
TEST_F(TagPickerTest, ThePersonPickerScrollsOnlyWhenItsRowsDoNotFit)
{
    q.Put(u"contact"_qs, u"c1"_qs, u"title"_qs, QueryStore::Text(u"Ada"_qs));
    q.Put(u"contact"_qs, u"c2"_qs, u"title"_qs, QueryStore::Text(u"Bea"_qs));
    Start();
    // The window's font is not the application's (as the program's is its own): the popup and its rows
    // take it from the window once the picker joins the popup, after its rows were first measured.
    QFont font = window.font();
    font.setPixelSize(20);
    window.setFont(font);
    auto* anchor = new QPushButton(u"Person"_qs, &window);
    anchor->setGeometry(10, 10, 80, 24);
    anchor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto expectRows = [](QListWidget* rows, int count, bool scrolls) {
        ASSERT_TRUE(WaitUntil([&] { return rows->count() == count; }));
        // The list lays its rows and scroll bars out at its next turn.
        EXPECT_TRUE(WaitUntil([&] { return rows->verticalScrollBar()->isVisible() == scrolls; }))
            << count << " rows, scroll bar shown: " << rows->verticalScrollBar()->isVisible();
        EXPECT_FALSE(rows->horizontalScrollBar()->isVisible()) << count << " rows";
        if (scrolls)
            return;
        for (int i = 0; i < rows->count(); ++i)
            EXPECT_TRUE(rows->viewport()->rect().contains(rows->visualItemRect(rows->item(i))))
                << "row " << i << " of " << count << " is cut";
    };
    const struct {
        const char* Name;
        int People;
        QList<std::optional<QString>> Assigned;
    } cases[] = {{"two people", 2, {std::nullopt}},
                 {"two people, Ada assigned", 2, {u"c1"_qs}},
                 {"fourteen people", 14, {std::nullopt}},
                 {"fourteen people, Ada assigned", 14, {u"c1"_qs}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // More people through the writer, as the picker makes them (their names hold no "b").
        for (auto people = Quillmere::Tasks::Sync::Client::Commands::ContactQueries::Contacts(q.store.get()).size();
             people < c.People; ++people)
            PersonPicker::Create(q.store->Clock(), u"Person %1"_qs.arg(people + 1), {}, writer);
        Settle();
        const int clearing = c.Assigned.first() ? 1 : 0;
        QPointer<Controls::PopupHost> popup =
            PersonPicker::Open(q.store, q.store->Clock(), anchor, {}, c.Assigned, {}, writer);
        ASSERT_TRUE(popup);
        ASSERT_TRUE(WaitUntil([&] { return popup->isVisible(); }));
        auto* list = qobject_cast<FilterList*>(popup->Content());
        ASSERT_NE(list, nullptr);
        QListWidget* rows = list->ChoiceList();
        const bool many = c.People > 3;
        expectRows(rows, c.People + clearing, many);
        // "b" leaves Bea and the create row (and the clearing row).
        QTest::keyClick(list->FilterBox(), Qt::Key_B);
        expectRows(rows, 2 + clearing, false);
        QTest::keyClick(list->FilterBox(), Qt::Key_Backspace);
        expectRows(rows, c.People + clearing, many);
        popup->close();
        ASSERT_TRUE(WaitUntil([&] { return popup.isNull(); }));
    }
}

} // namespace
