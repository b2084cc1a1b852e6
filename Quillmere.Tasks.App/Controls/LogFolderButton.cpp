#include "Quillmere.Tasks.App/Controls/LogFolderButton.h"

#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Logging/FileLoggerProvider.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"

#include <QDesktopServices>
#include <QDir>

namespace Quillmere::Tasks::App::Controls {

// Clicking the button asks a folder source for a path, makes that directory and passes its URL to
// a launcher. Both are held as replaceable functions, and a step that fails ends the attempt with
// false, which the click itself ignores.
LogFolderButton::LogFolderButton(QWidget* parent)
    : QPushButton(Strings::Get(QStringLiteral("Settings_OpenLogFolder")), parent), m_folder(&RunningLogFolder),
      m_launch([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("LogFolderButton"));
    connect(this, &QPushButton::clicked, this, [this] { OpenFolder(); });
}

std::optional<QString> LogFolderButton::RunningLogFolder()
{
    const auto provider = Logging::AppLog::Provider();
    if (!provider)
        return std::nullopt;
    const QString folder = provider->Folder();
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

bool LogFolderButton::OpenFolder()
{
    // A click handler: nothing may escape into the event loop.
    try {
        // An empty std::function throws when called, so an unset source is treated as no folder.
        const std::optional<QString> folder = m_folder ? m_folder() : std::nullopt;
        if (!folder || folder->isEmpty())
            return false;
        // mkpath also succeeds when the directory already exists.
        if (!QDir().mkpath(*folder))
            return false;
        // Made absolute first, since a relative path would not give a complete file URL.
        return m_launch && m_launch(QUrl::fromLocalFile(QDir(*folder).absolutePath()));
    } catch (...) {
        return false;
    }
}

} // namespace Quillmere::Tasks::App::Controls
