#include "Quillmere.Tasks.SyncServer/SyncServerOptions.h"

#include <sys/resource.h>

#include <algorithm>

namespace Quillmere::Tasks::SyncServer {

SyncServerOptions SyncServerOptions::ForTests()
{
    SyncServerOptions options;
    options.PasswordOpsLimit = 1;    // crypto_pwhash_argon2id_OPSLIMIT_MIN
    options.PasswordMemLimit = 8192; // crypto_pwhash_argon2id_MEMLIMIT_MIN
    options.WorkerThreads = 4;
    return options;
}

int SyncServerOptions::EffectiveMaxConnections() const
{
    if (MaxConnections > 0)
        return MaxConnections;
    // Descriptors beyond the connections: the listening socket, the store's database and journal
    // files, the worker threads' wake-ups, the log.
    constexpr rlim_t Reserve = 64;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 10'000;
    return int(std::clamp<rlim_t>(limit.rlim_cur > 2 * Reserve ? limit.rlim_cur - Reserve : limit.rlim_cur / 2, 8,
                                  100'000));
}

} // namespace Quillmere::Tasks::SyncServer
