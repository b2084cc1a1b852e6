#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.App/Controls/HeaderTextsRow.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Host/SourceLifetime.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Shell/ShellHeader.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxPanel.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxRows.h"
#include "Quillmere.Tasks.Sync.Client/FakeSource.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/SourceAccounts.h"
#include "Quillmere.Tasks.Sync.Client/SourceInbox.h"
#include "Quillmere.Tasks.Sync.Client/SourceSession.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Shell/ShellTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Tasks::Sync::Client;
using Quillmere::Tasks::Sources::Abstractions::SourceArea;
using Quillmere::Tasks::Sources::Abstractions::SourceConnection;
using Quillmere::Testing::RunUntil;
namespace Async = Quillmere::Foundation::Async;

namespace {

class ShellIncomingPanelTest : public Quillmere::Testing::ShellFixture {
protected:
    void TearDown() override
    {
        if (lifetime)
            Async::Await(lifetime->DisposeAsync());
        ShellFixture::TearDown();
    }

    // A connected source account whose two items have reached the store, made the running source.
    void Connect()
    {
        const QString stub = folder.File(QStringLiteral("source.json"));
        QFile file(stub);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"accountId":"acct-1","accountName":"me@example.com","areas":[{"id":"work","name":"Work"}],)"
                   R"("items":[{"areaId":"work","id":"i0","title":"Reply to Ana","status":"open","group":"Work",)"
                   R"("url":"https://tasks.example/i0"},{"areaId":"work","id":"i1","title":"Book flights",)"
                   R"("status":"open","group":"Work","url":"https://tasks.example/i1"}]})");
        file.close();
        const SourceConnection connection{u"acct-1"_qs, u"me@example.com"_qs,
                                          SourceConnection::MakeAreas({SourceArea{u"work"_qs, u"Work"_qs}})};
        Async::Await(AppData::Writer()->Run<bool>([connection](LocalStore& store) {
            SourceAccounts::SetSourceAccount(&store, SourceLifetime::StubProvider, connection);
            return true;
        }));
        lifetime = SourceLifetime::CreateForTesting(SourceLifetime::StubProvider, std::make_shared<FakeSource>(stub),
                                                    AppData::Writer(), AppData::Clock());
        ASSERT_TRUE(Async::Await(lifetime->PrepareAsync()));
        Async::Await(lifetime->StartAsync());
        ASSERT_TRUE(RunUntil(nullptr, [&] {
            return lifetime->Session()->State().LastChecked.has_value() &&
                   SourceInbox::ReadSourceInboxItems(AppData::Store().get(), SourceLifetime::StubProvider, u"acct-1"_qs)
                           .size() == 2;
        }));
        AppData::SetSources(lifetime);
    }

    std::shared_ptr<SourceLifetime> lifetime;
};

// The incoming panel of a connected source stands above the Inbox list, between the header and the list
// on screen and in the focus chain, whether the source was connected before the page was made or
// connects while it shows; other lists hide it. Without a source there is nothing to show.
TEST_F(ShellIncomingPanelTest, StandsAboveTheInboxListOnceASourceIsConnected)
{
    for (const bool connectedFirst : {true, false}) {
        SCOPED_TRACE(connectedFirst ? "connected before the page" : "connected while the page shows");
        if (connectedFirst)
            Connect();
        ShellPage page(time);
        page.resize(1000, 700);
        page.show();
        page.Select(u"list:inbox"_qs);
        if (!connectedFirst) {
            QApplication::processEvents();
            const auto* none = page.ListArea()->findChild<Views::SourceInboxPanel*>();
            EXPECT_TRUE(none == nullptr || none->isHidden());
            Connect();
        }
        Views::SourceInboxPanel* panel = nullptr;
        ASSERT_TRUE(RunUntil(nullptr, [&] {
            panel = page.ListArea()->findChild<Views::SourceInboxPanel*>();
            return panel != nullptr && panel->isVisible() && panel->PageItems().size() == 2;
        }));
        QApplication::processEvents();
        const auto top = [&](const QWidget* w) { return w->mapTo(page.ListArea(), QPoint(0, 0)).y(); };
        EXPECT_GT(top(panel), top(page.Header()));
        EXPECT_LT(top(panel), top(page.TodoList()));

        // The widgets Tab can reach, in the page's focus chain: the panel's own stand together after the
        // list's and right before the command bar's (rows made later follow at the end, as any made
        // later do).
        QList<QWidget*> order;
        for (QWidget* w = page.nextInFocusChain(); w != &page; w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus)
                order.append(w);
        const auto inPanel = [&](const QWidget* w) { return panel->isAncestorOf(w); };
        const auto first = std::find_if(order.cbegin(), order.cend(), inPanel);
        ASSERT_NE(first, order.cbegin());
        ASSERT_NE(first, order.cend());
        EXPECT_EQ(*(first - 1), static_cast<QWidget*>(page.TodoList()->LogCompletedButton()));
        const auto end = std::find_if_not(first, order.cend(), inPanel);
        ASSERT_NE(end, order.cend());
        EXPECT_EQ(*end, static_cast<QWidget*>(page.NewTodoButton()));

        page.Select(u"list:today"_qs);
        EXPECT_TRUE(RunUntil(nullptr, [&] { return panel->isHidden(); }));
        page.Select(u"list:inbox"_qs);
        EXPECT_TRUE(RunUntil(nullptr, [&] { return !panel->isHidden(); }));

        AppData::SetSources(nullptr);
        Async::Await(lifetime->DisposeAsync());
        lifetime.reset();
    }
}

} // namespace

