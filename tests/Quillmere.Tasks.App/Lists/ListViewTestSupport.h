#pragma once

#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/EventLoopWait.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace Quillmere::Testing {

// Seeds a to-do titled "To-do <id>" in the Inbox at the rank (before a writer owns the store).
inline void SeedInboxTodo(QueryStore& q, const QString& id, const QString& rank)
{
    q.Todo(id, QStringLiteral("To-do ") + id, rank);
    q.Flag(QStringLiteral("todo"), id, QStringLiteral("inbox"));
}

// The view's to-do row with the id; null when it shows none.
inline Tasks::App::TodoItem* FindTodo(const Tasks::App::Views::TodoListView& view, const QString& id)
{
    for (QObject* row : view.Items().Rows())
        if (auto* todo = qobject_cast<Tasks::App::TodoItem*>(row); todo && todo->Id() == id)
            return todo;
    return nullptr;
}

// The ids of the to-do rows the view shows, in list order; other rows are passed over.
inline QStringList ShownTodoIds(const Tasks::App::Views::TodoListView& view)
{
    QStringList ids;
    for (const QObject* row : view.Items().Rows())
        if (const auto* todo = qobject_cast<const Tasks::App::TodoItem*>(row))
            ids.append(todo->Id());
    return ids;
}

// The ids of the view's selected to-dos.
inline QStringList SelectedTodoIds(const Tasks::App::Views::TodoListView& view)
{
    QStringList ids;
    for (const Tasks::App::TodoItem* item : view.SelectedTodos())
        ids.append(item->Id());
    return ids;
}

// Shows and activates the window holding the view, registers it with the key dispatcher (the test
// unregisters it) and lays the view's rows out.
inline void ShowKeyWindow(QWidget& window, Tasks::App::Views::TodoListView& view)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Tasks::App::Keyboard::KeyDispatcher::Instance().RegisterWindow(&window);
    view.ListControl()->LayoutNow();
    QCoreApplication::processEvents();
}

// Counts the writer's Settled events, each counted once the event loop has run what was queued
// before it. Follow it after the view is made: the view's queued refresh then runs before the count
// moves. The marks are queued onto an object of the test's own, so what is still queued when the test
// ends dies with it (the writer has stopped by then).
//
// Given the store, the marks also know of a change the writer has not yet answered: the writer raises
// Settled only once its queue is empty, which can be just after a flush has completed, so a flush alone
// does not say that the view has been told.
class SettledMarks {
public:
    SettledMarks() = default;
    SettledMarks(const SettledMarks&) = delete;
    SettledMarks& operator=(const SettledMarks&) = delete;

    void Follow(Tasks::Sync::Client::StoreWriter& writer, Tasks::Sync::Client::LocalStore* store = nullptr)
    {
        if (store)
            store->Changed().Subscribe([unanswered = m_unanswered] { unanswered->store(true); });
        writer.Settled().Subscribe([this, unanswered = m_unanswered] {
            m_posted.fetch_add(1);
            QMetaObject::invokeMethod(
                &m_marks, [this] { ++m_seen; }, Qt::QueuedConnection);
            unanswered->store(false);
        });
    }
    int Seen() const { return m_seen; }
    // Waits until a mark after `before` has been counted.
    [[nodiscard]] bool WaitPast(int before) const
    {
        return WaitUntil([&] { return m_seen > before; });
    }
    // Waits until every change of the followed store has been answered by a Settled and each mark
    // counted. Only after a flush of the writer: a change still queued is not known yet.
    [[nodiscard]] bool WaitAnswered() const
    {
        return WaitUntil([&] { return !m_unanswered->load() && m_seen == m_posted.load(); });
    }

private:
    QObject m_marks;
    int m_seen = 0;
    std::atomic<int> m_posted = 0;
    std::shared_ptr<std::atomic<bool>> m_unanswered = std::make_shared<std::atomic<bool>>(false);
};

} // namespace Quillmere::Testing
