#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::Integrations::ToDo {

// The Graph answers the provider reads. Members absent or null in the JSON have no value; member
// names match exactly; unknown members are skipped.

struct GraphDateTime {
    std::optional<QString> DateTime;
    std::optional<QString> TimeZone;
    bool operator==(const GraphDateTime&) const = default;
};

struct GraphBody {
    std::optional<QString> ContentType;
    std::optional<QString> Content;
    bool operator==(const GraphBody&) const = default;
};

struct GraphList {
    std::optional<QString> Id;
    std::optional<QString> DisplayName;
    bool operator==(const GraphList&) const = default;
};

struct GraphTask {
    std::optional<QString> Id;
    std::optional<QString> Title;
    std::optional<QString> Status;
    std::optional<QString> LastModifiedDateTime;
    std::optional<GraphDateTime> DueDateTime;
    std::optional<GraphBody> Body;
    bool operator==(const GraphTask&) const = default;
};

// One page of a collection: Value's entries may be null (none), which the reader refuses.
template <typename T> struct GraphPage {
    std::optional<QList<std::optional<T>>> Value;
    std::optional<QString> NextLink;
    bool operator==(const GraphPage&) const = default;
};

namespace GraphJson {

// Reads one page from a UTF-8 body. None when the body is the JSON literal null; FormatException
// for malformed JSON or a value of the wrong kind.
std::optional<GraphPage<GraphList>> ReadListPage(const QByteArray& utf8);
std::optional<GraphPage<GraphTask>> ReadTaskPage(const QByteArray& utf8);

} // namespace GraphJson

} // namespace Quillmere::Tasks::Integrations::ToDo
