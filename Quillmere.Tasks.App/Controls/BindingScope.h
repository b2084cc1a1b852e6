#pragma once

namespace Quillmere::Tasks::App::Controls {

// Sets a control's binding flag for the life of the scope and clears it on every way out, a throw
// included, so a failed bind never leaves the control deaf to the user.
class BindingScope {
public:
    explicit BindingScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BindingScope() { m_flag = false; }
    BindingScope(const BindingScope&) = delete;
    BindingScope& operator=(const BindingScope&) = delete;

private:
    bool& m_flag;
};

} // namespace Quillmere::Tasks::App::Controls
