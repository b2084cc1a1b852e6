#include "Quillmere.Tasks.SyncServer/SyncServerOptions.h"

namespace Quillmere::Tasks::SyncServer {

SyncServerOptions SyncServerOptions::ForTests()
{
    SyncServerOptions options;
    options.PasswordOpsLimit = 1;    // crypto_pwhash_argon2id_OPSLIMIT_MIN
    options.PasswordMemLimit = 8192; // crypto_pwhash_argon2id_MEMLIMIT_MIN
    options.WorkerThreads = 4;
    return options;
}

} // namespace Quillmere::Tasks::SyncServer
