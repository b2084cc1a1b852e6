// A tag picker left open while the sync brings another device's tag change: the shell with an account on
// our sync server, the other device's edit pulled in while the picker shows. The open picker shows the
// change, and the user's pick or removal then changes that one tag on the tags as stored, so what the
// other device added stays and what it removed stays removed, here, on the server and on the other device.
// That holds too when the pulled page is applied after the user picked and before the pick's write runs.
// A pull that changes what the picker lists leaves the highlighted row, the typed filter and the keyboard
// where the user had them, so Return picks the row the user chose. The list's picker for one and for two
// to-dos, and a to-do's card's.

#include "Quillmere.Tasks.App/Cards/CardSession.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Controls/FilterList.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TagPicker.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Client/SyncClient.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include "tests/Quillmere.Tasks.App/Shell/ShellSyncFixture.h"
#include "tests/Quillmere.Tasks.SyncServer/FieldReads.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace Quillmere::Tasks::App;
using Quillmere::Tasks::Sync::Client::FieldJson;
using Quillmere::Tasks::Sync::Client::LocalField;
using Quillmere::Tasks::Sync::Client::LocalStore;
using Quillmere::Tasks::Sync::Client::SyncClient;
using Quillmere::Testing::RunUntil;
using namespace std::chrono_literals;

namespace {

enum class Opened { ListOne, ListTwo, Card };
enum class Act { Pick, Remove };

// One to-do of a case: its tags before, what the other device leaves of them (the same: untouched),
// and what every device holds once the user's pick or removal has gone round.
struct Carried {
    QString id;
    QStringList before;
    QStringList elsewhere;
    QStringList after;
};

// Holds this device's store writer in the job that applies the next page of operations the sync client
// pulls. The client's write hook runs on the writer thread as each of its writer jobs starts, before the job
// touches the store, and blocks there. A pull counts a page's operations (Received, reset as each
// synchronisation starts) before it queues the job that applies them, so the first job to find the count
// above zero is that page's: the client's other jobs come after a reset (a push's acknowledgements) or
// carry an empty page. While it is held the page has been fetched and handed to the writer, none of it is
// in the store, and every job queued meanwhile runs after it. The hook gives up after two minutes, so that
// a test that waits for the writer on the UI thread fails instead of hanging.
class HeldPull {
public:
    explicit HeldPull(std::shared_ptr<SyncClient> client)
        : m_client(std::move(client)), m_state(std::make_shared<State>())
    {
        m_client->SetWriteHook([state = m_state, weak = std::weak_ptr<SyncClient>(m_client)] {
            const std::shared_ptr<SyncClient> client = weak.lock();
            std::unique_lock lock(state->mutex);
            if (state->taken || !client || client->Received() == 0)
                return;
            state->taken = true;
            state->changed.notify_all();
            state->changed.wait_for(lock, 2min, [&] { return state->released; });
        });
    }
    HeldPull(const HeldPull&) = delete;
    HeldPull& operator=(const HeldPull&) = delete;
    ~HeldPull()
    {
        Release();
        m_client->SetWriteHook({});
    }

    // The page's job has started and waits.
    bool Holding() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->taken && !m_state->released;
    }
    void Release()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool taken = false;
        bool released = false;
    };
    std::shared_ptr<SyncClient> m_client;
    std::shared_ptr<State> m_state;
};

class ShellTagPickerSyncTest : public Quillmere::Testing::ShellSyncFixture {
protected:
    Views::TodoListView* List() const { return page->TodoList(); }
    static QStringList Parsed(const QString& json)
    {
        return Quillmere::Tasks::Sync::Client::TagTree::ParseIds(QStringView(json));
    }
    static QStringList StoredHere(const QString& todo)
    {
        return Parsed(AppData::Store()->FieldValue(u"todo"_qs, todo, u"tags"_qs));
    }
    static QString Joined(const QStringList& list) { return list.join(u", "_qs); }
    static QStringList TagTitles()
    {
        QStringList titles;
        for (const auto& tag : AppData::Store()->Tags())
            titles.append(tag.Title.value_or(QString()));
        return titles;
    }
    static LocalField TagsField(const QString& todo, const QStringList& tags)
    {
        return {u"todo"_qs, todo, u"tags"_qs, FieldJson::Of(tags)};
    }

