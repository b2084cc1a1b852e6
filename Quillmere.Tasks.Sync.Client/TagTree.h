#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// The tag hierarchy.
class TagTree {
public:
    // The tag ids of a "tags" field value: the array's string elements in order, without empty
    // texts and without repeats (the first kept). Any other text (absent, blank, not JSON, not an
    // array) gives an empty list. Never fails.
    static QStringList ParseIds(QStringView tagsJson);
    static QStringList ParseIds(const std::optional<QString>& tagsJson);
};

} // namespace Quillmere::Tasks::Sync::Client
