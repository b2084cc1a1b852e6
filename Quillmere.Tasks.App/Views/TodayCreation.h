#pragma once

#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/NewTodoPlace.h"

#include <QList>
#include <QString>

namespace Quillmere::Tasks::App::Views {

// Where the Today list puts a new to-do's draft row: its index in the shown rows and its place.
struct TodayCreationContext {
    int Index = 0;
    Sync::Client::Commands::NewTodoPlace Place;

    bool operator==(const TodayCreationContext&) const = default;
};

// The rank of a new to-do in Today and the rank changes of existing rows written with it.
struct TodayCreationRanks {
    QString Rank;
    QList<Sync::Client::Commands::FieldChange> Moves;

    bool operator==(const TodayCreationRanks&) const = default;
};

} // namespace Quillmere::Tasks::App::Views
