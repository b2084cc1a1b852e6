#pragma once

#include <QString>

namespace Quillmere::Tasks::Sync::Client {

// One planned field write, or one write of an inverse: the field's JSON text ("null" for none).
struct LocalField {
    QString EntityType;
    QString EntityId;
    QString Field;
    QString Value;
    bool operator==(const LocalField&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client
