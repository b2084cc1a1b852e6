#pragma once

#include "Quillmere.Tasks.Sync.Core/SyncMessages.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <type_traits>

// Every type the context reads and writes (messages and the nested records), for X(Type).
#define QUILLMERE_SYNC_JSON_TYPES(X)                                                                       \
    X(PushRequest)                                                                                         \
    X(PushResponse)                                                                                        \
    X(PullResponse)                                                                                        \
    X(SnapshotResponse)                                                                                    \
    X(SyncError)                                                                                           \
    X(RegisterRequest)                                                                                     \
    X(RegisterResponse)                                                                                    \
    X(LoginRequest)                                                                                        \
    X(LoginResponse)                                                                                       \
    X(DevicesResponse)                                                                                     \
    X(OperationDto)                                                                                        \
    X(StoredOperationDto)                                                                                  \
    X(DeviceDto)

namespace Quillmere::Foundation {
class JsonValue;
}

namespace Quillmere::Tasks::Sync::Core {

// The JSON settings every sync message is written and read with: snake-case member names,
// members in declared order, no white space, the system's default string escaping (Foundation's
// JsonEscapeDefault: HTML-sensitive and non-ASCII characters as \uXXXX), absent texts and lists as null,
// the optional members of SyncError left out when absent.
//
// Reading: member names match without regard to letter case, in any order (the last of repeated
// names wins); unknown members are skipped; a missing member takes its empty value; JSON null is
// accepted for every text, list and optional member; a number may be given as a JSON string holding an
// integer. A value of the wrong JSON kind, a number out of range, malformed JSON, invalid UTF-8, a top
// level that is not an object, or a null element in a list of objects fails with FormatException.
class SyncJsonContext {
public:
    // The types the context has metadata for (messages and the nested records).
#define QUILLMERE_SYNC_JSON_IS(Type) || std::is_same_v<T, Type>
    template <class T>
    static constexpr bool Knows = false QUILLMERE_SYNC_JSON_TYPES(QUILLMERE_SYNC_JSON_IS);
#undef QUILLMERE_SYNC_JSON_IS

    template <class T>
    static QString Serialize(const T& value)
    {
        static_assert(Knows<T>, "SyncJsonContext has no metadata for this type");
        return SerializeImpl(value);
    }
    template <class T>
    static QByteArray SerializeUtf8(const T& value)
    {
        return Serialize(value).toUtf8();
    }
    template <class T>
    static T Deserialize(QStringView json)
    {
        static_assert(Knows<T>, "SyncJsonContext has no metadata for this type");
        T value;
        DeserializeImpl(json, value);
        return value;
    }
    // Strict UTF-8 (invalid sequences fail with a format error), then Deserialize.
    template <class T>
    static T DeserializeUtf8(const QByteArray& utf8)
    {
        static_assert(Knows<T>, "SyncJsonContext has no metadata for this type");
        T value;
        DeserializeUtf8Impl(utf8, value);
        return value;
    }

    // Reads a message from a value parsed already (a reader that looks at the JSON itself too).
    template <class T>
    static T FromValue(const Foundation::JsonValue& root)
    {
        static_assert(Knows<T>, "SyncJsonContext has no metadata for this type");
        T value;
        FromValueImpl(root, value);
        return value;
    }

    // Lower snake case of a Pascal-case member name: "OpId" -> "op_id".
    static QString SnakeCase(QStringView name);

private:
#define QUILLMERE_SYNC_JSON_TYPE(T)                                                                        \
    static QString SerializeImpl(const T& value);                                                          \
    static void DeserializeImpl(QStringView json, T& value);                                               \
    static void DeserializeUtf8Impl(const QByteArray& utf8, T& value);                                     \
    static void FromValueImpl(const Foundation::JsonValue& root, T& value);
    QUILLMERE_SYNC_JSON_TYPES(QUILLMERE_SYNC_JSON_TYPE)
#undef QUILLMERE_SYNC_JSON_TYPE
};

} // namespace Quillmere::Tasks::Sync::Core
