#pragma once

#include <QNetworkInformation>
#include <QObject>

#include <memory>
#include <optional>

namespace Quillmere::Tasks::App::Platform {

// How far the current network connection reaches. No connection profile at all is no level
// (std::nullopt), told apart from Disconnected.
enum class ConnectivityLevel { Disconnected = 0, Local = 1, Site = 2, Online = 3 };

// Where the system stands with sleep: nothing heard yet, entering suspend (1), or resumed from it.
enum class SuspendStatus { Unknown = 0, Entering = 1, Resumed = 2 };

// The system's notifications that the hosts turn into sync and source requests: network changes
// with the current connection's level, and suspend and resume. The current values are answered from
// any thread; the signals come on the thread the platform reports on, so listeners that touch the
// user interface move there themselves.
class SystemEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The current connection's level; none when there is no connection profile (or no backend).
    virtual std::optional<ConnectivityLevel> Connectivity() const = 0;
    virtual SuspendStatus Suspend() const = 0;

    // The level a network reachability maps to: Online 3, Site 2, Local 1, Disconnected 0, Unknown none.
    static std::optional<ConnectivityLevel> LevelOf(QNetworkInformation::Reachability reachability);

    // The platform's notifications: network status from Qt's network information (the default
    // backend), suspend and resume from logind's "PrepareForSleep" on the system bus. Where neither
    // loads (a headless build machine), it stays silent: no level, Unknown status, no signals.
    static std::unique_ptr<SystemEvents> CreateDefault(QObject* parent = nullptr);

Q_SIGNALS:
    // The network status changed; read Connectivity for the new level.
    void NetworkStatusChanged();
    // The suspend status changed; read Suspend for the new status.
    void SuspendStatusChanged();
};

} // namespace Quillmere::Tasks::App::Platform
