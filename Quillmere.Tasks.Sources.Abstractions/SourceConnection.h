#pragma once

#include "Quillmere.Tasks.Sources.Abstractions/SourceArea.h"

#include <QList>
#include <QString>

#include <memory>

namespace Quillmere::Tasks::Sources::Abstractions {

using SourceAreaList = std::shared_ptr<const QList<SourceArea>>;

// The signed-in account of a source and its lists, as a connect returns it.
struct SourceConnection {
    QString AccountId;    // the account's stable id at the source
    QString AccountName;  // the name the account is shown under
    SourceAreaList Areas; // the account's lists in the source's order; null when none were given

    // The area list compares by identity: two connections are equal only when they share one list.
    bool operator==(const SourceConnection& other) const
    {
        return AccountId == other.AccountId && AccountName == other.AccountName && Areas == other.Areas;
    }

    static SourceAreaList MakeAreas(QList<SourceArea> areas)
    {
        return std::make_shared<const QList<SourceArea>>(std::move(areas));
    }
};

} // namespace Quillmere::Tasks::Sources::Abstractions
