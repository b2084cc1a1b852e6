#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace Quillmere::Tasks::Sync::Client::Commands {

// How a standard list is built: the expanded sections, whether project items show, and how many
// entries at most. The dated lists accept it and do not use it.
struct StandardListOptions {
    QStringList Expanded;
    bool ShowProjectItems = false;
    std::int32_t Limit = 100;

    bool operator==(const StandardListOptions&) const = default;
    QString ToString() const;
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
