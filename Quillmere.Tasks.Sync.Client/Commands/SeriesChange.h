#pragma once

#include "Quillmere.Tasks.Sync.Client/LocalField.h"

#include <QList>
#include <QString>

namespace Quillmere::Tasks::Sync::Client::Commands {

// A planned change of a repeat series: the to-do it is about (or that remains after it) and the field
// writes, in write order (possibly none).
struct SeriesChange {
    QString ResultId;
    QList<LocalField> Fields;

    bool operator==(const SeriesChange&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
