#pragma once

#include "Quillmere.Tasks.Core/RepeatRule.h"

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client::Commands {

// The stored JSON form of a repeat rule, the value of the to-do field "repeat_rule": one compact
// object such as {"mode":"schedule","unit":"week","every":2,"start":"2025-03-05","days":["mon","fri"],
// "ends":{"after":10},"reminders":false}. Every reader of a stored rule goes through Parse, which is
// also the guard of the rule's value ranges the scheduler relies on. Stateless; any thread.
class RepeatRuleCodec {
public:
    // The rule's JSON text. An absent rule fails with ArgumentNullException("rule").
    static QString ToJson(const std::optional<Tasks::Core::RepeatRule>& rule);

    // The rule read from the text, or none when the text is not a valid rule. Never fails.
    // A member named twice is read from its first occurrence.
    static std::optional<Tasks::Core::RepeatRule> Parse(const QString& json);
};

} // namespace Quillmere::Tasks::Sync::Client::Commands
