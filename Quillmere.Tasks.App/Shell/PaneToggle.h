#pragma once

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>

namespace Quillmere::Tasks::App {

class PaneContainer;
class PaneTransition;

// What a failed pane change reports: its 32-bit status code, its message and the named details the
// platform attached to it ("Description", "RestrictedDescription", ...).
struct PaneErrorRecord {
    std::int32_t HResult = 0;
    QString Message;
    QVariantMap Data;
};

// A pane change the platform refused; PaneToggle logs it and carries on. Any other exception from a
// pane change reaches the caller.
class PaneChangeException : public Foundation::Exception {
public:
    explicit PaneChangeException(PaneErrorRecord record)
        : Foundation::Exception(record.Message), m_record(std::move(record)) {}
    const PaneErrorRecord& Record() const noexcept { return m_record; }

private:
    PaneErrorRecord m_record;
};

// The details of a failed pane change as one line of text.
class PaneRestrictedError {
public:
    // "Description", "RestrictedDescription", "RestrictedErrorReference" and "RestrictedCapabilitySid",
    // in this order, those whose value is a text, as key "=" value joined with "; "; CaptureNative when
    // there is none. Pure but for that fallback.
    static QString Capture(const PaneErrorRecord& error);
    // The thread's own error information. This platform keeps none for the calling thread, so the
    // answer is always "unavailable (0x00000000)".
    static QString CaptureNative();
};

// The one way the program opens and closes the shell's side pane: one transition at a time
// (PaneTransition, one per pane, created by Attach and living as long as the pane), a request made
// meanwhile kept as the latest and re-run after the transition; a refused change logged as
// "PaneToggleFailed" with the pane's state. UI thread.
class PaneToggle {
public:
    // The pane's transition, created on first use: follows the pane's opening, opened, closing and
    // closed events and logs them (the "Focus" logger when none is given).
    static PaneTransition* Attach(PaneContainer* pane, Logging::Logger focus = {});

    // Requests the state: nothing when the pane has it already; "accepted" and changed, or "queued"
    // until the running transition ends. A refused change frees the gate and is logged; any other
    // exception frees the gate and propagates.
    static void SetOpen(PaneContainer* pane, bool open);

    // The change itself, where a test puts a failing one (none: the pane's own SetPaneOpen), and the
    // loggers of the transition lines and of a failure (none: "Focus" and "App").
    using Change = std::function<void(PaneContainer& pane, bool open)>;
    struct Loggers {
        Logging::Logger Focus;
        Logging::Logger App;
    };
    static void SetOpen(PaneContainer* pane, bool open, const Change& change, const Loggers& loggers);

    // Runs one pane change: a PaneChangeException is logged (PaneToggleFailed: its code, OneLine of its
    // message and of PaneRestrictedError::Capture, and the state text) and goes no further; any other
    // exception propagates.
    static void Invoke(const std::function<void()>& action, const Logging::Logger& logger,
                       const std::function<QString()>& state);

    // The text with every carriage return and line feed replaced by a space.
    static QString OneLine(const QString& text);

    // The state text of a failure report for the pane, whose state before the request was wasOpen.
    static QString StateText(const PaneContainer& pane, bool wasOpen);
};

} // namespace Quillmere::Tasks::App
