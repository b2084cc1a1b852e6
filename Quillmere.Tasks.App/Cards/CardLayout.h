#pragma once

#include <functional>

class QWidget;

namespace Quillmere::Tasks::App::Views {

// Waiting for a card to be laid out: the action runs once, the first time the condition holds while the
// element is shown (checked at once, then after each show, resize or layout request of the element, each
// check in a queued call). Answers a cancel action; the wait also ends with the element. UI thread.
class CardLayout {
public:
    static std::function<void()> After(QWidget* element, std::function<bool()> condition, std::function<void()> action);
};

// Whether the ancestor is the element itself or one of its parents.
class CardLook {
public:
    static bool Within(const QWidget* element, const QWidget* ancestor);
};

} // namespace Quillmere::Tasks::App::Views
