/*
 * Turns SIGTERM and SIGHUP into a Qt signal through a non-blocking pipe kept in globals, because a
 * signal handler gets no object pointer. OnSignal writes the signal number as one byte; the
 * notifier then calls OnReadable, which drains the pipe, keeps the last number and emits
 * SessionEnding. The pipe must exist before the handlers are installed and outlive them.
 */
#include "Quillmere.Tasks.App/Platform/SessionSignals.h"

#include "Quillmere.Foundation/Errors.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Quillmere::Tasks::App::Platform {

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_installed{false};

extern "C" void OnSignal(int number)
{
    // The interrupted code may still be about to read errno, which write can change.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Async-signal-safe: one write; a full pipe already holds a pending notice.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void Install(int number, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
}

} // namespace

SessionSignals::SessionSignals(QObject* parent) : QObject(parent)
{
    if (g_installed.exchange(true))
        throw Foundation::InvalidOperationException(QStringLiteral("The session signals are already watched."));
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_installed = false;
        throw Foundation::IOException(QStringLiteral("The session signal pipe could not be made."));
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionSignals::OnReadable);
    Install(SIGTERM, &OnSignal);
    Install(SIGHUP, &OnSignal);
}

SessionSignals::~SessionSignals()
{
    // The default handlers come back first, so that OnSignal cannot write to a closed descriptor.
    Install(SIGTERM, SIG_DFL);
    Install(SIGHUP, SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    g_installed = false;
}

void SessionSignals::OnReadable()
{
    unsigned char buffer[16];
    ssize_t count = 0;
    bool any = false;
    // Bytes 15 and 1 read together leave m_last at 1 and raise SessionEnding once.
    while ((count = ::read(g_pipe[0], buffer, sizeof buffer)) > 0) {
        m_last = buffer[count - 1];
        any = true;
    }
    if (any)
        Q_EMIT SessionEnding();
}

} // namespace Quillmere::Tasks::App::Platform
