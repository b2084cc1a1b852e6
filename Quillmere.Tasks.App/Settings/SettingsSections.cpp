/*
 * Fills the settings page's host widgets with their sections and finds them again later. The
 * host's child list is the only record of what was plugged in, so no state is kept here: Plug
 * creates what is missing, while Of and SetRestore look it up.
 */
#include "Quillmere.Tasks.App/Settings/SettingsSections.h"

#include "Quillmere.Tasks.App/Settings/AccountSettings.h"
#include "Quillmere.Tasks.App/Settings/SettingsPage.h"
#include "Quillmere.Tasks.App/Settings/SourceSettings.h"
#include "Quillmere.Tasks.App/Settings/UpdateSettings.h"

#include <QLayout>

namespace Quillmere::Tasks::App {

namespace {

template <typename Section> Section* Find(QWidget* host)
{
    // Direct children only: a widget of the same type nested deeper does not count as the host's
    // section. Null when there is none.
    return host->findChild<Section*>(QString(), Qt::FindDirectChildrenOnly);
}

template <typename Section> Section* Put(QWidget* host)
{
    if (auto* existing = Find<Section>(host))
        return existing;
    // The host as parent makes the section a direct child, which is what Find looks for on the
    // next call.
    auto* section = new Section(host);
    host->layout()->addWidget(section);
    return section;
}

} // namespace

SettingsSections::Sections SettingsSections::Plug(SettingsPage& page)
{
    return {Put<AccountSettings>(page.AccountHost()), Put<BackupSettings>(page.BackupHost()),
            Put<SourceSettings>(page.SourcesHost()), Put<UpdateSettings>(page.UpdatesHost())};
}

SettingsSections::Sections SettingsSections::Of(const SettingsPage& page)
{
    return {Find<AccountSettings>(page.AccountHost()), Find<BackupSettings>(page.BackupHost()),
            Find<SourceSettings>(page.SourcesHost()), Find<UpdateSettings>(page.UpdatesHost())};
}

void SettingsSections::SetRestore(const SettingsPage& page, BackupSettings::RestoreCallback restore)
{
    // Before Plug there is no backup section and the callback is dropped, so call this afterwards.
    if (BackupSettings* backup = Of(page).Backup)
        backup->SetRestore(std::move(restore));
}

} // namespace Quillmere::Tasks::App
