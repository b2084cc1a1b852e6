/*
 * Tests the tag settings from the inside out: the steps that turn one list into another, a single
 * tag entry, the row widget that edits it, and the whole pane over a real store. In the pane tests
 * data is put into the store first, then the pane is bound and shown, and edits made by mouse or
 * key travel through a writer into the store, after which the pane reloads. A test that checks the
 * result of a write therefore settles first, and looks rows up again by id. The last tests measure
 * painted colours and text widths in the shown tree.
 */
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/ElidedLabel.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Controls/RowSelectionDelegate.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/TagsPaneStore.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.App/Lists/Reconcile.h"
#include "Quillmere.Tasks.App/Settings/TagEntry.h"
#include "Quillmere.Tasks.App/Settings/TagEntryRow.h"
#include "Quillmere.Tasks.App/Settings/TagsPane.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Client/TagRow.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include "tests/Quillmere.Tasks.App/Contrast.h"
#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.App/Keyboard/TagsFakeLayouts.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using namespace Quillmere::Tasks::App;
using Controls::TagEntryRow;
using Controls::TagsPane;
using Controls::TagsPaneStore;
using Quillmere::Tasks::Sync::Client::LocalStore;
using Quillmere::Tasks::Sync::Client::StoreWriter;
using Quillmere::Tasks::Sync::Client::TagRow;
using Quillmere::Testing::FakeKeyboardLayoutSystem;
using Quillmere::Testing::Key;
using Quillmere::Testing::WaitUntil;
using Quillmere::Testing::QueryStore;

// ---- the reconcile helper ----

QStringList Apply(QStringList current, const QStringList& wanted)
{
    // The strings serve as their own keys, so the key function returns its argument.
    const auto steps = Reconcile<QString, QString>(current, wanted, [](const QString& s) { return s; });
    // Stays true until the first insert or move; a removal after that fails the check below.
    bool removing = true;
    for (const ReconcileStep& step : steps) {
        if (const auto* r = std::get_if<ReconcileRemove>(&step)) {
            EXPECT_TRUE(removing) << "removals come first";
            // Each index counts in the list as the earlier steps left it, so the steps must be
            // replayed in order on the one list.
            current.removeAt(r->Index);
        } else if (const auto* i = std::get_if<ReconcileInsert>(&step)) {
            removing = false;
            // Two different indexes: Index is the place in the list being changed, Wanted picks
            // the element from the target list.
            current.insert(i->Index, wanted[i->Wanted]);
        } else if (const auto* m = std::get_if<ReconcileMove>(&step)) {
            removing = false;
            // The element is taken out and put back so that it ends at To: on a, b, c a move from
            // 2 to 0 gives c, a, b.
            current.move(m->From, m->To);
        }
    }
    return current;
}

TEST(ReconcileTest, StepsTurnTheCurrentListIntoTheWantedOne)
{
    // The cases cover filling, emptying, a rotation, a mixture and equality. In the mixture a, b,
    // c, d becomes d, x, b: a and c go, x comes in, and the survivors b and d change their order.
    const QList<std::pair<QStringList, QStringList>> cases{
        {{}, {u"a"_qs, u"b"_qs}},
        {{u"a"_qs, u"b"_qs}, {}},
        {{u"a"_qs, u"b"_qs, u"c"_qs}, {u"c"_qs, u"a"_qs, u"b"_qs}},
        {{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}, {u"d"_qs, u"x"_qs, u"b"_qs}},
        {{u"a"_qs, u"b"_qs}, {u"a"_qs, u"b"_qs}},
    };
    for (const auto& [current, wanted] : cases)
        EXPECT_EQ(Apply(current, wanted), wanted) << current.join(u',').toStdString();
    // Nothing to do for equal lists; one move for a rotation.
    EXPECT_TRUE((Reconcile<QString, QString>({u"a"_qs}, {u"a"_qs}, [](const QString& s) { return s; })).isEmpty());
    // The exact step list is compared here, because a longer way round, such as moving a and then
    // b to the end, would give the same final list and pass the loop above.
    EXPECT_EQ((Reconcile<QString, QString>({u"a"_qs, u"b"_qs, u"c"_qs}, {u"c"_qs, u"a"_qs, u"b"_qs},
                                           [](const QString& s) { return s; })),
              (QList<ReconcileStep>{ReconcileMove{2, 0}}));
}

// ---- the entry ----

