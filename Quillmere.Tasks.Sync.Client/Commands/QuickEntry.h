#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Client/Commands/QuickEntryDraft.h"

#include <QList>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::Sync::Client::Commands {

// Saves a Quick Entry draft as a new to-do with its checklist items: one local action of kind User,
// written directly and not through the undo log (it gets no undo entry; its inverse is dropped).
// Runs on the store writer thread, as one writer job, so the rank read sees the store of that job.
class QuickEntry {
public:
    // The pairs written on one new entity, in write order.
    struct CreationFields {
        QString EntityId;
        QList<FieldPair> Fields;
        bool operator==(const CreationFields&) const = default;
    };

    // The new to-do and its checklist items, in write order.
    struct CreationBatch {
        CreationFields Todo;
        QList<CreationFields> ChecklistItems;
        bool operator==(const CreationBatch&) const = default;
    };

    // Neither may be null: ArgumentNullException ("store", "clock"). Both must outlive the saver.
    QuickEntry(LocalStore* store, DeviceClock* clock);

    // Writes the draft and answers the new to-do's id. A null draft fails with ArgumentNullException
    // ("draft"), a blank title with ArgumentException TitleMessage ("draft"); nothing is written then.
    // A failing write rolls everything back and propagates. Writer thread only.
    QString Save(const QuickEntryDraft* draft, Foundation::Date today);
    QString Save(const QuickEntryDraft& draft, Foundation::Date today) { return Save(&draft, today); }

    static const QString& TitleMessage();

private:
    static CreationBatch Build(LocalStore& store, DeviceClock& clock, const QuickEntryDraft* draft,
                               Foundation::Date today);
    static QList<CreationFields> Checklist(const QString& todoId, const QuickEntryDraft& draft, DeviceClock& clock);
    static void AppendProperties(QList<FieldPair>& fields, const QuickEntryDraft& draft,
                                 const std::optional<QString>& when);
    static std::optional<QString> LastRank(LocalStore& store, const QuickEntryDraft& draft, Foundation::Date today);

    LocalStore* m_store;
    DeviceClock* m_clock;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
