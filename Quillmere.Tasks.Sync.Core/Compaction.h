#pragma once

#include "Quillmere.Tasks.Sync.Core/Operation.h"

#include <QList>
#include <QString>

#include <span>

namespace Quillmere::Tasks::Sync::Core {

// Last-writer-wins partition of a set of operations.
class Compaction {
public:
    struct Result {
        QList<Operation> Winners; // in input order
        QList<Operation> Losers;  // in input order

        bool operator==(const Result& other) const { return Winners == other.Winners && Losers == other.Losers; }
        QString ToString() const;
    };

    // Per FieldKey the operation with the ordinally greatest stamp wins (the first in input order on ties;
    // an absent stamp is never greater and is replaced by any later operation of its key); every other
    // operation is a loser. One pass, no sorting.
    static Result Partition(std::span<const Operation> operations);
    static Result Partition(const QList<Operation>& operations)
    {
        return Partition(std::span<const Operation>(operations.constData(), std::size_t(operations.size())));
    }
};

} // namespace Quillmere::Tasks::Sync::Core