TEST(TagEntryTest, UpdateNotifiesOnlyChangesAndDraftsHaveNewIds)
{
    TagEntry entry(u"t"_qs);
    EXPECT_EQ(entry.AutomationId(), u"Tag_t"_qs);
    // The spy has to exist before the first update, or the three signals of that update would go
    // uncounted.
    QSignalSpy spy(&entry, &TagEntry::PropertyChanged);
    // The fields stand in the order id, title, parent, rank, shortcut, followed by two flags.
    TagRow row{u"t"_qs, u"Home"_qs, std::nullopt, u"M"_qs, u"h"_qs, false, false};
    entry.Update(&row);
    EXPECT_EQ(spy.count(), 3); // title, shortcut, rank (parent stays none)
    entry.Update(&row);
    EXPECT_EQ(spy.count(), 3);
    // A title that goes missing is a change like any other: one more signal, with the property's
    // name as its first argument, and the entry then gives an empty string.
    row.Title.reset();
    entry.Update(&row);
    ASSERT_EQ(spy.count(), 4);
    EXPECT_EQ(spy.last().at(0).toString(), u"Title"_qs);
    EXPECT_EQ(entry.Title(), QString());
    // A null row is refused with an argument error that names the parameter.
    EXPECT_EQ(Quillmere::Testing::ArgumentErrorOf([&] { entry.Update(nullptr); }), u"row"_qs);

    // The caller owns the draft, so it is held in a unique_ptr. Its id is 32 lowercase hex digits,
    // and it begins in edit state.
    std::unique_ptr<TagEntry> draft(TagEntry::Draft());
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{32}$"_qs).match(draft->Id()).hasMatch());
    EXPECT_TRUE(draft->IsEditing());
}

// ---- the row ----

class TagEntryRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The entry, the row and the line edit are children of the window, which deletes them; the
        // raw pointers below own nothing.
        entry = new TagEntry(u"t"_qs, &window);
        row = new TagEntryRow(&window);
        row->SetEntry(entry);
        elsewhere = new QLineEdit(&window);
        // Placed below the row so that the two do not overlap.
        elsewhere->move(0, 40);
        window.resize(300, 80);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        // Focus starts outside the row, so when the title box has it later, the edit state must
        // have brought it there.
        elsewhere->setFocus();
    }
    // Types one character the way a layout without it on an ASCII key would deliver it.
    static void Type(QWidget* target, const QString& text)
    {
        // The key code is unknown and only the text carries the letter, so the shortcut box has to
        // work from the character.
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, text, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, text, Qt::NoModifier);
    }
    Quillmere::Testing::LanguageScope language;
    // Must be declared before the scope below, which is built from it. The window comes after both
    // and so is destroyed first, while the fake layouts are still in place.
    std::shared_ptr<FakeKeyboardLayoutSystem> system = FakeKeyboardLayoutSystem::UsRu();
    Quillmere::Testing::LayoutsScope layouts{system};
    QWidget window;
    TagEntry* entry = nullptr;
    TagEntryRow* row = nullptr;
    QLineEdit* elsewhere = nullptr;
};

TEST_F(TagEntryRowTest, TitlesCommitTrimmedByEnterOrTabAndBlankTitlesCancel)
{
    QSignalSpy committed(entry, &TagEntry::Committed);
    QSignalSpy canceled(entry, &TagEntry::EditCanceled);
    entry->SetIsEditing(true);
    // The focus may arrive only once events have run, so the test waits for it before it types.
    ASSERT_TRUE(WaitUntil([&] { return row->TitleBox()->hasFocus(); }));
    QTest::keyClicks(row->TitleBox(), u"  Garden  "_qs);
    QTest::keyClick(row->TitleBox(), Qt::Key_Return);
    ASSERT_EQ(committed.count(), 1);
    // The second argument is the title, without the spaces typed on both sides.
    EXPECT_EQ(committed[0][1].toString(), u"Garden"_qs);

    // Tab away commits the same way.
    row->TitleBox()->setText(u"Yard "_qs);
    // Here the commit hangs on the focus leaving the box, so the count is waited for and not read
    // at once.
    QTest::keyClick(row->TitleBox(), Qt::Key_Tab);
    ASSERT_TRUE(WaitUntil([&] { return committed.count() == 2; }));
    EXPECT_EQ(committed[1][1].toString(), u"Yard"_qs);

    // Three spaces trim to nothing, so Return raises the cancel signal and the number of commits
    // stays at two.
    entry->SetIsEditing(true);
    row->TitleBox()->setFocus();
    row->TitleBox()->setText(u"   "_qs);
    QTest::keyClick(row->TitleBox(), Qt::Key_Return);
    EXPECT_EQ(canceled.count(), 1);
    EXPECT_EQ(committed.count(), 2);
}

