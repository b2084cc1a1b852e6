// Opens a store in a fresh temporary folder, closes it and opens it again: the device id made on
// the first open must be the one read back.
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>

using Quillmere::Tasks::Sync::Client::LocalStore;

// From the program's C source.
extern "C" const char* EmbeddedGreeting(void);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString path = QDir(folder.path()).filePath(QStringLiteral("store/tasks.sqlite"));
    QString deviceId;
    try {
        auto store = LocalStore::Open(path);
        deviceId = store->DeviceId();
        store->Dispose();
        store.reset();

        auto reopened = LocalStore::Open(path);
        const bool same = reopened->DeviceId() == deviceId;
        reopened->Dispose();
        if (deviceId.isEmpty() || !same || !QFileInfo(path).isFile()) {
            std::fprintf(stderr, "device id \"%s\" not kept in %s\n", qPrintable(deviceId), qPrintable(path));
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "opening the store failed: %s\n", e.what());
        return 1;
    }
    std::printf("%s: opened the store twice with device id %s\n", EmbeddedGreeting(), qPrintable(deviceId));
    return 0;
}
