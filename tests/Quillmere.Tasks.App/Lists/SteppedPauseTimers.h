/*
 * Lets a test end a completion pause at an exact moment without waiting. Each timer the factory
 * makes shares a state block with this object: Start sets a due time from the common clock, and
 * Step moves the clock and runs what has come due. The factory and its timers point into this
 * object, so it must outlive them.
 */
#pragma once

#include "Quillmere.Tasks.App/Lists/CompletionPauses.h"

#include <QList>

#include <chrono>
#include <functional>
#include <memory>

namespace Quillmere::Testing {

// Pause timers on a clock the test moves: Step ticks every running timer whose time has come.
class SteppedTimers {
public:
    Tasks::App::Views::PauseTimerFactory Factory()
    {
        return [this](std::chrono::milliseconds interval, std::function<void()> tick) {
            auto state = std::make_shared<State>();
            state->Interval = interval;
            state->Tick = std::move(tick);
            state->Now = &m_now;
            m_states.append(state);
            return std::make_unique<Timer>(state);
        };
    }
    void Step(std::chrono::milliseconds by)
    {
        m_now += by;
        // Walks a copy, since a tick may create timers and so append to the list.
        for (const std::weak_ptr<State>& weak : QList<std::weak_ptr<State>>(m_states)) {
            const auto state = weak.lock();
            if (state && state->Running && state->Due <= m_now) {
                // Cleared before the tick, so a tick that starts its timer again leaves it
                // running.
                state->Running = false;
                const auto tick = state->Tick; // the tick may drop its own timer
                tick();
            }
        }
    }
    int Running() const
    {
        int running = 0;
        for (const std::weak_ptr<State>& weak : m_states)
            if (const auto state = weak.lock(); state && state->Running)
                ++running;
        return running;
    }

private:
    struct State {
        std::chrono::milliseconds Interval{};
        std::chrono::milliseconds Due{};
        std::function<void()> Tick;
        const std::chrono::milliseconds* Now = nullptr;
        bool Running = false;
    };
    class Timer final : public Tasks::App::Views::PauseTimer {
    public:
        explicit Timer(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        void Start() override
        {
            // Started at 500 ms with an interval of 1000 ms, it is due at 1500 ms.
            m_state->Due = *m_state->Now + m_state->Interval;
            m_state->Running = true;
        }
        void Stop() override { m_state->Running = false; }

    private:
        std::shared_ptr<State> m_state;
    };

    std::chrono::milliseconds m_now{0};
    // Weak, so a destroyed timer no longer ticks.
    QList<std::weak_ptr<State>> m_states;
};

} // namespace Quillmere::Testing