TEST_F(TagEntryRowTest, ShortcutsAreShownInTheCurrentLayoutAndTypedByKey)
{
    TagRow stored{u"t"_qs, u"Home"_qs, std::nullopt, u"M"_qs, u"f"_qs, false, false};
    entry->Update(&stored);
    EXPECT_EQ(row->ShortcutBox()->text(), u"f"_qs);
    // Setting the fake's current layout is followed by an explicit notification, after which the
    // box must show what the same key types in Russian. The key of Latin f gives the Cyrillic а,
    // which only looks like a Latin a.
    system->current = u"ru"_qs;
    Keyboard::KeyboardLayouts::Instance().NotifyInputLanguageChanged();
    EXPECT_EQ(row->ShortcutBox()->text(), u"а"_qs);

    // Typed in Russian, stored as the key's Latin letter.
    QSignalSpy changed(entry, &TagEntry::ShortcutChanged);
    row->ShortcutBox()->setFocus();
    row->ShortcutBox()->clear();
    // The л sits on the key that types k in the US layout, so the box shows л while the code to be
    // stored is k.
    Type(row->ShortcutBox(), u"л"_qs);
    EXPECT_EQ(row->ShortcutCode(), u"k"_qs);
    // A reload while the user types leaves the box alone.
    stored.Title = u"House"_qs;
    // The changed title makes this a real update. If it refilled the box as well, the unsaved л
    // would be replaced by the stored shortcut f.
    entry->Update(&stored);
    EXPECT_EQ(row->ShortcutBox()->text(), u"л"_qs);
    QTest::keyClick(row->ShortcutBox(), Qt::Key_Return);
    ASSERT_EQ(changed.count(), 1);
    // The signal carries the code k, not the character the user saw.
    EXPECT_EQ(changed[0][1].toString(), u"k"_qs);
}

// ---- the pane over a store ----

class TagsPaneTest : public ::testing::Test {
protected:
    // The pane goes first because it was bound to the writer, and the writer is disposed before
    // the store member is destroyed. Both may be null: the fault test makes no pane.
    void TearDown() override
    {
        delete pane;
        if (writer)
            writer->Dispose();
    }
    // Writes the tag field by field. An empty parent or shortcut is not written at all, so the tag
    // has none, and the rank letter goes through Key first.
    void Tag(const QString& id, const QString& title, const QString& rank, const QString& parent = {},
             const QString& shortcut = {})
    {
        q.Put(u"tag"_qs, id, u"title"_qs, QueryStore::Text(title));
        q.Put(u"tag"_qs, id, u"rank"_qs, QueryStore::Text(Key(rank)));
        if (!parent.isEmpty())
            q.Put(u"tag"_qs, id, u"parent_id"_qs, QueryStore::Text(parent));
        if (!shortcut.isEmpty())
            q.Put(u"tag"_qs, id, u"shortcut"_qs, QueryStore::Text(shortcut));
    }
    // Gives a to-do its tags as one JSON list in a single field, so a second call for the same
    // to-do would set the whole list and not add to it.
    void Carry(const QString& todo, const QStringList& tags)
    {
        q.Todo(todo, todo);
        q.Field(todo, u"tags"_qs, Quillmere::Tasks::Sync::Client::FieldJson::Of(tags));
    }
    // Call it after the test data is in the store. The window is shown and made active because
    // many tests here depend on keyboard focus, which an inactive window does not give its
    // widgets.
    void Start()
    {
        writer = std::make_shared<StoreWriter>(q.store);
        pane = new TagsPane();
        pane->resize(360, 480);
        pane->Bind(q.store, q.store->Clock(), writer);
        pane->show();
        pane->activateWindow();
        QApplication::setActiveWindow(pane);
    }
    // Waits until the writer has run everything and the pane has reloaded after it.
    void Settle()
    {
        // Watches before the flush, so that a reload that comes during the flush is counted too.
        QSignalSpy reloaded(pane, &TagsPane::Reloaded);
        writer->Flush().waitForFinished();
        // The result is ignored on purpose: when nothing was written there may be no reload, and
        // the wait then ends at its limit without failing the test.
        WaitUntil([&] { return reloaded.count() > 0; }, 1000);
        QCoreApplication::processEvents();
    }
    // Reads from the store and not from the pane, so a test can tell what was saved from what is
    // merely shown.
    std::optional<TagRow> Stored(const QString& id)
    {
        for (const TagRow& tag : q.store->Tags())
            if (tag.Id == id)
                return tag;
        return std::nullopt;
    }
    // Finds the row widget by way of the model index. A draft is looked for separately when
    // EntryOf does not know the id. The result is null if no row widget sits at that index, so
    // tests assert it where that matters.
    TagEntryRow* RowOf(const QString& id)
    {
        TagEntry* entry = pane->EntryOf(id);
        if (!entry && pane->Draft() && pane->Draft()->Id() == id)
            entry = pane->Draft();
        return qobject_cast<TagEntryRow*>(pane->Tree()->indexWidget(pane->Model()->IndexOf(entry)));
    }

