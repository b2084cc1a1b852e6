#pragma once

#include <QString>

// The entity types, field names and JSON values that the commands and the undo log write and
// compare. Each is a function-local constant, so it is ready whenever it is first asked for
// (also from other constants' initialisers) and is made once for all threads.
namespace Quillmere::Tasks::Sync::Client {

// Entity types.
inline const QString& TodoType()
{
    static const QString text = QStringLiteral("todo");
    return text;
}

inline const QString& ChecklistItemType()
{
    static const QString text = QStringLiteral("checklist_item");
    return text;
}

inline const QString& HeadingType()
{
    static const QString text = QStringLiteral("heading");
    return text;
}

// Field names.
inline const QString& DeletedField()
{
    static const QString text = QStringLiteral("deleted");
    return text;
}

inline const QString& RepeatRuleField()
{
    static const QString text = QStringLiteral("repeat_rule");
    return text;
}

inline const QString& SeriesIdField()
{
    static const QString text = QStringLiteral("series_id");
    return text;
}

inline const QString& OccurrenceField()
{
    static const QString text = QStringLiteral("occurrence");
    return text;
}

inline const QString& StatusField()
{
    static const QString text = QStringLiteral("status");
    return text;
}

inline const QString& CompletedAtField()
{
    static const QString text = QStringLiteral("completed_at");
    return text;
}

// Field values, as the JSON text the store holds.
inline const QString& TrueJson()
{
    static const QString text = QStringLiteral("true");
    return text;
}

inline const QString& NullJson()
{
    static const QString text = QStringLiteral("null");
    return text;
}

} // namespace Quillmere::Tasks::Sync::Client
