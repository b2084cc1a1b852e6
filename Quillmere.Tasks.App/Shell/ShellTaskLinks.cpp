/*
 * Finds the first web link of the selected to-do, hands it to the system through a launcher, and
 * works out which parent list a to-do can lead to. The key preview and the accelerator share one
 * path: OwnsCommand decides whether the key is taken, Destination finds the link, and Launch
 * checks the address before opening it. Each stage of the route is logged.
 */
#include "Quillmere.Tasks.App/Shell/ShellTaskLinks.h"

#include "Quillmere.Tasks.App/Shell/QuickFindResults.h"
#include "Quillmere.Tasks.Core/TodoLinks.h"

#include <QDesktopServices>

namespace Quillmere::Tasks::App {

bool DesktopUrlLauncher::Open(const QUrl& address)
{
    return QDesktopServices::openUrl(address);
}

ShellTaskLinks::ShellTaskLinks(IUrlLauncher& launcher, Logging::Logger logger)
    : m_launcher(launcher), m_logger(std::move(logger))
{
}

bool ShellTaskLinks::OwnsCommand(const TaskLinkContext& context)
{
    return !context.FocusInTextInput && context.ListVisible && context.SelectedTodo.has_value();
}

std::optional<QUrl> ShellTaskLinks::Destination(const TaskLinkContext& context) const
{
    Logging::AppLog::WebLinkRoute(m_logger, QStringLiteral("invoked"));
    if (OwnsCommand(context)) {
        const auto& todo = *context.SelectedTodo;
        // Missing title or notes count as empty text. Without a link the code falls through to the
        // same log entry as a context that does not own the command.
        auto link = Core::TodoLinks::FirstWebLink(todo.Title.value_or(QString()), todo.Notes.value_or(QString()));
        if (link)
            return link;
    }
    Logging::AppLog::WebLinkRoute(m_logger, QStringLiteral("no destination or outside task context"));
    return std::nullopt;
}

bool ShellTaskLinks::IsWebAddress(const QUrl& address)
{
    // The host test also turns away forms without a host, such as mailto addresses and local file
    // paths.
    if (!address.isValid() || address.isRelative() || address.host().isEmpty())
        return false;
    const auto scheme = address.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool ShellTaskLinks::Launch(const QUrl& address)
{
    Logging::AppLog::WebLinkRoute(m_logger, QStringLiteral("launch requested"));
    // The short circuit keeps a refused address from the launcher; refusal and a launcher's
    // failure are both logged as not accepted.
    const bool accepted = IsWebAddress(address) && m_launcher.Open(address);
    Logging::AppLog::WebLinkLaunch(m_logger, accepted);
    return accepted;
}

void ShellTaskLinks::OpenDestination(const TaskLinkContext& context)
{
    if (auto destination = Destination(context))
        Launch(*destination);
}

void ShellTaskLinks::Preview(const TaskLinkContext& context, bool& handled, const Keyboard::KeyDecision& decision)
{
    if (handled || decision.Recipient != Keyboard::KeyRecipient::Command ||
        decision.Command != Keyboard::ShortcutCommand::OpenLink || decision.Phase != Keyboard::KeyPhase::Preview ||
        !OwnsCommand(context))
        return;
    // The key is taken before the link is looked up, so a selected to-do without a link still
    // consumes it.
    handled = true;
    OpenDestination(context);
}

bool ShellTaskLinks::Open(const TaskLinkContext& context)
{
    if (!OwnsCommand(context))
        return false;
    OpenDestination(context);
    // True means the key was ours, not that something opened; the result of Launch is not passed
    // on.
    return true;
}

std::optional<QString> ParentListAvailability::Target(const Sync::Client::TodoRow& todo, const QString& currentKey,
                                                      const ProjectsById& projects, const AreasById& areas)
{
    Q_UNUSED(currentKey);
    auto key = QuickFindResults::OwnerKey(todo, projects, areas);
    // An owner key with another prefix is treated like no owner at all.
    if (key && (key->startsWith(QLatin1String("project:")) || key->startsWith(QLatin1String("area:"))))
        return key;
    return std::nullopt;
}

} // namespace Quillmere::Tasks::App
