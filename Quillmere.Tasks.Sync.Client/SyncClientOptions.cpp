/*
 * Fills in the one default that has to be looked up at run time, the host name.
 */
#include "Quillmere.Tasks.Sync.Client/SyncClientOptions.h"

#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <QSysInfo>

namespace Quillmere::Tasks::Sync::Client {

SyncClientOptions::SyncClientOptions() : DeviceName(QSysInfo::machineHostName()) {}

} // namespace Quillmere::Tasks::Sync::Client