    // The shell over the tags and the to-dos (in the Inbox, with their tags before), signed in to an
    // account on the sync server; the other device holds all of it and a tag of its own, "pulled", that
    // this device has pulled. The Inbox shows.
    void StartSynced(const QList<LocalField>& tags, const QList<Carried>& todos)
    {
        Write(tags);
        for (const Carried& todo : todos) {
            InboxTodo(todo.id, todo.id);
            Set(u"todo"_qs, todo.id, u"tags"_qs, FieldJson::Of(todo.before));
        }
        Start();
        ASSERT_NO_FATAL_FAILURE(CreateAccount());
        Quillmere::Testing::SyncDevice& device = OtherDevice();
        const QString last = todos.last().id;
        ASSERT_TRUE(RunUntil(
            nullptr, [&] { return device.Field(last, u"title"_qs) == Text(last); }, 30s));
        device.Edit({{u"tag"_qs, u"pulled"_qs, u"title"_qs, Text(u"Pulled"_qs)},
                     {u"tag"_qs, u"pulled"_qs, u"rank"_qs, Text(u"aP"_qs)}});
        device.client->RequestSync();
        ASSERT_TRUE(RunUntil(
            nullptr,
            [&] { return AppData::Store()->FieldValue(u"tag"_qs, u"pulled"_qs, u"title"_qs) == Text(u"Pulled"_qs); },
            30s));
        Press(Qt::Key_1, Qt::ControlModifier);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return page->CurrentKey() == u"list:inbox"_qs; }));
    }

    // The other device's edit of the to-do's tags; waits until this device has pulled it.
    void TagsElsewhere(const QString& todo, const QStringList& tags)
    {
        Quillmere::Testing::SyncDevice& device = OtherDevice();
        device.Edit({TagsField(todo, tags)});
        device.client->RequestSync();
        ASSERT_TRUE(RunUntil(
            nullptr, [&] { return StoredHere(todo) == tags; }, 30s))
            << "this device holds " << Joined(StoredHere(todo)).toStdString();
    }

    // Nothing on its way: this device has pushed all it wrote and pulled all the server holds, and the
    // other device has pushed all it wrote.
    bool Quiet()
    {
        Settle();
        return RunUntil(
            nullptr,
            [&] {
                const std::int64_t served = serverStore->Cursor(serverStore->AccountIds().value(0)).MaxSeq;
                return AppData::Store()->PendingCount() == 0 && AppData::Store()->PullCursor() == served &&
                       OtherDevice().Pending() == 0;
            },
            30s);
    }

    // This device holds the tags on the to-do, and the server and the other device hold what it holds.
    void HeldEverywhere(const QString& todo, const QStringList& tags)
    {
        SCOPED_TRACE(todo.toStdString());
        EXPECT_TRUE(RunUntil(
            nullptr, [&] { return StoredHere(todo) == tags; }, 10s))
            << "this device holds " << Joined(StoredHere(todo)).toStdString() << ", not " << Joined(tags).toStdString();
        const QStringList here = StoredHere(todo);
        EXPECT_TRUE(RunUntil(
            nullptr, [&] { return Parsed(Quillmere::Testing::ServerValue(*serverStore, todo, u"tags"_qs)) == here; },
            30s))
            << "the server holds " << Quillmere::Testing::ServerValue(*serverStore, todo, u"tags"_qs).toStdString();
        Quillmere::Testing::SyncDevice& device = OtherDevice();
        device.client->RequestSync();
        EXPECT_TRUE(RunUntil(
            nullptr, [&] { return Parsed(device.Field(todo, u"tags"_qs)) == here; }, 30s))
            << "the other device holds " << device.Field(todo, u"tags"_qs).toStdString();
    }

    // Opens the tag picker the case's way over its to-dos; answers it with the keyboard in its box.
    void OpenPicker(Opened way, const QList<Carried>& todos, Controls::TagPicker*& picker)
    {
        QList<QObject*> rows;
        for (const Carried& todo : todos) {
            TodoItem* item = nullptr;
            ASSERT_TRUE(RunUntil(nullptr, [&] { return (item = ShownTodo(todo.id)) != nullptr; }))
                << todo.id.toStdString() << " is not in the list";
            rows.append(item);
        }
        List()->SelectOnly(rows);
        ASSERT_TRUE(List()->FocusHome(u"test"_qs));
        if (way == Opened::Card) {
            Press(Qt::Key_Return);
            ASSERT_TRUE(RunUntil(nullptr, [&] {
                return List()->CardSession().State().Phase == Views::CardPhase::Open && OpenCard() &&
                       QApplication::focusWidget() == OpenCard()->TitleBox();
            })) << "no card opened";
        }
        Press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        Controls::PopupHost* popup = OpenedPopup();
        ASSERT_NE(popup, nullptr) << "no picker opened";
        picker = qobject_cast<Controls::TagPicker*>(popup->Content());
        ASSERT_NE(picker, nullptr);
        if (way == Opened::Card) {
            EXPECT_TRUE(OpenCard() && OpenCard()->PopupOpen()) << "the picker is not the card's own";
        }
        EXPECT_EQ(picker->Carriers().has_value(), way == Opened::ListTwo);
        ASSERT_EQ(QApplication::focusWidget(), picker->Filter()->FilterBox());
    }

    // What the open picker shows of the to-dos' tags.
    static bool Shows(const Controls::TagPicker* picker, const QList<Carried>& todos, QStringList Carried::*tags)
    {
        if (!picker->Carriers())
            return picker->TagIds() == todos[0].*tags &&
                   std::all_of((todos[0].*tags).begin(), (todos[0].*tags).end(), [&](const QString& id) {
                       return picker->findChild<QWidget*>(u"AssignedTag_"_qs + id) != nullptr;
                   });
        for (const auto& [id, held] : *picker->Carriers())
            for (const Carried& todo : todos)
                if (todo.id == id && held != todo.*tags)
                    return false;
        return true;
    }

    // The automation ids of the rows the picker's list offers, in order, and of the highlighted one.
    static QStringList RowIds(const Controls::TagPicker* picker)
    {
        QStringList ids;
        const QListWidget* list = picker->Filter()->ChoiceList();
        for (int i = 0; i < list->count(); ++i)
            ids.append(list->item(i)->data(Controls::FilterList::AutomationIdRole).toString());
        return ids;
    }
    static QString Highlighted(const Controls::TagPicker* picker)
    {
        const QListWidgetItem* item = picker->Filter()->ChoiceList()->item(picker->Filter()->SelectedIndex());
        return item ? item->data(Controls::FilterList::AutomationIdRole).toString() : QString();
    }
    static QString RowTitle(const Controls::TagPicker* picker, const QString& automationId)
    {
        const QListWidgetItem* item = picker->Filter()->ItemById(automationId);
        return item ? item->text() : QString();
    }

    // The user's pick (the tag's title typed, then Return) or removal (the tag's cross, or with several
    // to-dos its box) in the open picker.
    void Change(Controls::TagPicker* picker, Act act, const QString& tag)
    {
        if (act == Act::Pick) {
            ASSERT_NO_FATAL_FAILURE(Type(tag));
            Press(Qt::Key_Return);
            return;
        }
        if (picker->Carriers()) {
            auto* box = picker->findChild<QCheckBox*>(u"TagState_"_qs + tag);
            ASSERT_NE(box, nullptr);
            ASSERT_EQ(box->checkState(), Qt::Checked);
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
            return;
        }
        auto* cross = picker->findChild<QToolButton*>(Controls::TagPicker::RemoveButtonId(tag));
        ASSERT_NE(cross, nullptr);
        QTest::mouseClick(cross, Qt::LeftButton);
    }

    // Closes whatever the case left open: the picker (its filter emptied first), then the card.
    void CloseAll()
    {
        for (int i = 0; i < 4 && (QApplication::activePopupWidget() || List()->ExpandedTodo()); ++i) {
            Press(Qt::Key_Escape);
            Settle();
        }
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
        ASSERT_EQ(List()->ExpandedTodo(), nullptr);
    }
};

} // namespace

