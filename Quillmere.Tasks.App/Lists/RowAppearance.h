#pragma once

#include <QString>

#include <optional>

namespace Quillmere::Tasks::App {

// The visual state of a to-do row in a list.
struct RowAppearance {
    bool ShowsTodayMark = false;
    bool CheckEnabled = false;
    bool FaintCheck = false;
    std::optional<QString> Subtitle;
    std::optional<QString> Highlight;
    std::optional<QString> Capsule;
    bool HasNewMark = false;

    bool operator==(const RowAppearance&) const = default;
    QString ToString() const;
};

} // namespace Quillmere::Tasks::App