namespace {

// Suspended for a restore, the page leaves the incoming panel as for no list: closed and hidden, and a
// later refresh of its own (a source event) does not bring it back over the unbound list.
TEST_F(ShellIncomingPanelTest, SuspendingForARestoreLeavesThePanelClosedForNoList)
{
    Connect();
    ShellPage page(time);
    page.resize(1000, 700);
    page.show();
    page.Select(u"list:inbox"_qs);
    Views::SourceInboxPanel* panel = nullptr;
    ASSERT_TRUE(RunUntil(nullptr, [&] {
        panel = page.ListArea()->findChild<Views::SourceInboxPanel*>();
        return panel != nullptr && panel->isVisible() && panel->PageItems().size() == 2;
    }));
    panel->Expander()->SetExpanded(true);
    ASSERT_TRUE(panel->Expander()->IsExpanded());

    page.SuspendForRestore();
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(panel->Expander()->IsExpanded());
    EXPECT_TRUE(panel->PageItems().isEmpty());

    panel->Refresh();
    QApplication::processEvents();
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(panel->PageItems().isEmpty());

    AppData::SetSources(nullptr);
}

// At the window's first width the header's texts show whole, in English and in German: when they do
// not fit beside the buttons they stand on a line of their own, never cut and never under a button.
TEST_F(ShellIncomingPanelTest, TheHeaderTextsShowWholeAtTheFirstWidth)
{
    Connect();
    for (const QString& name : {u"en-US"_qs, u"de-DE"_qs}) {
        SCOPED_TRACE(name.toStdString());
        Quillmere::Testing::LanguageScope scope(name);
        ShellPage page(time);
        page.resize(1000, 700);
        page.show();
        page.Select(u"list:inbox"_qs);
        Views::SourceInboxPanel* panel = nullptr;
        ASSERT_TRUE(RunUntil(nullptr, [&] {
            panel = page.ListArea()->findChild<Views::SourceInboxPanel*>();
            return panel != nullptr && panel->isVisible() && panel->CheckedText()->isVisible();
        }));
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QLabel* checked = panel->CheckedText();
        ASSERT_TRUE(checked->text().startsWith(Strings::Format(u"SourceInbox_Checked"_qs, {QString()})));
        EXPECT_GE(checked->width(), checked->fontMetrics().horizontalAdvance(checked->text()));
        EXPECT_EQ(checked->height(), checked->sizeHint().height()) << "one line";
        const QRect text(checked->mapTo(panel, QPoint()), checked->size());
        EXPECT_TRUE(panel->rect().contains(text));
        for (const QWidget* button : panel->HeaderRow()->findChildren<QAbstractButton*>()) {
            if (!button->isVisible())
                continue;
            EXPECT_FALSE(QRect(button->mapTo(panel, QPoint()), button->size()).intersects(text))
                << button->objectName().toStdString();
        }
    }
    AppData::SetSources(nullptr);
}

} // namespace