TEST_F(ShellTagPickerSyncTest, APickOrARemovalInAnOpenPickerKeepsTheTagChangeTheSyncBrought)
{
    const QString home = u"home"_qs, work = u"work"_qs, pulled = u"pulled"_qs;
    const struct {
        const char* name;
        Opened way;
        QList<Carried> todos;
        Act act;
        QString tag; // picked by its title, or removed by its id
    } cases[] = {
        {"the list's picker: a tag added elsewhere, then a pick",
         Opened::ListOne,
         {{u"x1"_qs, {home}, {home, pulled}, {home, pulled, work}}},
         Act::Pick,
         u"Work"_qs},
        {"the list's picker: a tag removed elsewhere, then a pick",
         Opened::ListOne,
         {{u"x2"_qs, {home, work}, {home}, {home, pulled}}},
         Act::Pick,
         u"Pulled"_qs},
        {"the list's picker: a removal after a tag added elsewhere",
         Opened::ListOne,
         {{u"x3"_qs, {home}, {home, pulled}, {pulled}}},
         Act::Remove,
         home},
        {"the list's picker for two to-dos: a tag added to one elsewhere, then a pick",
         Opened::ListTwo,
         {{u"x4"_qs, {home}, {home, pulled}, {home, pulled, work}}, {u"x5"_qs, {}, {}, {work}}},
         Act::Pick,
         u"Work"_qs},
        {"a card's picker: a tag added elsewhere, then a pick",
         Opened::Card,
         {{u"x6"_qs, {home}, {home, pulled}, {home, pulled, work}}},
         Act::Pick,
         u"Work"_qs},
        {"a card's picker: a tag removed elsewhere, then a pick",
         Opened::Card,
         {{u"x7"_qs, {home, work}, {work}, {work, pulled}}},
         Act::Pick,
         u"Pulled"_qs},
    };
    QList<Carried> all;
    for (const auto& c : cases)
        all.append(c.todos);
    ASSERT_NO_FATAL_FAILURE(StartSynced({{u"tag"_qs, home, u"title"_qs, Text(u"Home"_qs)},
                                         {u"tag"_qs, home, u"rank"_qs, Text(u"aM"_qs)},
                                         {u"tag"_qs, work, u"title"_qs, Text(u"Work"_qs)},
                                         {u"tag"_qs, work, u"rank"_qs, Text(u"aN"_qs)}},
                                        all));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Controls::TagPicker* picker = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenPicker(c.way, c.todos, picker));
        const QPointer<Controls::TagPicker> open(picker);

        // The pull lands while the picker is open; the picker shows it.
        for (const Carried& todo : c.todos)
            if (todo.elsewhere != todo.before) {
                ASSERT_NO_FATAL_FAILURE(TagsElsewhere(todo.id, todo.elsewhere));
            }
        ASSERT_TRUE(RunUntil(nullptr, [&] { return open && Shows(picker, c.todos, &Carried::elsewhere); }))
            << (open ? "the picker shows " + Joined(picker->TagIds()).toStdString() : "the picker closed");
        ASSERT_TRUE(open->isVisible()) << "the pull closed the picker";
        ASSERT_EQ(QApplication::focusWidget(), picker->Filter()->FilterBox());

        ASSERT_NO_FATAL_FAILURE(Change(picker, c.act, c.tag));

        // This device, the open picker, the server and the other device all end with the same tags.
        for (const Carried& todo : c.todos)
            HeldEverywhere(todo.id, todo.after);
        EXPECT_TRUE(RunUntil(nullptr, [&] { return open && Shows(picker, c.todos, &Carried::after); }))
            << (open ? "the picker shows " + Joined(picker->TagIds()).toStdString() : "the picker closed");
        ASSERT_NO_FATAL_FAILURE(CloseAll());
    }
}

