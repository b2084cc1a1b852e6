/*
 * Relays TCP connections from a loopback port to a target port on the same machine, slowing each
 * direction or letting it fall silent as its settings say. An acceptor thread pairs each client
 * with a new connection to the target and starts two Relay threads, one for each way. The two
 * share byte counters, by which each sees whether the other has moved. An event descriptor takes
 * part in every poll, so one write to it ends all waits when the proxy closes.
 */
#include "tests/support/ThrottlingProxy.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace Quillmere::Testing {

namespace {

// What the relay's sockets buffer on its side of each connection (the kernel doubles it).
constexpr int SocketBuffer = 32 * 1024;
// A throttled direction relays at most this share of a second's bytes at once.
constexpr int SlicesPerSecond = 20;

sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void SetBuffer(int fd, int option)
{
    const int size = SocketBuffer;
    setsockopt(fd, SOL_SOCKET, option, &size, sizeof size);
}

} // namespace

// The relay threads hold references to the counters and use both sockets, so a connection must
// outlive its threads; Close joins them before it gives up the descriptors.
struct ThrottlingProxy::Connection {
    int Client = -1;
    int Target = -1;
    std::thread Up;
    std::thread Down;
    // Bytes each direction has relayed on this connection.
    std::atomic<std::int64_t> UpBytes{0};
    std::atomic<std::int64_t> DownBytes{0};

    void Close()
    {
        // Wakes a relay blocked in a send to a peer that no longer reads.
        shutdown(Client, SHUT_RDWR);
        shutdown(Target, SHUT_RDWR);
        if (Up.joinable())
            Up.join();
        if (Down.joinable())
            Down.join();
        // Closed only after both joins: a descriptor closed earlier could be given out again while
        // a relay still used its number.
        close(Client);
        close(Target);
    }
};

ThrottlingProxy::ThrottlingProxy(std::uint16_t targetPort, Direction up, Direction down)
    : m_targetPort(targetPort), m_up(up), m_down(down)
{
    m_wake = eventfd(0, EFD_CLOEXEC);
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before listening, so that every accepted connection takes it (and keeps it small).
    SetBuffer(m_listener, SO_RCVBUF);
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (m_wake < 0 || m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listener, 64) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Fails the running test but does not throw. No acceptor is started, and the destructor
        // copes with whichever descriptors were opened.
        ADD_FAILURE() << "the throttling proxy cannot listen";
        return;
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { Accept(); });
}

ThrottlingProxy::~ThrottlingProxy()
{
    m_closing = true;
    const std::uint64_t one = 1;
    // The event is never read back, so it stays readable and wakes every thread that polls it, now
    // or later.
    if (m_wake >= 0) [[maybe_unused]]
        auto written = write(m_wake, &one, sizeof one);
    // The acceptor goes first, so that no connection can be added after the list has been taken.
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::list<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
    }
    for (const auto& connection : connections)
        connection->Close();
    if (m_listener >= 0)
        close(m_listener);
    if (m_wake >= 0)
        close(m_wake);
}

