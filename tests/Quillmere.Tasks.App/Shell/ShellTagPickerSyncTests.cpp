// A tag picker left open while the sync brings another device's tag change: the shell with an account on
// our sync server, the other device's edit pulled in while the picker shows. The open picker shows the
// change, and the user's pick or removal then changes that one tag on the tags as stored, so what the
// other device added stays and what it removed stays removed, here, on the server and on the other device.
// The list's picker for one and for two to-dos, and a to-do's card's.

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
#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include "tests/Quillmere.Tasks.App/Shell/ShellSyncFixture.h"
#include "tests/Quillmere.Tasks.SyncServer/FieldReads.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Quillmere::Tasks::App;
using Quillmere::Tasks::Sync::Client::FieldJson;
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

    // The other device's edit of the to-do's tags; waits until this device has pulled it.
    void TagsElsewhere(const QString& todo, const QStringList& tags)
    {
        Quillmere::Testing::SyncDevice& device = OtherDevice();
        device.Edit({{u"todo"_qs, todo, u"tags"_qs, FieldJson::Of(tags)}});
        device.client->RequestSync();
        ASSERT_TRUE(RunUntil(
            nullptr, [&] { return StoredHere(todo) == tags; }, 30s))
            << "this device holds " << Joined(StoredHere(todo)).toStdString();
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
        if (way == Opened::Card)
            EXPECT_TRUE(OpenCard() && OpenCard()->PopupOpen()) << "the picker is not the card's own";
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

    // Closes whatever the case left open: the picker, then the card.
    void CloseAll()
    {
        for (int i = 0; i < 3 && (QApplication::activePopupWidget() || List()->ExpandedTodo()); ++i) {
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
    Write({{u"tag"_qs, home, u"title"_qs, Text(u"Home"_qs)},
           {u"tag"_qs, home, u"rank"_qs, Text(u"M"_qs)},
           {u"tag"_qs, work, u"title"_qs, Text(u"Work"_qs)},
           {u"tag"_qs, work, u"rank"_qs, Text(u"N"_qs)}});
    for (const auto& c : cases)
        for (const Carried& todo : c.todos) {
            InboxTodo(todo.id, todo.id);
            Set(u"todo"_qs, todo.id, u"tags"_qs, FieldJson::Of(todo.before));
        }
    Start();
    CreateAccount();
    // The other device holds everything this one has, and a tag of its own.
    Quillmere::Testing::SyncDevice& device = OtherDevice();
    const QString last = cases[std::size(cases) - 1].todos.last().id;
    ASSERT_TRUE(RunUntil(
        nullptr, [&] { return device.Field(last, u"title"_qs) == Text(last); }, 30s));
    device.Edit({{u"tag"_qs, pulled, u"title"_qs, Text(u"Pulled"_qs)}, {u"tag"_qs, pulled, u"rank"_qs, Text(u"P"_qs)}});
    device.client->RequestSync();
    ASSERT_TRUE(RunUntil(
        nullptr, [&] { return AppData::Store()->FieldValue(u"tag"_qs, pulled, u"title"_qs) == Text(u"Pulled"_qs); },
        30s));
    Press(Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return page->CurrentKey() == u"list:inbox"_qs; }));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Controls::TagPicker* picker = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenPicker(c.way, c.todos, picker));
        const QPointer<Controls::TagPicker> open(picker);

        // The pull lands while the picker is open; the picker shows it.
        for (const Carried& todo : c.todos)
            if (todo.elsewhere != todo.before)
                ASSERT_NO_FATAL_FAILURE(TagsElsewhere(todo.id, todo.elsewhere));
        ASSERT_TRUE(RunUntil(nullptr, [&] { return open && Shows(picker, c.todos, &Carried::elsewhere); }))
            << (open ? "the picker shows " + Joined(picker->TagIds()).toStdString() : "the picker closed");
        ASSERT_TRUE(open->isVisible()) << "the pull closed the picker";
        ASSERT_EQ(QApplication::focusWidget(), picker->Filter()->FilterBox());

        if (c.act == Act::Pick) {
            Type(c.tag);
            Press(Qt::Key_Return);
        } else {
            auto* cross = picker->findChild<QToolButton*>(Controls::TagPicker::RemoveButtonId(c.tag));
            ASSERT_NE(cross, nullptr);
            QTest::mouseClick(cross, Qt::LeftButton);
        }

        // This device, the open picker, the server and the other device all end with the same tags.
        for (const Carried& todo : c.todos) {
            SCOPED_TRACE(todo.id.toStdString());
            EXPECT_TRUE(RunUntil(
                nullptr, [&] { return StoredHere(todo.id) == todo.after; }, 10s))
                << "this device holds " << Joined(StoredHere(todo.id)).toStdString();
            EXPECT_TRUE(RunUntil(
                nullptr,
                [&] {
                    return Parsed(Quillmere::Testing::ServerValue(*serverStore, todo.id, u"tags"_qs)) == todo.after;
                },
                30s))
                << "the server holds "
                << Quillmere::Testing::ServerValue(*serverStore, todo.id, u"tags"_qs).toStdString();
            device.client->RequestSync();
            EXPECT_TRUE(RunUntil(
                nullptr, [&] { return Parsed(device.Field(todo.id, u"tags"_qs)) == todo.after; }, 30s))
                << "the other device holds " << device.Field(todo.id, u"tags"_qs).toStdString();
        }
        EXPECT_TRUE(RunUntil(nullptr, [&] { return open && Shows(picker, c.todos, &Carried::after); }))
            << (open ? "the picker shows " + Joined(picker->TagIds()).toStdString() : "the picker closed");
        ASSERT_NO_FATAL_FAILURE(CloseAll());
    }
}