    Quillmere::Testing::LanguageScope language;
    Quillmere::Testing::LayoutsScope layouts{FakeKeyboardLayoutSystem::UsRu()};
    QueryStore q;
    std::shared_ptr<StoreWriter> writer;
    TagsPane* pane = nullptr;
};

TEST_F(TagsPaneTest, ShowsTheTreeAndMakesNewRootTags)
{
    Tag(u"p"_qs, u"Places"_qs, u"M"_qs);
    Tag(u"h"_qs, u"Home"_qs, u"M"_qs, u"p"_qs);
    Tag(u"w"_qs, u"Work"_qs, u"T"_qs);
    Start();
    // Home has a parent and so is not counted among the roots, only Places and Work.
    ASSERT_EQ(pane->Roots().size(), 2);
    EXPECT_EQ(pane->Roots()[0]->Id(), u"p"_qs);
    EXPECT_EQ(pane->Roots()[0]->Children(), QList<TagEntry*>{pane->EntryOf(u"h"_qs)});
    ASSERT_NE(RowOf(u"h"_qs), nullptr);
    EXPECT_EQ(RowOf(u"h"_qs)->TitleText()->text(), u"Home"_qs);

    // New twice: one draft in edit state, at the end.
    QTest::mouseClick(pane->NewButton(), Qt::LeftButton);
    // The second click must not make a second draft: two stored roots and one draft give three.
    QTest::mouseClick(pane->NewButton(), Qt::LeftButton);
    ASSERT_NE(pane->Draft(), nullptr);
    EXPECT_EQ(pane->Roots().size(), 3);
    EXPECT_EQ(pane->Roots().back(), pane->Draft());
    EXPECT_TRUE(pane->Draft()->IsEditing());
    // The id is kept because the draft is gone after Return, while the stored tag bears the same
    // id.
    const QString id = pane->Draft()->Id();
    TagEntryRow* row = RowOf(id);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return row->TitleBox()->hasFocus(); }));
    QTest::keyClicks(row->TitleBox(), u"Errands"_qs);
    QTest::keyClick(row->TitleBox(), Qt::Key_Return);
    EXPECT_EQ(pane->Draft(), nullptr);
    Settle();
    const auto made = Stored(id);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Title, std::optional<QString>(u"Errands"_qs));
    // The draft stood after Work, so the expected rank is built with the key of T as its lower end
    // and the digit of the store's own clock.
    EXPECT_EQ(made->Rank,
              Quillmere::Tasks::Sync::Core::Rank::Between(Key(u"T"_qs), QString(), q.store->Clock()->RankDigit()));
    // Still three: the saved tag takes the draft's place and does not stand beside it.
    EXPECT_EQ(pane->Roots().size(), 3);
    EXPECT_FALSE(pane->EntryOf(id)->IsEditing());
}

TEST_F(TagsPaneTest, BlankOrCancelledDraftsLeaveNothing)
{
    Start();
    // The first pass confirms a blank title with Return, the second types a real title and drops
    // it with Escape.
    for (const bool escape : {false, true}) {
        pane->OnNewTag();
        TagEntryRow* row = RowOf(pane->Draft()->Id());
        ASSERT_TRUE(WaitUntil([&] { return row->TitleBox()->hasFocus(); }));
        if (escape) {
            QTest::keyClicks(row->TitleBox(), u"Gone"_qs);
            QTest::keyClick(row->TitleBox(), Qt::Key_Escape);
        } else {
            QTest::keyClicks(row->TitleBox(), u"   "_qs);
            QTest::keyClick(row->TitleBox(), Qt::Key_Return);
        }
        EXPECT_EQ(pane->Draft(), nullptr);
        EXPECT_TRUE(pane->Roots().isEmpty());
    }
    // The store is read only after a flush, so a write queued by either pass would show up here.
    Settle();
    EXPECT_TRUE(q.store->Tags().isEmpty());
}

