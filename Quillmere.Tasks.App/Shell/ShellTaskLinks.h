#pragma once

#include "Quillmere.Tasks.App/Keyboard/KeyDecision.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Lists/Sections.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace Quillmere::Tasks::App {

// Hands an address to the system's default handler; true when the handler accepted it.
class IUrlLauncher {
public:
    virtual ~IUrlLauncher() = default;
    virtual bool Open(const QUrl& address) = 0;
};

// The program's launcher: QDesktopServices.
class DesktopUrlLauncher final : public IUrlLauncher {
public:
    bool Open(const QUrl& address) override;
};

// What the page knows at the moment the open-link command arrives.
struct TaskLinkContext {
    bool FocusInTextInput = false;
    // The list area and the list view are both visible.
    bool ListVisible = false;
    // The stored row of the list view's selected to-do, when one is selected and stored.
    std::optional<Sync::Client::TodoRow> SelectedTodo;
};

// Opens the first web link of the selected to-do (Ctrl+Alt+Enter), from the page's key preview or
// from its accelerator.
class ShellTaskLinks {
public:
    explicit ShellTaskLinks(IUrlLauncher& launcher, Logging::Logger logger = Logging::AppLog::For(QStringLiteral("App")));

    // True when focus is not in a text input, the list is visible and a stored to-do is selected.
    static bool OwnsCommand(const TaskLinkContext& context);

    // The first web link of the selected to-do, title before notes; none (logged) otherwise.
    std::optional<QUrl> Destination(const TaskLinkContext& context) const;

    // Opens an http or https address; any other address is refused without reaching the launcher,
    // since link texts come from synced and imported to-dos. True when the launcher accepted it.
    bool Launch(const QUrl& address);

    // The key preview's part: takes the key (sets handled) when it is the open-link command in the
    // preview phase and the command is ours; otherwise leaves it alone.
    void Preview(const TaskLinkContext& context, bool& handled, const Keyboard::KeyDecision& decision);

    // The accelerator's handler; returns whether the accelerator was handled.
    bool Open(const TaskLinkContext& context);

    static bool IsWebAddress(const QUrl& address);

private:
    void OpenDestination(const TaskLinkContext& context);

    IUrlLauncher& m_launcher;
    Logging::Logger m_logger;
};

// Whether a to-do has a parent list quick find can reveal: its project or area, nothing else.
class ParentListAvailability {
public:
    // The key of the to-do's open project or its area; none for a to-do outside both (Inbox) and for
    // one in the Logbook. The current key does not change the answer.
    static std::optional<QString> Target(const Sync::Client::TodoRow& todo, const QString& currentKey,
                                         const ProjectsById& projects, const AreasById& areas);
};

} // namespace Quillmere::Tasks::App
