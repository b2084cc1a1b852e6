#include "Quillmere.Tasks.App/Settings/AccountSyncHost.h"

namespace Quillmere::Tasks::App {

namespace {

AccountSyncHost* g_testing = nullptr;
AccountSyncHost::Provider g_provider;

} // namespace

AccountSyncHost* AccountSyncHost::Current()
{
    if (g_testing)
        return g_testing;
    return g_provider ? g_provider() : nullptr;
}

void AccountSyncHost::SetProvider(Provider provider)
{
    g_provider = std::move(provider);
}

void AccountSyncHost::SetCurrentForTesting(AccountSyncHost* host)
{
    g_testing = host;
}

} // namespace Quillmere::Tasks::App
