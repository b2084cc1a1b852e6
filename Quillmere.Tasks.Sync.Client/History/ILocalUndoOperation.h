#pragma once

#include <QString>

#include <memory>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::Sync::Client::History {

// An undo step that is not a field write (declining or accepting items of an external source).
// Entries carry such steps in their LocalInverse; the undo log applies them inside its replay jobs
// and keeps what they return. Implementations are immutable records compared by value.
class ILocalUndoOperation {
public:
    virtual ~ILocalUndoOperation() = default;

    // Performs the step on the store and answers the step that undoes what it just did. Called on
    // the store writer thread inside an undo or redo job; failures propagate to that job.
    virtual std::shared_ptr<const ILocalUndoOperation> Apply(LocalStore& store) const = 0;

    // Value equality with another step (false for a step of another type).
    virtual bool Equals(const ILocalUndoOperation& other) const = 0;
    // The record's text form: its type name and its members in declared order.
    virtual QString ToString() const = 0;
};

} // namespace Quillmere::Tasks::Sync::Client::History
