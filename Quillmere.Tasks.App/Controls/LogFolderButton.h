#pragma once

#include <QPushButton>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace Quillmere::Tasks::App::Controls {

// The button that opens the folder of the log files in the system's file browser ("Settings_
// OpenLogFolder"). Before the log has started there is no folder and a click does nothing; a folder
// that is missing is made first. The folder goes to the launcher as a file address (never through a
// shell command); file-system and launch errors are swallowed and the click then does nothing
// visible. UI thread only.
class LogFolderButton : public QPushButton {
    Q_OBJECT

public:
    // The folder of the running application log, or none before it started.
    using FolderSource = std::function<std::optional<QString>()>;
    // Opens an address with the desktop's handler; false when it could not.
    using Launcher = std::function<bool(const QUrl&)>;

    explicit LogFolderButton(QWidget* parent = nullptr);

    // Tests replace the folder and the launcher.
    void SetFolderSource(FolderSource source) { m_folder = std::move(source); }
    void SetLauncher(Launcher launcher) { m_launch = std::move(launcher); }

    // What a click does; true when the folder was handed to the launcher and it accepted it.
    bool OpenFolder();

    static std::optional<QString> RunningLogFolder();

private:
    FolderSource m_folder;
    Launcher m_launch;
};

} // namespace Quillmere::Tasks::App::Controls
