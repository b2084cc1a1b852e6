#pragma once

#include "Quillmere.Foundation/Instant.h"
#include "Quillmere.Tasks.Sync.Client/JournalRecords.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"
#include "Quillmere.Tasks.Sync.Client/SourceLink.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// How field values are written as JSON text and read back. It covers exactly these types:
// bool, std::int32_t, std::optional<std::int32_t>, QString (a null QString is none),
// std::optional<QStringList> (a null element is none), Foundation::OffsetInstant, and
// std::optional of TodoPlacement, ChecklistPlacement, HeadingPlacement, ProjectPlacement,
// JournalCreation, JournalBody and SourceLink.
//
// Writing: members in declaration order under their snake-case names, none written as null,
// compact, strings with the default escaping. Reading: members matched by exact name (the last of
// repeated names wins), missing members are none (the default instant for "changed_at"), unknown
// members ignored; malformed JSON or a value of the wrong JSON type fails with FormatException.
class FieldJsonContext {
public:
    template <typename T>
    static QString Serialize(const T& value);
    template <typename T>
    static T Deserialize(QStringView json);
};

template <> QString FieldJsonContext::Serialize(const bool& value);
template <> QString FieldJsonContext::Serialize(const std::int32_t& value);
template <> QString FieldJsonContext::Serialize(const std::optional<std::int32_t>& value);
template <> QString FieldJsonContext::Serialize(const QString& value);
template <> QString FieldJsonContext::Serialize(const std::optional<QStringList>& value);
template <> QString FieldJsonContext::Serialize(const Foundation::OffsetInstant& value);
template <> QString FieldJsonContext::Serialize(const std::optional<TodoPlacement>& value);
template <> QString FieldJsonContext::Serialize(const std::optional<ChecklistPlacement>& value);
template <> QString FieldJsonContext::Serialize(const std::optional<HeadingPlacement>& value);
template <> QString FieldJsonContext::Serialize(const std::optional<ProjectPlacement>& value);
template <> QString FieldJsonContext::Serialize(const std::optional<JournalCreation>& value);
template <> QString FieldJsonContext::Serialize(const std::optional<JournalBody>& value);
template <> QString FieldJsonContext::Serialize(const std::optional<SourceLink>& value);

template <> bool FieldJsonContext::Deserialize(QStringView json);
template <> std::int32_t FieldJsonContext::Deserialize(QStringView json);
template <> std::optional<std::int32_t> FieldJsonContext::Deserialize(QStringView json);
template <> QString FieldJsonContext::Deserialize(QStringView json);
template <> std::optional<QStringList> FieldJsonContext::Deserialize(QStringView json);
template <> Foundation::OffsetInstant FieldJsonContext::Deserialize(QStringView json);
template <> std::optional<TodoPlacement> FieldJsonContext::Deserialize(QStringView json);
template <> std::optional<ChecklistPlacement> FieldJsonContext::Deserialize(QStringView json);
template <> std::optional<HeadingPlacement> FieldJsonContext::Deserialize(QStringView json);
template <> std::optional<ProjectPlacement> FieldJsonContext::Deserialize(QStringView json);
template <> std::optional<JournalCreation> FieldJsonContext::Deserialize(QStringView json);
template <> std::optional<JournalBody> FieldJsonContext::Deserialize(QStringView json);
template <> std::optional<SourceLink> FieldJsonContext::Deserialize(QStringView json);

} // namespace Quillmere::Tasks::Sync::Client
