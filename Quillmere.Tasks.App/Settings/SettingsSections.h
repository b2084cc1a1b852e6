#pragma once

#include "Quillmere.Tasks.App/Settings/BackupSettings.h"

namespace Quillmere::Tasks::App {

class AccountSettings;
class SettingsPage;
class SourceSettings;
class UpdateSettings;

// The sections the settings page hosts beside its general settings: the account section (with its
// device list), the backup section, the sources section and the update section, each put into the
// page's host for it. UI thread.
class SettingsSections {
public:
    struct Sections {
        AccountSettings* Account = nullptr;
        BackupSettings* Backup = nullptr;
        SourceSettings* Sources = nullptr;
        UpdateSettings* Updates = nullptr;
    };

    // Builds the four sections into the page's hosts (once: a page that has them keeps them).
    static Sections Plug(SettingsPage& page);
    // The sections of the page, none before Plug.
    static Sections Of(const SettingsPage& page);
    // Hands the window's restore procedure to the page's backup section.
    static void SetRestore(const SettingsPage& page, BackupSettings::RestoreCallback restore);
};

} // namespace Quillmere::Tasks::App
