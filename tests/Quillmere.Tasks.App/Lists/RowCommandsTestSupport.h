/*
 * Test fixture that joins a seeded store to the parts that change it through commands. Start
 * builds the chain from writer to undo log to row commands, and the destructor takes it down in
 * reverse. Commands queue their writes, so a test calls Flush before it reads rows back with Row
 * or Value.
 */
#pragma once

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.App/Lists/RowCommands.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/History/UndoLog.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace Quillmere::Testing {

// A real store with its writer, undo log and row commands. Seed the store with the QueryStore
// writers first, then Start: from then on only the writer writes.
class RowStore : public QueryStore {
public:
    // Commands and undo log go first, while the writer is still alive. The handler captures this,
    // so it is unsubscribed before Dispose. The null check covers a test that never called Start.
    ~RowStore()
    {
        commands.reset();
        undo.reset();
        if (writer) {
            writer->Failed().Unsubscribe(m_failedToken);
            writer->Dispose();
        }
    }

    void Start(Tasks::App::RowCommands::ExpandedEditObserver observer = {})
    {
        writer = std::make_shared<Tasks::Sync::Client::StoreWriter>(store);
        // Subscribed before anything can be written, so no failure is missed. The lock lets the
        // writer report from a thread other than the one that calls Failures.
        m_failedToken = writer->Failed().Subscribe([this](const std::exception_ptr& error) {
            std::lock_guard lock(m_mutex);
            m_failures.push_back(error);
        });
        clock = std::make_shared<Tasks::Sync::Client::DeviceClock>(store->DeviceId(), time);
        undo = std::make_shared<Tasks::Sync::Client::History::UndoLog>(
            *writer, store, [c = clock] { return c; }, [] { return true; });
        commands = std::make_unique<Tasks::App::RowCommands>(undo, time, std::move(observer));
    }

    void Flush() { Foundation::Async::Await(writer->Flush()); }

    // A row model of the stored to-do, as the list would show it now.
    Tasks::App::TodoItem* Item(const QString& id)
    {
        // Each call builds a new model, even for an id asked for before, and it does not follow
        // later writes. An unknown id gives a model that holds only the id.
        auto item = std::make_unique<Tasks::App::TodoItem>(id);
        const auto row = store->TodoById(id);
        if (row)
            item->Update(*row, time->LocalToday(), m_language.Culture());
        m_items.push_back(std::move(item));
        return m_items.back().get();
    }
    QList<Tasks::App::TodoItem*> Items(const QStringList& ids)
    {
        QList<Tasks::App::TodoItem*> items;
        for (const QString& id : ids)
            items.append(Item(id));
        return items;
    }

    // value() throws if the to-do is missing, which fails the test at once.
    Tasks::Sync::Client::TodoRow Row(const QString& id) { return store->TodoById(id).value(); }
    QString Value(const QString& type, const QString& id, const QString& field)
    {
        return store->FieldValue(type, id, field);
    }
    std::size_t Failures() const
    {
        std::lock_guard lock(m_mutex);
        return m_failures.size();
    }

    std::shared_ptr<Tasks::Sync::Client::StoreWriter> writer;
    std::shared_ptr<Tasks::Sync::Client::DeviceClock> clock;
    std::shared_ptr<Tasks::Sync::Client::History::UndoLog> undo;
    std::unique_ptr<Tasks::App::RowCommands> commands;

private:
    LanguageScope m_language;
    // Owns the models behind the raw pointers from Item. They stay valid as the vector grows,
    // since only the unique_ptrs move.
    std::vector<std::unique_ptr<Tasks::App::TodoItem>> m_items;
    mutable std::mutex m_mutex;
    std::vector<std::exception_ptr> m_failures;
    Tasks::Sync::Client::StoreEvent<std::exception_ptr>::Token m_failedToken = 0;
};

} // namespace Quillmere::Testing
