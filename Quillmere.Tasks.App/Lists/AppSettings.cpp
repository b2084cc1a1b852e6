/*
 * Keeps one process-wide keeper and routes Current and Save through it, falling back to memory
 * when the matching function is not set. The other methods hold the rules that plain member access
 * would miss. Setters change only the object, so a change reaches the keeper when Save is called.
 */
#include "Quillmere.Tasks.App/Lists/AppSettings.h"

#include <utility>

namespace Quillmere::Tasks::App {

namespace {

AppSettings::Keeper& InstalledKeeper()
{
    static AppSettings::Keeper keeper;
    return keeper;
}

} // namespace

void AppSettings::SetLogbookMoveCompleted(const std::optional<QString>& mode)
{
    if (mode && (*mode == u"Immediately" || *mode == u"Manually"))
        m_logbookMoveCompleted = *mode;
    else
        m_logbookMoveCompleted = QStringLiteral("Daily");
}

bool AppSettings::LaterItemsShown(const QString& key) const
{
    return !HiddenLaterLists || !HiddenLaterLists->contains(key, Qt::CaseSensitive);
}

void AppSettings::SetLaterItemsShown(const QString& key, bool shown)
{
    // Even a call that only shows a key turns an absent list into an empty one.
    if (!HiddenLaterLists)
        HiddenLaterLists = QStringList();
    if (shown)
        HiddenLaterLists->removeAll(key);
    else if (!HiddenLaterLists->contains(key, Qt::CaseSensitive))
        HiddenLaterLists->append(key);
}

AppSettings& AppSettings::Current()
{
    if (const Keeper& keeper = InstalledKeeper(); keeper.Current)
        return keeper.Current();
    // SetKeeper copies nothing from this object, so changes made here before a keeper is installed
    // do not carry over.
    static AppSettings inMemory;
    return inMemory;
}

void AppSettings::Save() const
{
    if (const Keeper& keeper = InstalledKeeper(); keeper.Save)
        keeper.Save(*this);
}

void AppSettings::SetKeeper(Keeper keeper)
{
    InstalledKeeper() = std::move(keeper);
}

} // namespace Quillmere::Tasks::App
