#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace Quillmere::Tasks::Sync::Client::Commands {

// One planned write: the field's name and its value as field JSON text ("null" for none).
using FieldPair = std::pair<QString, QString>;

// The planned change of one entity, as a planner returns it. The caller supplies the entity type
// when it turns the pairs into local field writes.
struct FieldChange {
    QString EntityId;
    // The writes, in order.
    QList<FieldPair> Fields;
    // The writes that undo Fields, as the planner saw the entity.
    QList<FieldPair> Inverse;

    bool operator==(const FieldChange&) const = default;
    QString ToString() const;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