TEST_F(TagsPaneTest, AShortcutMovesFromItsOwnerWithAMessage)
{
    Tag(u"a"_qs, u"Alpha"_qs, u"M"_qs, {}, u"k"_qs);
    Tag(u"b"_qs, u"Beta"_qs, u"N"_qs);
    Start();
    TagEntryRow* row = RowOf(u"b"_qs);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(RowOf(u"a"_qs)->ShortcutBox()->text(), u"k"_qs);
    row->ShortcutBox()->setFocus();
    QTest::keyClicks(row->ShortcutBox(), u"k"_qs);
    QTest::keyClick(row->ShortcutBox(), Qt::Key_Return);
    Settle();
    ASSERT_TRUE(WaitUntil([&] { return pane->Notice()->IsOpen(); }));
    // The message names the shortcut first and then the title of the tag that lost it.
    EXPECT_EQ(pane->Notice()->Message(), Strings::Format(u"Tags_ShortcutMoved"_qs, {u"k"_qs, u"Alpha"_qs}));
    // The former owner has no shortcut left, so no two tags hold k.
    EXPECT_EQ(Stored(u"a"_qs)->Shortcut, std::nullopt);
    EXPECT_EQ(Stored(u"b"_qs)->Shortcut, std::optional<QString>(u"k"_qs));
    EXPECT_EQ(RowOf(u"a"_qs)->ShortcutBox()->text(), QString());
}

TEST_F(TagsPaneTest, TwoCharactersAreRefusedAndTheBoxShowsTheStoredShortcut)
{
    Tag(u"a"_qs, u"Alpha"_qs, u"M"_qs, {}, u"q"_qs);
    Start();
    TagEntryRow* row = RowOf(u"a"_qs);
    row->ShortcutBox()->setFocus();
    row->ShortcutBox()->clear();
    QTest::keyClicks(row->ShortcutBox(), u"ab"_qs);
    QTest::keyClick(row->ShortcutBox(), Qt::Key_Return);
    // Checked before settling: the refusal and the return of the box to q do not wait for a write.
    EXPECT_TRUE(pane->Notice()->IsOpen());
    EXPECT_EQ(pane->Notice()->Message(), Strings::Get(u"Tags_ShortcutRule"_qs));
    EXPECT_EQ(row->ShortcutBox()->text(), u"q"_qs);
    Settle();
    EXPECT_EQ(Stored(u"a"_qs)->Shortcut, std::optional<QString>(u"q"_qs));
}

TEST_F(TagsPaneTest, DeletingAUsedTagAsksWithThePluralText)
{
    Tag(u"t"_qs, u"Urgent"_qs, u"M"_qs);
    Tag(u"o"_qs, u"Other"_qs, u"N"_qs);
    // Three to-dos carry t and two carry o. In the last one t comes second, so its place in the
    // list must not matter.
    Carry(u"a"_qs, {u"t"_qs, u"o"_qs});
    Carry(u"b"_qs, {u"t"_qs});
    Carry(u"c"_qs, {u"o"_qs, u"t"_qs});
    Start();
    // The delete button acts on the tree's current tag, so this has to come before the click.
    pane->Tree()->setCurrentIndex(pane->Model()->IndexOf(pane->EntryOf(u"t"_qs)));
    QTest::mouseClick(pane->DeleteButton(), Qt::LeftButton);
    QMessageBox* box = pane->Confirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), Strings::Plural(u"Tags_DeleteContent"_qs, 3));
    // The literal sentence also checks that the plural form and the number are filled in, which
    // the comparison with the same lookup above would not reveal.
    EXPECT_EQ(box->text(), u"3 items carry this tag. It will be removed from them."_qs);
    // Cancel writes nothing.
    box->defaultButton()->click();
    Settle();
    ASSERT_TRUE(Stored(u"t"_qs));

    // The tag is not selected again: it must still be the current one after the cancelled attempt.
    QTest::mouseClick(pane->DeleteButton(), Qt::LeftButton);
    box = pane->Confirmation();
    ASSERT_NE(box, nullptr);
    box->findChild<QPushButton*>(u"TagsDeleteConfirm"_qs)->click();
    Settle();
    EXPECT_FALSE(Stored(u"t"_qs));
    EXPECT_EQ(pane->EntryOf(u"t"_qs), nullptr);
    for (const auto& row : q.store->EntityTags())
        EXPECT_EQ(row.TagId, u"o"_qs);
    // There were five links, three to t and two to o. Only those to t go, so the to-dos a and c
    // keep o.
    EXPECT_EQ(q.store->EntityTags().size(), 2);
}

