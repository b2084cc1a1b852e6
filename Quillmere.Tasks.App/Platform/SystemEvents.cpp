/*
 * Translates Qt's reachability values into the program's connectivity levels and creates the
 * desktop implementation of the system's notifications.
 */
#include "Quillmere.Tasks.App/Platform/SystemEvents.h"

#include "Quillmere.Tasks.App/Platform/DesktopSystemEvents.h"

namespace Quillmere::Tasks::App::Platform {

std::optional<ConnectivityLevel> SystemEvents::LevelOf(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Online:
        return ConnectivityLevel::Online;
    case QNetworkInformation::Reachability::Site:
        return ConnectivityLevel::Site;
    case QNetworkInformation::Reachability::Local:
        return ConnectivityLevel::Local;
    case QNetworkInformation::Reachability::Disconnected:
        return ConnectivityLevel::Disconnected;
    // Unknown shares the nullopt below with values outside the enumerators. Without a default
    // label, a compiler can still warn about an enumerator that has no case.
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return std::nullopt;
}

std::unique_ptr<SystemEvents> SystemEvents::CreateDefault(QObject* parent)
{
    return std::make_unique<DesktopSystemEvents>(parent);
}

} // namespace Quillmere::Tasks::App::Platform
