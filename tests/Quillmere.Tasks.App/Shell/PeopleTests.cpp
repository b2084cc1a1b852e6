/*
 * Checks how people are created, deleted, titled and shown in the sidebar, against the app's
 * shared store. Create and Delete leave their writing to AppData::Writer(), so a test that calls
 * them flushes the writer through Pumped before it reads the result back.
 */
#include "Quillmere.Tasks.App/Shell/People.h"

#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ContactQueries.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include "tests/Quillmere.Tasks.App/Shell/ShellTestSupport.h"

#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace Quillmere::Tasks::App;
using Quillmere::Tasks::Sync::Client::LocalStore;
using Quillmere::Tasks::Sync::Client::Commands::ContactQueries;
using Quillmere::Testing::Pumped;
using Quillmere::Testing::ShellFixture;

namespace {

using PeopleTest = ShellFixture;

} // namespace

TEST_F(PeopleTest, CreateAnswersTheKeyBeforeThePersonExists)
{
    // Hold the writer until the key is in hand.
    std::promise<void> release;
    // A shared_future can be copied into the posted lambda; a plain future is move-only.
    std::shared_future<void> held = release.get_future().share();
    AppData::Writer()->Post([held](LocalStore&) { held.wait(); });

    // Create has to return while the writer is still blocked. If it waited for its own write it
    // would hang here, because the release comes further down.
    const QString key = People::Create(AppData::Clock());
    static const QRegularExpression form(u"^person:[0-9a-f]{32}$"_qs);
    EXPECT_TRUE(form.match(key).hasMatch()) << key.toStdString();
    // "person:" is seven characters, so this leaves the bare 32-digit id that the store looks up.
    const QString id = key.mid(7);
    EXPECT_EQ(ContactQueries::Contact(AppData::Store().get(), id), std::nullopt);

    // This has to come before Flush, which would otherwise wait behind the blocked job for good.
    release.set_value();
    Pumped(nullptr, AppData::Writer()->Flush());
    EXPECT_EQ(People::Title(AppData::Store().get(), id), u"New Person"_qs);
}

TEST_F(PeopleTest, DeleteClearsTheirToDosAndTheContactInOneLocalAction)
{
    Person(u"c1"_qs, u"Ada"_qs);
    for (const QString& id : {u"t1"_qs, u"t2"_qs, u"t3"_qs}) {
        Todo(id, u"Call "_qs + id);
        Set(u"todo"_qs, id, u"contact_id"_qs, Text(u"c1"_qs));
    }
    const auto store = AppData::Store();
    ASSERT_EQ(ContactQueries::ContactTodoIds(store.get(), u"c1"_qs).size(), 3);

    // The dialog gets no parent, so the unique_ptr is its owner. It is built but not shown.
    std::unique_ptr<QMessageBox> dialog(People::DeleteDialog(nullptr, store.get(), u"c1"_qs));
    EXPECT_EQ(dialog->informativeText(), u"3 to-dos name this person; they stay, without the person."_qs);
    EXPECT_EQ(dialog->defaultButton()->text(), u"Cancel"_qs);
    EXPECT_TRUE(dialog->isHidden());

    // The set-up above writes too, so what Delete adds is counted from here.
    const int pendingBefore = store->PendingOperations(1000).size();
    std::atomic<int> written = 0;
    const auto token = AppData::Writer()->Written().Subscribe([&] { ++written; });
    People::Delete(AppData::Clock(), u"c1"_qs);
    Pumped(nullptr, AppData::Writer()->Flush());
    AppData::Writer()->Written().Unsubscribe(token);

    EXPECT_EQ(written.load(), 1);
    const auto pending = store->PendingOperations(1000);
    // Three cleared links and one deleted contact make four operations.
    ASSERT_EQ(pending.size(), pendingBefore + 4);
    QStringList order;
    for (qsizetype i = pendingBefore; i < pending.size(); ++i)
        order.append(pending[i].EntityType + u':' + pending[i].EntityId + u':' + pending[i].Field);
    // The links are cleared first and the contact is marked deleted last.
    EXPECT_EQ(order, (QStringList{u"todo:t1:contact_id"_qs, u"todo:t2:contact_id"_qs, u"todo:t3:contact_id"_qs,
                                  u"contact:c1:deleted"_qs}));
    EXPECT_EQ(People::Title(store.get(), u"c1"_qs), QString());
    EXPECT_FALSE(store->TodoById(u"t1"_qs)->ContactId.has_value());
}

TEST_F(PeopleTest, ARowCarriesTheKeyTitleAndGlyph)
{
    // The markup has to come through as plain characters, in the title and the accessible name
    // alike.
    std::unique_ptr<SidebarItem> item(People::Item({u"person:c7"_qs, std::nullopt, u"<b>Ada</b>"_qs, std::nullopt}));
    EXPECT_EQ(item->Key(), u"person:c7"_qs);
    // The colon of the key becomes an underscore in the object name.
    EXPECT_EQ(item->objectName(), u"Nav_person_c7"_qs);
    EXPECT_EQ(item->Title(), u"<b>Ada</b>"_qs);
    EXPECT_EQ(item->accessibleName(), u"<b>Ada</b>"_qs);
    EXPECT_EQ(item->Icon().Glyph, QString(QChar(0xE77B)));
    EXPECT_TRUE(Controls::Glyphs::Has(item->Icon().Glyph)); // drawn, not a missing character
    EXPECT_FALSE(item->HasChildren());
    EXPECT_EQ(People::Title(AppData::Store().get(), QString()), QString());
}
