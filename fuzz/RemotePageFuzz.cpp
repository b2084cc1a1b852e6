// links: QuillmereTasksSyncClient
// A pulled page on the store side: the input is a run of encoded operations (the journal codec's
// records back to back), decoded until the end or the first record that does not decode, then
// applied with ApplyRemotePage. A page the store refuses (a value the projection cannot take) must
// fail with one of our errors and leave the journal and the pull cursor as they were; a page it
// takes must be journaled whole.
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Core/OperationCodec.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace Quillmere::Foundation;
using namespace Quillmere::Tasks::Sync::Client;
using namespace Quillmere::Tasks::Sync::Core;

namespace {

// One store, replaced now and then so that the journal stays small. It lives in memory-backed
// /dev/shm where there is one: every page the store takes is a committed transaction, and on a disk
// its sync would take most of an execution's time.
std::shared_ptr<LocalStore> Store()
{
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/quillmere-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/quillmere-fuzz-XXXXXX"));
    static std::shared_ptr<LocalStore> store;
    static int uses = 0;
    if (!store || ++uses % 500 == 0) {
        if (store)
            store->Dispose();
        const QString path = QDir(folder.path()).filePath(QStringLiteral("tasks.db"));
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path + suffix);
        store = LocalStore::Open(path);
    }
    return store;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<Operation> page;
    QByteArrayView rest(bytes);
    while (!rest.isEmpty() && page.size() < 64) {
        qsizetype consumed = 0;
        try {
            page.append(OperationCodec::Decode(rest, consumed));
        } catch (const FormatException&) {
            break;
        } catch (const ArgumentException&) {
            break;
        }
        rest = rest.sliced(consumed);
    }
    const std::shared_ptr<LocalStore> store = Store();
    const std::int64_t length = store->JournalLength();
    const std::int64_t cursor = store->PullCursor();
    try {
        store->ApplyRemotePage(page, cursor + 1);
    } catch (const Exception&) {
        if (store->JournalLength() != length || store->PullCursor() != cursor)
            __builtin_trap(); // a refused page left rows or the cursor behind
        return 0;
    }
    // Every operation of the page is journaled now (each op id once).
    QSet<QString> ids;
    for (const Operation& op : page)
        ids.insert(op.OpId);
    for (const QString& id : ids)
        if (store->Query<std::int64_t>(QStringLiteral("SELECT COUNT(*) FROM journal WHERE op_id = $id"),
                                       [](const SqliteStatement& row) { return row.Int64(0); },
                                       {{QStringLiteral("$id"), id}})
                .value(0)
            != 1)
            __builtin_trap();
    if (store->PullCursor() != cursor + 1)
        __builtin_trap();
    return 0;
}
