// The program's entry point: the application object, the start-up parts, the main window and the
// session's end.
#include "Quillmere.Tasks.App/Host/App.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Controls/AppStyle.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Host/Launch.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Logging/FileLoggerProvider.h"
#include "Quillmere.Tasks.App/Controls/FocusPopupJournal.h"
#include "Quillmere.Tasks.App/Host/MainWindow.h"
#include "Quillmere.Tasks.App/Host/PartsWiring.h"
#include "Quillmere.Tasks.App/Host/ShellServices.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Platform/SessionSignals.h"
#include "Quillmere.Tasks.App/Platform/SystemEvents.h"
#include "Quillmere.Tasks.App/Host/ProcessHosts.h"
#include "Quillmere.Tasks.App/Host/ProductInfo.h"

#include <QApplication>
#include <QInputEvent>
#include <QSessionManager>

#include <cstdlib>
#include <memory>

using namespace Quillmere::Tasks::App;

namespace {

// Every event the UI thread delivers passes here: an exception that escapes a handler is the UI's
// unhandled exception. It is written as "Crashed" ("XAML") and the process ends.
class Application final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            // A key or mouse event carries the modifiers held when it happened: whatever its handlers
            // ask of the key state, they hear those, however late the event is handled.
            if (event->isInputEvent()) {
                const Quillmere::Navigation::KeyState::InHand inHand(static_cast<QInputEvent*>(event)->modifiers());
                return QApplication::notify(receiver, event);
            }
            return QApplication::notify(receiver, event);
        } catch (...) {
            App::LogCrash(QStringLiteral("XAML"), std::current_exception());
            std::abort();
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The arguments as given, before Qt takes its own out: a restart passes them on again.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    Launch::SetArguments(arguments);

    Application application(argc, argv);
    // The parts read the settings and the other host facts through what this hands them.
    PartsWiring::Install();
    Controls::AppStyle::Install();
    QApplication::setApplicationDisplayName(ProductInfo::DisplayName());
    App::Start();
    // Every dialog the theme service styles is journaled as it opens and closes.
    Logging::FocusPopupJournal::InstallThemeHook();

    int code = 0;
    {
        // Installed before the window, so an early SIGTERM is heard instead of ending the process.
        Platform::SessionSignals sessionSignals;
        const std::unique_ptr<Platform::SystemEvents> systemEvents = Platform::SystemEvents::CreateDefault();
        ProcessHosts hosts(systemEvents.get());
        ShellServices services(hosts);
        MainWindow window(hosts, services, [] { return std::make_unique<ShellPage>(); });
        // Keys pressed in the main window go through the program's key dispatcher.
        Keyboard::KeyDispatcher::Instance().RegisterWindow(&window);
        window.show();
        window.activateWindow();
        App::WriteStartLine(&window);
        App::RecoverPreviousNativeCrash();

        QObject::connect(&sessionSignals, &Platform::SessionSignals::SessionEnding, &window, [&window] {
            window.OnSessionEnding();
            QCoreApplication::exit(0);
        });
        // The desktop asks whether the session may end: it may (and can still cancel it itself).
        QObject::connect(
            &application, &QGuiApplication::commitDataRequest, &application, [](QSessionManager&) {},
            Qt::DirectConnection);

        code = QApplication::exec();
    }
    // The log goes last, after every host has written its final lines.
    if (const auto provider = Logging::AppLog::Provider())
        provider->Dispose();
    return code;
}
