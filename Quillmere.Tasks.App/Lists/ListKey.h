#pragma once

#include <QString>

namespace Quillmere::Tasks::App {

// A list key split once at its first ":" into kind and id ("search:a:b" is kind "search", id "a:b"); a
// key without ":" has the empty id. Kinds and ids compare ordinally.
struct ListKey {
    QString Kind;
    QString Id;

    static ListKey Split(const QString& key);

    bool operator==(const ListKey&) const = default;
};

} // namespace Quillmere::Tasks::App
