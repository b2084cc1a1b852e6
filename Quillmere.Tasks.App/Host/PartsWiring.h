#pragma once

namespace Quillmere::Tasks::App {

// Hands the parts what they read of the host: the settings file as the keeper of the settings, the
// theme setting for the theme service, the update host and the program's version for the update
// section, the language read at start for the settings page, and the frame watch for the shell's day
// timer. (The open data installs itself on AppData's first use.) Called once at start, before any part
// is made; the App tests' main calls it too.
class PartsWiring {
public:
    static void Install();
};

} // namespace Quillmere::Tasks::App
