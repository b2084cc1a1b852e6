/*
 * Provides the fixture for tests that press keys in an Inbox list and then look at its rows, its
 * selection and its undo steps. Start builds the writer, the window and the view over the
 * fixture's store and binds the Inbox to it. FocusRows then selects rows and focuses one, Press
 * sends a key there, and Settle waits until the store and the list have caught up. The set of held
 * modifiers is shared between Press and the process-wide KeyState override, which TearDown resets.
 */
#pragma once

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/EventLoopWait.h"
#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListViewTestSupport.h"
#include "tests/Quillmere.Tasks.App/Controls/ScriptedDialogs.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QApplication>
#include <QSet>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace Quillmere::Testing {

// A window holding one list view over a query store, registered with the key dispatcher, with the
// modifier keys answered from a set the test holds. The view sits 40 pixels in from the window's left
// edge, so the space left of its rows belongs to the window.
class ListViewWindow : public ::testing::Test {
protected:
    using TodoListView = Tasks::App::Views::TodoListView;
    using TodoItem = Tasks::App::TodoItem;

    void SetUp() override
    {
        // The lambda looks into the set on each query, so Press can change the modifiers without a
        // new override. It captures the fixture, so it must not outlast the test.
        Navigation::KeyState::Override([this](int key) { return held.contains(key); });
    }
    void TearDown() override
    {
        if (window)
            Tasks::App::Keyboard::KeyDispatcher::Instance().UnregisterWindow(window.get());
        // Deletes the view as a child of the window, before the writer it uses is disposed.
        window.reset();
        if (writer)
            writer->Dispose();
        Navigation::KeyState::ResetForTesting();
    }

    void Start()
    {
        writer = std::make_shared<Tasks::Sync::Client::StoreWriter>(q.store);
        window = std::make_unique<QWidget>();
        view = new TodoListView(q.store, writer, q.time, window.get());
        // 40 plus 440 fills the window's width of 480, so the free strip is on the left alone.
        view->setGeometry(40, 0, 440, 600);
        window->resize(480, 600);
        view->Actions().SetDialogs(dialogs);
        // Held by the fixture and not by the view, so the bound list is still there when TearDown
        // deletes the view.
        inbox = std::make_unique<Tasks::App::Views::InboxList>(q.store);
        view->Bind(inbox.get(), QStringLiteral("list:inbox"));
        ShowKeyWindow(*window, *view);
    }

    void InboxTodo(const QString& id, const QString& rank) { SeedInboxTodo(q, id, rank); }
    TodoItem* Item(const QString& id) const { return FindTodo(*view, id); }
    QList<TodoItem*> Items(const QStringList& ids) const
    {
        QList<TodoItem*> items;
        for (const QString& id : ids)
            items.append(Item(id));
        return items;
    }
    QStringList Shown() const { return ShownTodoIds(*view); }
    QStringList Selected() const { return SelectedTodoIds(*view); }
    Tasks::App::Views::RowContainer* Container(const QString& id) const
    {
        return view->ListControl()->ContainerFor(Item(id));
    }
    // Selects the rows and gives keyboard focus to the first one's container.
    void FocusRows(const QStringList& ids)
    {
        QList<QObject*> rows;
        for (const QString& id : ids)
            rows.append(Item(id));
        view->SelectOnly(rows);
        // The list of ids must not be empty, as the first one decides where focus goes.
        Tasks::App::Views::RowContainer* container = Container(ids.first());
        ASSERT_NE(container, nullptr);
        container->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(WaitUntil([container] { return QApplication::focusWidget() == container; }));
    }
    // Clicks the key at the focused widget with the modifiers held.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The modifiers travel two ways: in the Qt key event and in the held set, for code that
        // asks KeyState instead. Ctrl+Shift, for example, puts 17 and 16 into the set.
        held.clear();
        if (modifiers & Qt::ControlModifier)
            held.insert(17);
        if (modifiers & Qt::AltModifier)
            held.insert(18);
        if (modifiers & Qt::ShiftModifier)
            held.insert(16);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
        // Released before the posted events run, so work queued by the key finds no modifier held.
        held.clear();
        QCoreApplication::processEvents();
    }
    // Comparing this before and after a command shows how many undo steps it recorded.
    qsizetype Steps() const { return view->Actions().UndoHistory().UndoStack().size(); }
    void Flush() { Foundation::Async::Await(writer->Flush()); }
    // Waits for the store's writes and the view's refresh after them.
    void Settle()
    {
        Flush();
        // Handling one event can post another, so a single pass might stop before the refresh is
        // through.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    LanguageScope language;
    QueryStore q;
    // Holds the key codes KeyState is asked about, which are not Qt::Key values.
    QSet<int> held;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<Tasks::Sync::Client::StoreWriter> writer;
    std::unique_ptr<QWidget> window;
    TodoListView* view = nullptr;
    std::unique_ptr<Tasks::App::Views::InboxList> inbox;
};

} // namespace Quillmere::Testing
