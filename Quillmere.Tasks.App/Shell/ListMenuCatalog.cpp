/*
 * Holds the fixed content of the project and area menus. Items gives the entry ids in order and
 * Describe turns each into what is shown, while ListEntityMenu::Invoke branches on the same id
 * strings. A new id therefore has to be added in all three places.
 */
#include "Quillmere.Tasks.App/Shell/ListMenuCatalog.h"

namespace Quillmere::Tasks::App {

QStringList ListMenuCatalog::Items(const QString& kind, bool areaHasIcon)
{
    const QString separator = QString::fromLatin1(Separator);
    if (kind == u"project")
        return {QString::fromLatin1(Complete), QStringLiteral("Move"),           QStringLiteral("Tags"),
                separator,                     QStringLiteral("Rename"),         QStringLiteral("DeleteProject")};
    if (kind == u"area") {
        // With an icon the area's list has eight ids, RemoveIcon right after SetIcon; without one
        // it has seven. The last separator keeps DeleteArea apart in both cases.
        QStringList items{QStringLiteral("NewProject"), separator, QStringLiteral("Rename"), QStringLiteral("Tags"),
                          QStringLiteral("SetIcon")};
        if (areaHasIcon)
            items.append(QStringLiteral("RemoveIcon"));
        items.append(separator);
        items.append(QStringLiteral("DeleteArea"));
        return items;
    }
    // An empty list is what makes ListEntityMenu::Popup show no menu.
    return {};
}

ListMenuEntry ListMenuCatalog::Describe(const QString& id)
{
    if (id == QLatin1String(Separator))
        return {};
    if (id == QLatin1String(Complete))
        return {QStringLiteral("ListMenu_Complete"), QStringLiteral("ProjectComplete"), std::nullopt};
    if (id == u"Move")
        return {QStringLiteral("RowMenu_Move"), QStringLiteral("ProjectMove"), std::nullopt};
    if (id == u"Tags")
        return {QStringLiteral("RowMenu_Tags"), QStringLiteral("AddTags"), std::nullopt};
    if (id == u"Rename")
        return {QStringLiteral("ShellPage_RenameList.Text"), QStringLiteral("RenameList"),
                Keyboard::ShortcutCommand::Rename};
    if (id == u"SetIcon")
        return {QStringLiteral("ShellPage_SetIcon.Text"), QStringLiteral("SetIcon"), std::nullopt};
    if (id == u"RemoveIcon")
        return {QStringLiteral("ShellPage_RemoveIcon.Text"), QStringLiteral("RemoveIcon"), std::nullopt};
    if (id == u"NewProject")
        return {QStringLiteral("ListMenu_NewProject"), QStringLiteral("AreaNewProject"), std::nullopt};
    // Both delete entries share the automation id "DeleteList" and differ only in their text.
    if (id == u"DeleteProject")
        return {QStringLiteral("ListMenu_DeleteProject"), QStringLiteral("DeleteList"), std::nullopt};
    return {QStringLiteral("ListMenu_DeleteArea"), QStringLiteral("DeleteList"), std::nullopt};
}

// ListEntityMenu::AddComplete pairs these by position with its header actions, so order and count
// must change together there.
QList<ListMenuEntry> ListMenuCatalog::CompleteEntries()
{
    return {{QStringLiteral("RowMenu_MarkCompleted"), QStringLiteral("CompleteProject"), std::nullopt},
            {QStringLiteral("RowMenu_MarkCanceled"), QStringLiteral("CancelProject"), std::nullopt}};
}

} // namespace Quillmere::Tasks::App
