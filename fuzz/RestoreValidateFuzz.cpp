// links: QuillmereTasksSyncClient
// A backup chosen for restore may be any file. The input mutates a small real store: each 3 bytes
// are (offset high, offset low, xor) flipping one byte of the file. The copy is then validated the
// way a restore validates it: refused with one of our errors, or accepted and then readable (every
// row of the three tables read, every journal payload decoded or refused with a format error).
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/RestoreBackup.h"
#include "Quillmere.Tasks.Sync.Core/OperationCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace Quillmere::Foundation;
using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Core;

namespace {

// In memory-backed /dev/shm where there is one: every input is written out as a file.
QTemporaryDir& Folder()
{
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/quillmere-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/quillmere-fuzz-XXXXXX"));
    return folder;
}

// A store with a few to-dos, a checklist item and meta values, packed into 512-byte pages so that
// the whole file is small.
QByteArray SeedFile()
{
    const QString path = QDir(Folder().path()).filePath(QStringLiteral("seed.db"));
    {
        auto store = LocalStore::Open(path);
        DeviceClock clock(store->DeviceId());
        QList<Operation> ops;
        for (int i = 0; i < 4; ++i) {
            const QString id = QStringLiteral("todo%1").arg(i);
            ops.append(clock.Stamp(QStringLiteral("todo"), id, QStringLiteral("title"), QStringLiteral("\"Buy %1\"").arg(i)));
            ops.append(clock.Stamp(QStringLiteral("todo"), id, QStringLiteral("status"), QStringLiteral("\"open\"")));
        }
        ops.append(clock.Stamp(QStringLiteral("checklist_item"), QStringLiteral("item"), QStringLiteral("title"),
                               QStringLiteral("\"Milk\"")));
        store->AppendLocalBatch(ops);
        store->Dispose();
    }
    {
        SqliteOpenOptions options;
        options.Mode = SqliteOpenMode::ReadWrite;
        options.WriteAheadLog = false;
        SqliteConnection db(path, options);
        db.ExecuteScript(QStringLiteral("PRAGMA journal_mode = DELETE; PRAGMA page_size = 512; VACUUM"));
        db.Close();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        __builtin_trap();
    return file.readAll();
}

void ReadAll(const QString& path)
{
    SqliteOpenOptions options;
    options.Mode = SqliteOpenMode::ReadOnly;
    options.WriteAheadLog = false;
    options.TrustedSchema = false;
    SqliteConnection db(path, options);
    for (const QString& table : {QStringLiteral("todos"), QStringLiteral("meta")}) {
        SqliteStatement rows = db.Prepare(QStringLiteral("SELECT * FROM ") + table);
        while (rows.Step())
            for (int i = 0; i < rows.ColumnCount(); ++i)
                rows.Value(i);
    }
    SqliteStatement journal = db.Prepare(QStringLiteral("SELECT payload FROM journal"));
    while (journal.Step()) {
        try {
            OperationCodec::Decode(journal.Blob(0));
        } catch (const FormatException&) {
        } catch (const ArgumentException&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QByteArray seed = SeedFile();
    QByteArray file = seed;
    for (std::size_t i = 0; i + 2 < size; i += 3) {
        const qsizetype offset = ((qsizetype(data[i]) << 8) | data[i + 1]) % file.size();
        file[offset] = char(file[offset] ^ data[i + 2]);
    }
    const QString path = QDir(Folder().path()).filePath(QStringLiteral("backup.db"));
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size())
            __builtin_trap();
    }
    try {
        RestoreBackup::Validate(path);
    } catch (const Exception&) {
        return 0; // refused: the integrity message, or the SQLite error of a missing table
    }
    // Accepted: the file passed the structure check and has the three tables, so it reads.
    try {
        ReadAll(path);
    } catch (const SqliteException&) {
        // A record the quick check does not look into (a column of the wrong type is no damage to
        // the b-tree) may still fail a read cleanly; a crash would not be clean.
        return 0;
    }
    return 0;
}
