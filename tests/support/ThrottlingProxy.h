#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace Quillmere::Testing {

// A TCP relay on a free loopback port in front of a loopback target port: a slow or broken link
// between a client and a server. Every connection it accepts is relayed to a new connection to the
// target, each direction at most at its rate; a direction may stall, that is relay a number of bytes
// and then nothing more while the connection stays open: counted over the connection, or over one
// burst (what it relays with nothing coming back the other way, as one request's upload), as a path
// that silently drops large packets. Heal ends the stalls for what it relays from then on. Its own
// sockets buffer little, so what the client has handed to the relay is close to what has crossed
// the link. Plain POSIX sockets and a thread per direction; destroying it closes every connection.
class ThrottlingProxy {
public:
    struct Direction {
        std::int64_t BytesPerSecond = 0;        // 0: as fast as the sockets go
        std::optional<std::int64_t> StallAfter; // per connection: relay that many bytes, then nothing
        // Per burst: relay that many bytes in a row while nothing comes back, then nothing more on
        // that connection.
        std::optional<std::int64_t> StallAfterBurst{};
    };

    // up: client to target; down: target to client. Fails the test and leaves Port() 0 when it
    // cannot listen.
    ThrottlingProxy(std::uint16_t targetPort, Direction up, Direction down);
    ThrottlingProxy(const ThrottlingProxy&) = delete;
    ThrottlingProxy& operator=(const ThrottlingProxy&) = delete;
    ~ThrottlingProxy();

    std::uint16_t Port() const { return m_port; }
    // Bytes relayed so far in each direction, over all connections.
    std::int64_t RelayedUp() const { return m_relayedUp.load(); }
    std::int64_t RelayedDown() const { return m_relayedDown.load(); }
    // How many times a direction has stopped relaying on a connection.
    int Stalls() const { return m_stalls.load(); }
    // No direction stalls any longer (a connection that stalled before stays silent).
    void Heal() { m_healed = true; }
    // The directions stall again as told, for what they relay from then on (counted from the
    // connection's start, or from its current burst).
    void Stall() { m_healed = false; }

private:
    struct Connection;
    void Accept();
    // back: what the other direction of the connection has relayed (a burst ends when it moves).
    void Relay(int from, int to, Direction direction, std::atomic<std::int64_t>& relayed,
               std::atomic<std::int64_t>& mine, const std::atomic<std::int64_t>& back);
    // Waits until the socket has bytes (or has closed) or the proxy closes; false when it closes.
    bool WaitReadable(int fd);
    // Waits for the duration (none: for ever) or until the proxy closes; false when it closes.
    bool Pause(std::optional<std::chrono::milliseconds> duration);

    std::uint16_t m_targetPort;
    Direction m_up;
    Direction m_down;
    int m_listener = -1;
    int m_wake = -1; // an eventfd: readable once the proxy closes
    std::uint16_t m_port = 0;
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_healed{false};
    std::atomic<int> m_stalls{0};
    std::atomic<std::int64_t> m_relayedUp{0};
    std::atomic<std::int64_t> m_relayedDown{0};
    std::mutex m_mutex;
    std::list<std::unique_ptr<Connection>> m_connections;
    std::thread m_acceptor;
};

} // namespace Quillmere::Testing
