#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// A person that to-dos can be assigned to.
struct ContactRow {
    QString Id;
    std::optional<QString> Title;

    bool operator==(const ContactRow&) const = default;
    QString ToString() const;

    // The contacts ordered by title under the current locale's comparison ignoring case, ties
    // broken by id (ordinal); the sort is stable.
    static QList<ContactRow> ByName(QList<ContactRow> contacts);
};

} // namespace Quillmere::Tasks::Sync::Client
