#pragma once

#include "Quillmere.Foundation/Instant.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// The external-source item a to-do was accepted from: the value of the to-do field "source_link".
struct SourceLink {
    std::optional<QString> Source;  // the source's key
    std::optional<QString> Account;
    std::optional<QString> AreaId;  // the source list
    std::optional<QString> Id;      // the item id in the source
    std::optional<QString> Url;
    std::optional<QString> Key;
    std::optional<QString> Title;
    std::optional<QString> StatusName;
    std::optional<QString> Category;
    Foundation::OffsetInstant ChangedAt; // when the item last changed in the source

    // Instants with offset are equal when they name the same moment, whatever their offsets.
    bool operator==(const SourceLink& other) const
    {
        return Source == other.Source && Account == other.Account && AreaId == other.AreaId && Id == other.Id
            && Url == other.Url && Key == other.Key && Title == other.Title && StatusName == other.StatusName
            && Category == other.Category && ChangedAt.Utc == other.ChangedAt.Utc;
    }

    QString ToString() const;
};

} // namespace Quillmere::Tasks::Sync::Client
