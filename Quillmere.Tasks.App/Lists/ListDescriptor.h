#pragma once

#include <QString>

namespace Quillmere::Tasks::App {

// A built-in list or a temporary view: its bare id ("inbox", "all-projects"), display title and
// icon-font glyph (one private-use code point).
struct ListDescriptor {
    QString Key;
    QString Title;
    QString Glyph;

    bool operator==(const ListDescriptor&) const = default;
    // "ListDescriptor { Key = inbox, Title = Inbox, Glyph =  }".
    QString ToString() const;
};

} // namespace Quillmere::Tasks::App
