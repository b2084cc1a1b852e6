#pragma once

#include <QString>

namespace Quillmere::Tasks::Sync::Client {

// How the store's connections are opened. The application opens its store with pooling on; the
// restore validation opens a staged copy with pooling off. Connections here are never pooled: a
// disposed store always releases its file, which is what pooling off asks for and harmless with it on.
struct StoreConnectionOptions {
    bool Pooling = true;

    // The connection text for a data file: data source and pooling.
    QString ConnectionString(const QString& path) const
    {
        return QStringLiteral("Data Source=") + path + QStringLiteral(";Pooling=")
            + (Pooling ? QStringLiteral("True") : QStringLiteral("False"));
    }

    bool operator==(const StoreConnectionOptions&) const = default;
};

} // namespace Quillmere::Tasks::Sync::Client
