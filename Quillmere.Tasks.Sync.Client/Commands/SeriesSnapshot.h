#pragma once

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// What a card or list row shows about the repeat series a to-do belongs to.
struct SeriesSnapshot {
    QString TemplateId;
    // "template" for the template itself (occurrence 0), otherwise "copy".
    QString Role;
    // The template's rule in its normalised JSON form.
    QString Rule;
    bool Paused = false;
    // No occurrence is allowed after the newest instance.
    bool Ended = false;
    // For a copy the instance one occurrence before it; for the template the newest instance.
    std::optional<QString> PreviousCopyId;
    // A next date exists and the rule allows the next occurrence on it.
    bool CanCreateNext = false;
    // The rule shifts deadlines and the newest instance has one.
    bool DeadlineWaiting = false;

    bool operator==(const SeriesSnapshot&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
