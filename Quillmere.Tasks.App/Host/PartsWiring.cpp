/*
 * Registers the host's callbacks and values with the parts at start. The settings keeper goes in
 * first, since the theme callbacks work through AppSettings::Current. The version is fixed here,
 * while the update host is handed over as a callback that looks it up when asked and may give
 * null.
 */
#include "Quillmere.Tasks.App/Host/PartsWiring.h"

#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.App/Host/App.h"
#include "Quillmere.Tasks.App/Host/LanguageStartup.h"
#include "Quillmere.Tasks.App/Host/ProductInfo.h"
#include "Quillmere.Tasks.App/Host/SettingsFile.h"
#include "Quillmere.Tasks.App/Host/UpdateHost.h"
#include "Quillmere.Tasks.App/Settings/SettingsPage.h"
#include "Quillmere.Tasks.App/Settings/UpdateSettings.h"
#include "Quillmere.Tasks.App/Shell/ShellDay.h"

namespace Quillmere::Tasks::App {

void PartsWiring::Install()
{
    SettingsFile::Install();
    ThemeService::SetSetting({[] { return AppSettings::Current().Theme; },
                              [](const QString& name) {
                                  // Current gives a reference, so the change lands in the shared
                                  // settings object before the whole of it is saved.
                                  AppSettings& settings = AppSettings::Current();
                                  settings.Theme = name;
                                  settings.Save();
                              }});
    UpdateSettings::SetProgram({[]() -> UpdateStatus* { return UpdateHost::Current(); }, ProductInfo::Version()});
    SettingsPage::SetStartLanguage([] { return LanguageStartup::Preference(); });
    ShellDay::SetFrameHook(&App::AfterShellFrame);
}

} // namespace Quillmere::Tasks::App
