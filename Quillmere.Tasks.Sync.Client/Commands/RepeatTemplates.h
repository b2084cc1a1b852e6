#pragma once

#include "Quillmere.Tasks.Sync.Client/LocalField.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QList>
#include <QString>

#include <utility>

namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
}

namespace Quillmere::Tasks::Sync::Client::Commands {

// Keeps every repeat series in its template form: the template (series id + "#0", occurrence 0)
// owns the rule. A rule found on an instance is moved to the template (creating the template from
// the instance when the series has none yet) and cleared on the instance. The writes are tagged
// Repeat and leave no undo entry. Writer thread only; neither store nor clock is owned.
class RepeatTemplates {
public:
    // A missing store or clock: ArgumentNullException ("store", "clock").
    RepeatTemplates(LocalStore* store, DeviceClock* clock);

    // Normalises every series in one local action of its own; 0, and nothing written, when no
    // instance carries a rule. Answers the number of field writes.
    int Normalize();
    // The same inside the caller's local-action transaction, through its appender.
    int Normalize(const LocalStore::LocalAppend& append);

    // The rows grouped by series id (the empty id for a row without one): the groups in the order of
    // their first rows, the rows of each in the order given.
    static QList<std::pair<QString, QList<TodoRow>>> BySeries(const QList<TodoRow>& rows);

    // The writes that bring one series (its instances, in occurrence order) into template form.
    QList<LocalField> TransferSeries(const QString& seriesId, const QList<TodoRow>& instances);
    // The writes that create a template with the given id from a to-do: its current title, notes,
    // tags, place, evening flag, rule and series id, the fixed template values, and its checklist
    // with the checked states.
    QList<LocalField> RepeatTemplateFields(const TodoRow& source, const QString& templateId);
    // The writes that copy the source's live checklist (rank and id order) to the target; each item
    // gets the id target + "/" + source item id.
    QList<LocalField> RepeatChecklistFields(const QString& sourceId, const QString& targetId, bool resetChecked);

private:
    LocalStore& m_store;
    DeviceClock& m_clock;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
