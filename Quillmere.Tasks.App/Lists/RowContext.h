#pragma once

#include "Quillmere.Tasks.App/Lists/RowView.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::App {

// What the list knows about one row it shows.
struct RowContext {
    Views::RowView View = Views::RowView::Inbox;
    bool ShowsTodayMark = false;
    bool CheckEnabled = false;
    bool FaintCheck = false;
    std::optional<QString> Subtitle;
    std::optional<QString> Highlight;
    std::optional<QString> Capsule;
    bool HasNewMark = false;

    bool operator==(const RowContext&) const = default;
    QString ToString() const;
};

} // namespace Quillmere::Tasks::App