TEST_F(ShellTagPickerSyncTest, APickOrARemovalWrittenAfterAPageThatCameMeanwhileKeepsThePagesChange)
{
    // The picker shows the tags as they were; the other device's change is pulled and its page is in the
    // writer's hands, held there; the user picks or removes a tag, whose write queues behind the page;
    // then the writer goes on. A picker that wrote the tags it shows would drop what the page brought.
    const QString home = u"home"_qs, work = u"work"_qs, pulled = u"pulled"_qs;
    const struct {
        const char* name;
        Opened way;
        QList<Carried> todos;
        Act act;
        QString tag; // picked by its title, or removed by its id
    } cases[] = {
        {"the list's picker: a pick",
         Opened::ListOne,
         {{u"y1"_qs, {home}, {home, pulled}, {home, pulled, work}}},
         Act::Pick,
         u"Work"_qs},
        {"the list's picker: a removal",
         Opened::ListOne,
         {{u"y2"_qs, {home}, {home, pulled}, {pulled}}},
         Act::Remove,
         home},
        {"the list's picker for two to-dos: a pick",
         Opened::ListTwo,
         {{u"y3"_qs, {home}, {home, pulled}, {home, pulled, work}}, {u"y4"_qs, {}, {}, {work}}},
         Act::Pick,
         u"Work"_qs},
        {"the list's picker for two to-dos: a removal",
         Opened::ListTwo,
         {{u"y5"_qs, {home}, {home, pulled}, {pulled}}, {u"y6"_qs, {home}, {home}, {}}},
         Act::Remove,
         home},
        {"a card's picker: a pick",
         Opened::Card,
         {{u"y7"_qs, {home}, {home, pulled}, {home, pulled, work}}},
         Act::Pick,
         u"Work"_qs},
        {"a card's picker: a removal", Opened::Card, {{u"y8"_qs, {home}, {home, pulled}, {pulled}}}, Act::Remove, home},
    };
    QList<Carried> all;
    for (const auto& c : cases)
        all.append(c.todos);
    ASSERT_NO_FATAL_FAILURE(StartSynced({{u"tag"_qs, home, u"title"_qs, Text(u"Home"_qs)},
                                         {u"tag"_qs, home, u"rank"_qs, Text(u"aM"_qs)},
                                         {u"tag"_qs, work, u"title"_qs, Text(u"Work"_qs)},
                                         {u"tag"_qs, work, u"rank"_qs, Text(u"aN"_qs)}},
                                        all));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Controls::TagPicker* picker = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenPicker(c.way, c.todos, picker));
        const QPointer<Controls::TagPicker> open(picker);
        ASSERT_TRUE(Shows(picker, c.todos, &Carried::before));
        // Nothing else on its way, so the next page this device pulls is the other device's change.
        ASSERT_TRUE(Quiet()) << "the devices did not settle";
        const std::shared_ptr<SyncClient> client = host->Client();
        ASSERT_NE(client, nullptr);

        QStringList ids;
        QList<LocalField> change;
        for (const Carried& todo : c.todos) {
            ids.append(todo.id);
            if (todo.elsewhere != todo.before)
                change.append(TagsField(todo.id, todo.elsewhere));
        }
        {
            HeldPull hold(client);
            Quillmere::Testing::SyncDevice& device = OtherDevice();
            device.Edit(change);
            device.client->RequestSync();
            ASSERT_TRUE(RunUntil(
                nullptr, [&] { return hold.Holding(); }, 30s))
                << "this device pulled nothing";

            // The page is in the writer's hands and none of it in the store: the picker still shows the
            // tags as they were when the user changes one.
            for (const Carried& todo : c.todos)
                ASSERT_EQ(StoredHere(todo.id), todo.before) << todo.id.toStdString();
            ASSERT_TRUE(open && open->isVisible() && Shows(picker, c.todos, &Carried::before))
                << (open ? "the picker shows " + Joined(picker->TagIds()).toStdString() : "the picker closed");
            ASSERT_EQ(QApplication::focusWidget(), picker->Filter()->FilterBox());
            // Reads the tags between the page's job and the user's write, both queued on the writer.
            const QFuture<QList<QStringList>> between =
                AppData::Writer()->Run<QList<QStringList>>([ids](LocalStore& store) {
                    QList<QStringList> tags;
                    for (const QString& id : ids)
                        tags.append(Parsed(store.FieldValue(u"todo"_qs, id, u"tags"_qs)));
                    return tags;
                });
            ASSERT_NO_FATAL_FAILURE(Change(picker, c.act, c.tag));
            for (const Carried& todo : c.todos)
                EXPECT_EQ(StoredHere(todo.id), todo.before) << todo.id.toStdString() << ": written past the held page";

            hold.Release();
            const QList<QStringList> seen = Quillmere::Testing::Pumped(nullptr, between);
            ASSERT_EQ(seen.size(), c.todos.size());
            for (qsizetype i = 0; i < seen.size(); ++i)
                EXPECT_EQ(seen[i], c.todos[i].elsewhere)
                    << c.todos[i].id.toStdString() << ": the held job was not the other device's page";
        }

        // This device, the open picker, the server and the other device all end with both changes.
        for (const Carried& todo : c.todos)
            HeldEverywhere(todo.id, todo.after);
        EXPECT_TRUE(RunUntil(nullptr, [&] { return open && Shows(picker, c.todos, &Carried::after); }))
            << (open ? "the picker shows " + Joined(picker->TagIds()).toStdString() : "the picker closed");
        ASSERT_NO_FATAL_FAILURE(CloseAll());
    }
}