TEST_F(TagsPaneTest, AnUnusedParentIsDeletedAtOnceAndItsChildrenMoveUp)
{
    Tag(u"g"_qs, u"Grand"_qs, u"A"_qs);
    Tag(u"p"_qs, u"Parent"_qs, u"M"_qs, u"g"_qs);
    Tag(u"c"_qs, u"Child"_qs, u"N"_qs, u"p"_qs);
    Tag(u"r"_qs, u"Root"_qs, u"M"_qs);
    Tag(u"k"_qs, u"Kid"_qs, u"N"_qs, u"r"_qs);
    Start();
    // The first deleted tag has a parent of its own and the second is a root, so the child c goes
    // to the grandparent g while k becomes a root.
    for (const QString& id : {u"p"_qs, u"r"_qs}) {
        pane->SelectEntry(pane->EntryOf(id));
        QCoreApplication::processEvents();
        pane->OnDeleteTag();
        // No to-do carries these tags, so there is nothing to confirm, even though they have
        // children.
        EXPECT_EQ(pane->Confirmation(), nullptr);
        Settle();
    }
    EXPECT_EQ(Stored(u"c"_qs)->ParentId, std::optional<QString>(u"g"_qs));
    EXPECT_EQ(Stored(u"k"_qs)->ParentId, std::nullopt);
    EXPECT_EQ(pane->EntryOf(u"g"_qs)->Children(), QList<TagEntry*>{pane->EntryOf(u"c"_qs)});
    EXPECT_TRUE(pane->Roots().contains(pane->EntryOf(u"k"_qs)));
    // The moved child must also have a row widget at its new place in the tree.
    EXPECT_NE(RowOf(u"c"_qs), nullptr);
}

// The flyout gives the pane the keyboard as it opens: the tags take it, and Down steps through them.
TEST_F(TagsPaneTest, TheKeyboardGoesToTheTagsWhenThePaneTakesFocus)
{
    Tag(u"a"_qs, u"Alpha"_qs, u"M"_qs);
    Tag(u"b"_qs, u"Beta"_qs, u"N"_qs);
    Start();
    pane->setFocus(Qt::PopupFocusReason);
    ASSERT_TRUE(WaitUntil([&] { return pane->Tree()->hasFocus(); }));
    QTest::keyClick(pane->Tree(), Qt::Key_Down);
    // Two presses reach Beta whether or not the focus had already made Alpha current, since Beta
    // is the last row and Down stops there.
    QTest::keyClick(pane->Tree(), Qt::Key_Down);
    ASSERT_NE(Controls::TagTreeModel::EntryAt(pane->Tree()->currentIndex()), nullptr);
    EXPECT_EQ(Controls::TagTreeModel::EntryAt(pane->Tree()->currentIndex())->Id(), u"b"_qs);
}

