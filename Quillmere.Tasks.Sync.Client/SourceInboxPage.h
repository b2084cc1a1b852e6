#pragma once

#include "Quillmere.Tasks.Sources.Abstractions/SourceItem.h"

#include <QList>

#include <cstdint>
#include <memory>

namespace Quillmere::Tasks::Sync::Client {

using SourceItemList = std::shared_ptr<const QList<Sources::Abstractions::SourceItem>>;

// One page of the incoming panel: at most 200 items, and how many passed the filter in all.
struct SourceInboxPage {
    SourceItemList Items;
    std::int32_t TotalCount = 0;

    // The item list compares by identity (the same list object).
    bool operator==(const SourceInboxPage&) const = default;
};

// One group of the incoming panel's preview.
struct SourceInboxGroup {
    QString Id;           // the items' AreaId when grouping, else empty
    QString Name;         // the first item's Group when grouping (empty when absent), else empty
    SourceItemList Items; // the items shown, in input order
    std::int32_t TotalCount = 0;

    std::int32_t HiddenCount() const { return TotalCount - std::int32_t(Items ? Items->size() : 0); }

    // The item list compares by identity (the same list object).
    bool operator==(const SourceInboxGroup&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client