TEST_F(ShellTagPickerSyncTest, APullThatChangesTheListedTagsKeepsTheHighlightedRowTheFilterAndTheKeyboard)
{
    // Each case has tags of its own, "Home <n>" and "Work <n>", and types its number: the list offers
    // those two and the create row, none of another case's. The row the user moves to stays highlighted
    // while the other device, in one edit, adds "pulled" to the first to-do and renames "Home <n>".
    enum class Row { Tag, New };
    const QString pulled = u"pulled"_qs;
    const struct {
        const char* name;
        Opened way;
        QList<Carried> todos; // their tags after are the tags elsewhere and the one picked
        Row row;
    } cases[] = {
        {"the list's picker: a tag's row", Opened::ListOne, {{u"z1"_qs, {}, {pulled}, {}}}, Row::Tag},
        {"the list's picker: the new-tag row", Opened::ListOne, {{u"z2"_qs, {}, {pulled}, {}}}, Row::New},
        {"the list's picker for two to-dos: a tag's row",
         Opened::ListTwo,
         {{u"z3"_qs, {}, {pulled}, {}}, {u"z4"_qs, {}, {}, {}}},
         Row::Tag},
        {"the list's picker for two to-dos: the new-tag row",
         Opened::ListTwo,
         {{u"z5"_qs, {}, {pulled}, {}}, {u"z6"_qs, {}, {}, {}}},
         Row::New},
        {"a card's picker: a tag's row", Opened::Card, {{u"z7"_qs, {}, {pulled}, {}}}, Row::Tag},
        {"a card's picker: the new-tag row", Opened::Card, {{u"z8"_qs, {}, {pulled}, {}}}, Row::New},
    };
    QList<LocalField> tags;
    QList<Carried> all;
    for (qsizetype n = 1; n <= qsizetype(std::size(cases)); ++n) {
        const QString number = QString::number(n);
        tags += QList<LocalField>{{u"tag"_qs, u"home"_qs + number, u"title"_qs, Text(u"Home "_qs + number)},
                                  {u"tag"_qs, u"home"_qs + number, u"rank"_qs, Text(u"aM"_qs + number)},
                                  {u"tag"_qs, u"work"_qs + number, u"title"_qs, Text(u"Work "_qs + number)},
                                  {u"tag"_qs, u"work"_qs + number, u"rank"_qs, Text(u"aN"_qs + number)}};
        all.append(cases[n - 1].todos);
    }
    ASSERT_NO_FATAL_FAILURE(StartSynced(tags, all));

    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString number = QString::number(++n);
        const QString home = u"home"_qs + number, work = u"work"_qs + number;
        const QString renamed = u"Homestead "_qs + number;
        Controls::TagPicker* picker = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenPicker(c.way, c.todos, picker));
        const QPointer<Controls::TagPicker> open(picker);

        ASSERT_NO_FATAL_FAILURE(Type(number));
        const QString target = c.row == Row::Tag ? u"TagChoice_"_qs + work : u"TagChoice_new"_qs;
        ASSERT_EQ(RowIds(picker), (QStringList{u"TagChoice_"_qs + home, u"TagChoice_"_qs + work, u"TagChoice_new"_qs}));
        for (int i = 0; i < 3 && Highlighted(picker) != target; ++i)
            Press(Qt::Key_Down);
        ASSERT_EQ(Highlighted(picker), target);

        // The other device's one edit: "pulled" on the first to-do, "Home <n>" renamed, still listed.
        QList<LocalField> change{{u"tag"_qs, home, u"title"_qs, Text(renamed)}};
        for (const Carried& todo : c.todos)
            if (todo.elsewhere != todo.before)
                change.append(TagsField(todo.id, todo.elsewhere));
        Quillmere::Testing::SyncDevice& device = OtherDevice();
        device.Edit(change);
        device.client->RequestSync();
        ASSERT_TRUE(RunUntil(
            nullptr,
            [&] {
                return std::all_of(c.todos.begin(), c.todos.end(),
                                   [](const Carried& todo) { return StoredHere(todo.id) == todo.elsewhere; }) &&
                       AppData::Store()->FieldValue(u"tag"_qs, home, u"title"_qs) == Text(renamed) && open &&
                       Shows(picker, c.todos, &Carried::elsewhere) &&
                       RowTitle(picker, u"TagChoice_"_qs + home) == renamed;
            },
            30s))
            << (open ? "the picker shows " + Joined(picker->TagIds()).toStdString() + " and lists " +
                           Joined(RowIds(picker)).toStdString() + ", the renamed tag as " +
                           RowTitle(picker, u"TagChoice_"_qs + home).toStdString()
                     : "the picker closed");
        ASSERT_TRUE(open->isVisible()) << "the pull closed the picker";

        EXPECT_EQ(Highlighted(picker), target) << "the highlight went to row " << picker->Filter()->SelectedIndex();
        EXPECT_EQ(picker->Filter()->FilterBox()->text(), number);
        EXPECT_EQ(QApplication::focusWidget(), picker->Filter()->FilterBox());

        // Return picks the highlighted row: Work <n>, or a new tag titled as typed.
        Press(Qt::Key_Return);
        QString picked = work;
        if (c.row == Row::New) {
            const auto created = [&] {
                for (const auto& tag : AppData::Store()->Tags())
                    if (tag.Title == number)
                        return tag.Id;
                return QString();
            };
            EXPECT_TRUE(RunUntil(
                nullptr, [&] { return !created().isEmpty(); }, 10s))
                << "no tag titled \"" << number.toStdString()
                << "\" was made; the tags: " << Joined(TagTitles()).toStdString();
            picked = created();
        }
        for (const Carried& todo : c.todos) {
            HeldEverywhere(todo.id, todo.elsewhere + QStringList{picked});
            EXPECT_FALSE(StoredHere(todo.id).contains(home)) << todo.id.toStdString() << ": the renamed tag was picked";
        }
        ASSERT_NO_FATAL_FAILURE(CloseAll());
    }
}
