#pragma once

// Reading one field of a to-do as the server and a device hold it, for the end-to-end tests that follow
// an edit through re-stamps.

#include "tests/Quillmere.Tasks.SyncServer/SyncDeviceSupport.h"

#include "Quillmere.Tasks.Sync.Core/HlcStamp.h"

#include <optional>
#include <tuple>

namespace Quillmere::Testing {

// A notes value as the store writes it (a JSON string).
inline QString Text(const QString& text)
{
    return QStringLiteral("\"%1\"").arg(text);
}

// Stamp order by the stamp's parts.
inline auto Parts(const QString& stamp)
{
    const auto parts = Quillmere::Tasks::Sync::Core::HlcStamp::Parse(stamp);
    return std::tuple(parts.Milliseconds, parts.Counter, parts.Device);
}

// The server's value of the to-do's field: the one with the greatest stamp.
inline QString ServerValue(Quillmere::Tasks::SyncServer::SqliteServerStore& store, const QString& todo,
                           const QString& field)
{
    std::optional<Quillmere::Tasks::Sync::Core::Operation> winner;
    for (const auto& stored : store.ReadAll(store.AccountIds().value(0)).Operations)
        if (stored.Operation.EntityId == todo && stored.Operation.Field == field &&
            (!winner || Parts(stored.Operation.Hlc) > Parts(winner->Hlc)))
            winner = stored.Operation;
    return winner ? winner->Value : QStringLiteral("<none>");
}

// The device's journal rows of the to-do's field, in journal order.
inline QList<Quillmere::Tasks::Sync::Core::Operation> Rows(SyncDevice& device, const QString& todo,
                                                           const QString& field)
{
    QList<Quillmere::Tasks::Sync::Core::Operation> rows;
    for (const auto& entry : device.store->ReadJournalPage(0, 1000))
        if (entry.Operation.EntityId == todo && entry.Operation.Field == field)
            rows.append(entry.Operation);
    return rows;
}

} // namespace Quillmere::Testing
