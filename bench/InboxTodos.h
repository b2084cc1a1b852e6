#pragma once
// The Inbox the list benchmarks bind: count to-dos with a title each, a deadline on every seventh and a
// tag on every fifth, ids "todo" + the index in idDigits digits.
#include "StoreBenchSupport.h"

#include "Quillmere.Tasks.Sync.Client/FieldJson.h"

namespace Quillmere::Bench {

inline void PutInboxTodos(StoreBuilder& builder, int count, int idDigits)
{
    using Tasks::Sync::Client::FieldJson;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("todo%1").arg(i, idDigits, 10, QChar(u'0'));
        Tasks::Sync::Client::TodoPlacement placement;
        placement.Rank = StoreBuilder::Rank(i);
        builder.Put(QStringLiteral("todo"), id, QStringLiteral("title"),
                    FieldJson::Of(QStringLiteral("Call the garden centre about order %1").arg(i)));
        builder.Put(QStringLiteral("todo"), id, QStringLiteral("placement"), FieldJson::Of(placement));
        builder.Put(QStringLiteral("todo"), id, QStringLiteral("inbox"), QStringLiteral("true"));
        if (i % 7 == 0)
            builder.Put(QStringLiteral("todo"), id, QStringLiteral("deadline"),
                        FieldJson::Of(BenchToday.AddDays(1 + i % 30).ToIso()));
        if (i % 5 == 0)
            builder.Put(QStringLiteral("todo"), id, QStringLiteral("tags"), QStringLiteral("[\"tag%1\"]").arg(i % 20));
    }
    builder.Flush();
}

} // namespace Quillmere::Bench
