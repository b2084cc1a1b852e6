#pragma once

#include <QString>

namespace Quillmere::Tasks::App::Views {

// Where the inline card of a list view stands.
enum class CardPhase { Closed = 0, Opening = 1, Open = 2, Closing = 3 };
// What happens to it: open a stored to-do, open a new-to-do draft, the card was laid out, a close was
// asked for, the closed row was laid out.
enum class CardEvent { Expand = 0, Create = 1, Shown = 2, CloseRequested = 3, Closed = 4 };
// Why a card closes: by a key, by a pointer, or because the list moved on.
enum class CardCloseReason { Keyboard = 0, Pointer = 1, Navigation = 2 };
// What the session does after a step: nothing, focus the card, or give focus back to the list.
enum class CardEffect { None = 0, FocusCard = 1, ReturnFocus = 2 };

// The card's phase and the reason of its last close request; a value type with a pure transition table.
struct CardState {
    CardPhase Phase = CardPhase::Closed;
    CardCloseReason Reason = CardCloseReason::Keyboard;

    struct Step;
    // The state after the event, and what to do about it; pairs the table does not list change nothing.
    static Step Next(CardState state, CardEvent event, CardCloseReason reason = CardCloseReason::Keyboard);

    friend bool operator==(const CardState&, const CardState&) = default;

    static QString Name(CardPhase phase);
    static QString Name(CardCloseReason reason);
};

struct CardState::Step {
    CardState State;
    CardEffect Effect = CardEffect::None;
};

inline CardState::Step CardState::Next(CardState state, CardEvent event, CardCloseReason reason)
{
    switch (state.Phase) {
    case CardPhase::Closed:
        if (event == CardEvent::Expand || event == CardEvent::Create)
            return {{CardPhase::Opening, CardCloseReason::Keyboard}, CardEffect::None};
        break;
    case CardPhase::Opening:
        if (event == CardEvent::Shown)
            return {{CardPhase::Open, CardCloseReason::Keyboard}, CardEffect::FocusCard};
        if (event == CardEvent::CloseRequested)
            return {{CardPhase::Closing, reason}, CardEffect::None};
        break;
    case CardPhase::Open:
        if (event == CardEvent::CloseRequested)
            return {{CardPhase::Closing, reason}, CardEffect::None};
        break;
    case CardPhase::Closing:
        if (event == CardEvent::Closed)
            return {{CardPhase::Closed, CardCloseReason::Keyboard},
                    state.Reason == CardCloseReason::Keyboard ? CardEffect::ReturnFocus : CardEffect::None};
        break;
    }
    return {state, CardEffect::None};
}

inline QString CardState::Name(CardPhase phase)
{
    switch (phase) {
    case CardPhase::Closed:
        return QStringLiteral("Closed");
    case CardPhase::Opening:
        return QStringLiteral("Opening");
    case CardPhase::Open:
        return QStringLiteral("Open");
    case CardPhase::Closing:
        return QStringLiteral("Closing");
    }
    return QString::number(static_cast<int>(phase));
}

inline QString CardState::Name(CardCloseReason reason)
{
    switch (reason) {
    case CardCloseReason::Keyboard:
        return QStringLiteral("Keyboard");
    case CardCloseReason::Pointer:
        return QStringLiteral("Pointer");
    case CardCloseReason::Navigation:
        return QStringLiteral("Navigation");
    }
    return QString::number(static_cast<int>(reason));
}

} // namespace Quillmere::Tasks::App::Views