// True when the descriptor has data, has ended or has failed, which the following accept or recv
// then finds out; false once the proxy is closing.
bool ThrottlingProxy::WaitReadable(int fd)
{
    pollfd fds[2] = {{m_wake, POLLIN, 0}, {fd, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0) {
    }
    return !m_closing && !(fds[0].revents & POLLIN);
}

// Without a duration this waits until the proxy closes. False means closing, so the caller should
// stop.
bool ThrottlingProxy::Pause(std::optional<std::chrono::milliseconds> duration)
{
    pollfd wake = {m_wake, POLLIN, 0};
    poll(&wake, 1, duration ? static_cast<int>(duration->count()) : -1);
    return !m_closing && !(wake.revents & POLLIN);
}

void ThrottlingProxy::Accept()
{
    while (WaitReadable(m_listener)) {
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        SetBuffer(client, SO_SNDBUF);
        const int target = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Loopback(m_targetPort);
        if (target < 0 || connect(target, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            // A client whose target cannot be reached is dropped, and the acceptor goes on to the
            // next one.
            close(client);
            if (target >= 0)
                close(target);
            continue;
        }
        // Turns off the gathering of small writes, which would add delays of its own to the small
        // slices relayed here.
        const int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(target, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto connection = std::make_unique<Connection>();
        connection->Client = client;
        connection->Target = target;
        // The pointer stays valid when the unique_ptr moves into the list, as the connection
        // itself does not move.
        Connection* c = connection.get();
        connection->Up = std::thread(
            [this, client, target, c] { Relay(client, target, m_up, m_relayedUp, c->UpBytes, c->DownBytes); });
        // The counters swap places, so that what one relay counts as its own is what the other
        // watches.
        connection->Down = std::thread(
            [this, client, target, c] { Relay(target, client, m_down, m_relayedDown, c->DownBytes, c->UpBytes); });
        std::lock_guard lock(m_mutex);
        m_connections.push_back(std::move(connection));
    }
}

void ThrottlingProxy::Relay(int from, int to, Direction direction, std::atomic<std::int64_t>& relayed,
                            std::atomic<std::int64_t>& mine, const std::atomic<std::int64_t>& back)
{
    using Clock = std::chrono::steady_clock;
    // At 200,000 bytes a second a slice is 10,000 bytes, or 50 ms of traffic. Below 20 bytes a
    // second the division gives 0, so the slice is raised to 1.
    const std::int64_t slice = std::max<std::int64_t>(1, direction.BytesPerSecond / SlicesPerSecond);
    // A token bucket that holds at most one slice, so an idle connection saves up no burst.
    double tokens = 0;
    Clock::time_point refilled = Clock::now();
    const auto refill = [&] {
        const Clock::time_point now = Clock::now();
        tokens = std::min<double>(static_cast<double>(slice),
                                  tokens + static_cast<double>(direction.BytesPerSecond) *
                                               std::chrono::duration<double>(now - refilled).count());
        refilled = now;
    };
    std::int64_t sent = 0;
    // The current burst: bytes relayed since the other direction last moved.
    std::int64_t burst = 0;
    std::int64_t backSeen = back.load();
    // The sockets stay open during a stall, so the peers see silence and not a closed connection.
    const auto stall = [this] {
        ++m_stalls;
        Pause(std::nullopt); // nothing more until the proxy closes
    };
    char buffer[64 * 1024];
    for (;;) {
        std::int64_t allowed = sizeof buffer;
        // Reads are cut to end exactly at the limit: with a limit of 100,000 and full buffers,
        // 65,536 bytes pass, then 34,464, then the stall. Its total can't be reset, so it needs no
        // new data to stall.
        if (direction.StallAfter && !m_healed) {
            if (sent >= *direction.StallAfter) {
                stall();
                break;
            }
            allowed = std::min(allowed, *direction.StallAfter - sent);
        }
        if (!WaitReadable(from))
            break;
        // Looked at only after data has arrived, since the other direction may have moved during
        // the wait. A burst that just reaches its limit therefore stalls only if more bytes come
        // before any move the other way.
        if (const std::int64_t moved = back.load(); moved != backSeen) {
            backSeen = moved;
            burst = 0;
        }
        if (direction.StallAfterBurst && !m_healed) {
            if (burst >= *direction.StallAfterBurst) {
                stall();
                break;
            }
            allowed = std::min(allowed, *direction.StallAfterBurst - burst);
        }
        if (direction.BytesPerSecond > 0) {
            refill();
            // Waits for a full slice, or less when a stall limit is nearer, so that the relay does
            // not wake for a few bytes at a time.
            const double wanted = static_cast<double>(std::min(allowed, slice));
            if (tokens < wanted) {
                const auto wait = std::chrono::duration<double>((wanted - tokens) / direction.BytesPerSecond);
                if (!Pause(std::chrono::ceil<std::chrono::milliseconds>(wait)))
                    break;
                refill();
            }
            // Rounding can leave 0.99 tokens where 1 was wanted; one byte is let through then, and
            // the small debt is paid by the next refill. Without the minimum, recv would be asked
            // for 0 bytes and its 0 taken as the end.
            allowed = std::min(allowed, std::max<std::int64_t>(1, static_cast<std::int64_t>(tokens)));
        }
        const ssize_t read = recv(from, buffer, static_cast<std::size_t>(allowed), 0);
        if (read <= 0)
            break;
        for (ssize_t offset = 0; offset < read;) {
            // A send may take only part of the buffer, hence the loop. MSG_NOSIGNAL turns a closed
            // peer into an error instead of a signal that would end the process.
            const ssize_t written = send(to, buffer + offset, static_cast<std::size_t>(read - offset), MSG_NOSIGNAL);
            if (written <= 0) {
                shutdown(from, SHUT_RD);
                return;
            }
            offset += written;
        }
        // Counted only once the whole piece has been sent, so a piece cut off by a failed send is
        // in none of the counters.
        sent += read;
        burst += read;
        mine += read;
        relayed += read;
        if (direction.BytesPerSecond > 0)
            tokens -= static_cast<double>(read);
    }
    // Closes only the sending half: the receiver sees the end of the data, while the opposite
    // direction can still finish.
    shutdown(to, SHUT_WR);
}

} // namespace Quillmere::Testing