TEST_F(TagsPaneTest, FocusReturnsToTheLastSelectedTagAfterAReloadAndF2Renames)
{
    Tag(u"a"_qs, u"Alpha"_qs, u"M"_qs);
    Tag(u"b"_qs, u"Beta"_qs, u"N"_qs);
    Start();
    pane->SelectEntry(pane->EntryOf(u"b"_qs));
    ASSERT_TRUE(WaitUntil([&] { return pane->Tree()->hasFocus(); }));
    // Focus elsewhere, then a change from another device.
    pane->NewButton()->setFocus();
    writer->Post([](LocalStore& store) {
        // The value is JSON, which is why the title has quotes of its own inside the string.
        store.AppendLocal(store.Clock()->Stamp(u"tag"_qs, u"a"_qs, u"title"_qs, u"\"Alpha 2\""_qs));
    });
    Settle();
    ASSERT_TRUE(WaitUntil([&] { return pane->Tree()->hasFocus(); }));
    ASSERT_NE(Controls::TagTreeModel::EntryAt(pane->Tree()->currentIndex()), nullptr);
    // The reload was caused by a change to Alpha, yet the current tag must still be Beta.
    EXPECT_EQ(Controls::TagTreeModel::EntryAt(pane->Tree()->currentIndex())->Id(), u"b"_qs);
    EXPECT_EQ(RowOf(u"a"_qs)->TitleText()->text(), u"Alpha 2"_qs);

    QTest::keyClick(pane->Tree(), Qt::Key_F2);
    EXPECT_TRUE(pane->EntryOf(u"b"_qs)->IsEditing());
    TagEntryRow* row = RowOf(u"b"_qs);
    ASSERT_TRUE(WaitUntil([&] { return row->TitleBox()->hasFocus(); }));
    QTest::keyClick(row->TitleBox(), Qt::Key_F2); // inside the title box: no restart
    EXPECT_TRUE(pane->EntryOf(u"b"_qs)->IsEditing());
    // With the old title selected, the typed text replaces it and is not added to it.
    row->TitleBox()->selectAll();
    QTest::keyClicks(row->TitleBox(), u"Bravo"_qs);
    QTest::keyClick(row->TitleBox(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(Stored(u"b"_qs)->Title, std::optional<QString>(u"Bravo"_qs));
}

TEST_F(TagsPaneTest, AFaultBetweenTheAppendsOfADeleteLeavesTheStoreUnchanged)
{
    Tag(u"p"_qs, u"Parent"_qs, u"M"_qs);
    Tag(u"c"_qs, u"Child"_qs, u"N"_qs, u"p"_qs);
    Carry(u"a"_qs, {u"p"_qs});
    // The last append of the delete (the tag's own "deleted") fails inside the projection.
    sqlite3* db = nullptr;
    // A second connection to the same database file. Triggers belong to the schema, so they also
    // fire for writes made through the store's own connection. There is one for insert and one for
    // update, so either way of writing the row fails.
    ASSERT_EQ(sqlite3_open(q.folder.File(u"queries.db"_qs).toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER fault_insert BEFORE INSERT ON tags WHEN NEW.deleted = 1 "
                           "BEGIN SELECT RAISE(ABORT, 'injected'); END;"
                           "CREATE TRIGGER fault_update BEFORE UPDATE ON tags WHEN NEW.deleted = 1 "
                           "BEGIN SELECT RAISE(ABORT, 'injected'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // No pane is started here, so the writer is made by hand; the teardown still disposes it.
    writer = std::make_shared<StoreWriter>(q.store);
    auto clock = q.store->Clock();
    const int tagCount = static_cast<int>(q.store->Tags().size());
    QFuture<void> done = writer->Run<void>(std::function<void(LocalStore&)>(
        [clock](LocalStore& store) { TagsPaneStore::Delete(store, *clock, u"p"_qs); }));
    bool failed = false;
    try {
        // Waiting rethrows what the task threw, and that is how the failure reaches this thread.
        done.waitForFinished();
    } catch (...) {
        failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(static_cast<int>(q.store->Tags().size()), tagCount);
    // The child's parent and the to-do's link are as before, so whatever the delete had already
    // appended was undone together with the step that failed.
    EXPECT_EQ(Stored(u"c"_qs)->ParentId, std::optional<QString>(u"p"_qs));
    ASSERT_EQ(q.store->EntityTags().size(), 1);
    EXPECT_EQ(q.store->EntityTags()[0].TagId, u"p"_qs);
}

} // namespace

TEST_F(TagsPaneTest, TheSelectedTagIsMarkedAcrossItsWholeRowInBothThemes)
{
    Tag(u"p"_qs, u"Places"_qs, u"M"_qs);
    Tag(u"h"_qs, u"Home"_qs, u"M"_qs, u"p"_qs);
    Tag(u"w"_qs, u"Work"_qs, u"T"_qs);
    Start();
    QTreeView* tree = pane->Tree();
    // Home is a child, and only an expanded parent gives it a visible cell to measure.
    tree->expandAll();
    for (const ElementTheme theme : {ElementTheme::Light, ElementTheme::Dark}) {
        SCOPED_TRACE(ThemeService::Name(theme).toStdString());
        pane->setPalette(ThemeService::PaletteOf(theme));
        // One root and one child, because the child has a wider indent that must be filled as
        // well.
        for (const QString& selected : {u"w"_qs, u"h"_qs}) {
            SCOPED_TRACE(selected.toStdString());
            tree->selectionModel()->setCurrentIndex(pane->Model()->IndexOf(pane->EntryOf(selected)),
                                                    QItemSelectionModel::ClearAndSelect);
            // Lets the new palette and selection take effect before the picture is taken.
            QCoreApplication::processEvents();
            const QImage shot = tree->viewport()->grab().toImage();
            const QColor fill = Controls::RowSelectionDelegate::Fill(tree->palette());
            const QColor base = tree->palette().color(QPalette::Base);
            for (const QString& id : {u"p"_qs, u"h"_qs, u"w"_qs}) {
                SCOPED_TRACE(id.toStdString());
                TagEntryRow* row = RowOf(id);
                ASSERT_NE(row, nullptr);
                const QRect cell = tree->visualRect(pane->Model()->IndexOf(pane->EntryOf(id)));
                const int middle = cell.center().y();
                // The indent left of the row, the blank beside the title's text, and the row's right end
                // before the shortcut box: the fill, or the base, everywhere alike.
                const QLabel* title = row->TitleText();
                // The label's position is relative to its row, so it is mapped to the viewport,
                // the coordinates of the picture. Six pixels beyond the text keep the sample clear
                // of the last letter.
                const int textEnd = row->mapTo(tree->viewport(), title->geometry().topLeft()).x() +
                                    title->fontMetrics().horizontalAdvance(title->text()) + 6;
                const int shortcutStart = row->mapTo(tree->viewport(), row->ShortcutBox()->geometry().topLeft()).x();
                // The first strip runs from x 2 to just before the cell: with a cell at 20 it is
                // 16 wide and ends at 17. The lower limit of 1 keeps the rectangle valid when a
                // root has hardly any indent.
                const QRect places[] = {QRect(2, middle - 3, std::max(1, cell.left() - 4), 6),
                                        QRect(textEnd, middle - 3, 20, 6),
                                        QRect(shortcutStart - 10, middle - 3, 6, 6)};
                const QColor expected = id == selected ? fill : base;
                for (const QRect& place : places) {
                    const QColor painted = Quillmere::Testing::CommonestIn(shot, place);
                    // The differences of the three channels are added up: 2 in each makes 6 and
                    // passes, 3, 3 and 1 makes 7 and fails.
                    EXPECT_LE(std::abs(painted.red() - expected.red()) + std::abs(painted.green() - expected.green()) +
                                  std::abs(painted.blue() - expected.blue()),
                              6)
                        << "at " << place.x() << "," << place.y() << ": " << painted.name().toStdString()
                        << " where " << expected.name().toStdString() << " was expected";
                }
            }
        }
    }
}

// A name longer than its row ends in "…" before the shortcut box; its tooltip and what a reader hears
// are the whole name. A short name shows whole with no tooltip, and so does the long one once the pane
// is wide enough.
TEST_F(TagsPaneTest, ALongNameEndsInAnEllipsisAndKeepsItsWholeNameForTooltipAndReader)
{
    const QString longName = u"health appointments and prescriptions for the whole family"_qs;
    Tag(u"l"_qs, longName, u"M"_qs);
    Tag(u"s"_qs, u"Home"_qs, u"T"_qs);
    Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane));
    QCoreApplication::processEvents();
    QTreeView* tree = pane->Tree();
    TagEntryRow* row = RowOf(u"l"_qs);
    ASSERT_NE(row, nullptr);
    Controls::ElidedLabel* title = row->TitleText();
    // Guards the test itself: were the font so narrow that the name fitted, the checks below would
    // prove nothing.
    ASSERT_GT(title->fontMetrics().horizontalAdvance(longName), tree->viewport()->width()) << "the case needs a cut";

    // The title ends before the shortcut box, which stays whole inside the tree.
    const QRect box(row->ShortcutBox()->mapTo(tree->viewport(), QPoint(0, 0)), row->ShortcutBox()->size());
    EXPECT_LT(title->geometry().right(), row->ShortcutBox()->geometry().left());
    // QRect::right is the last pixel inside, so a box that touches the edge ends at width minus 1.
    EXPECT_LE(box.right(), tree->viewport()->width() - 1);
    const QString shown = title->ShownText();
    ASSERT_TRUE(shown.endsWith(u'\u2026')) << shown.toStdString();
    // Without the ellipsis the rest must be the beginning of the name, so the text is cut only at
    // its end.
    EXPECT_TRUE(longName.startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_LE(title->fontMetrics().horizontalAdvance(shown), title->contentsRect().width());
    // Only the shown text is shortened; the label's own text stays whole, as do the tooltip and
    // the row's accessible name.
    EXPECT_EQ(title->text(), longName);
    EXPECT_EQ(title->toolTip(), longName);
    EXPECT_EQ(Controls::Automation::Name(row), longName);

    TagEntryRow* shortRow = RowOf(u"s"_qs);
    ASSERT_NE(shortRow, nullptr);
    EXPECT_EQ(shortRow->TitleText()->ShownText(), u"Home"_qs);
    EXPECT_TRUE(shortRow->TitleText()->toolTip().isEmpty());

    // The extra 300 pixels leave room for the indent, the shortcut box and the margins beside the
    // full name.
    pane->resize(title->fontMetrics().horizontalAdvance(longName) + 300, 480);
    EXPECT_TRUE(WaitUntil([&] { return title->ShownText() == longName; }));
    // The tooltip goes once nothing is cut, so it has to follow each change of width and not just
    // the first layout.
    EXPECT_TRUE(title->toolTip().isEmpty());
}
