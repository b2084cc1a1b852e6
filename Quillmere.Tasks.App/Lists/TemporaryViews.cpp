/*
 * Keeps a fixed catalogue of four views and translates between a view and its "view:" key. The
 * accessors, the key lookup and the reset all work on one shared catalogue, so a reset reaches
 * every accessor.
 */
#include "Quillmere.Tasks.App/Lists/TemporaryViews.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/ListCatalogue.h"

namespace Quillmere::Tasks::App {

namespace {

const QString ViewPrefix = QStringLiteral("view:");

ListCatalogue<4>& Catalogue()
{
    // The accessors below pick their view by position, so moving a row here without changing them
    // would make Deadlines() answer another view.
    static ListCatalogue<4> catalogue({{
        {u"all-projects", u"Views_AllProjects", 0xE71D},
        {u"deadlines", u"Views_Deadlines", 0xE7C1},
        {u"repeating", u"Views_Repeating", 0xE8EE},
        {u"logged-projects", u"Views_LoggedProjects", 0xE930},
    }});
    return catalogue;
}

} // namespace

const ListDescriptor& TemporaryViews::AllProjects()
{
    return Catalogue().At(0);
}
const ListDescriptor& TemporaryViews::Deadlines()
{
    return Catalogue().At(1);
}
const ListDescriptor& TemporaryViews::Repeating()
{
    return Catalogue().At(2);
}
const ListDescriptor& TemporaryViews::LoggedProjects()
{
    return Catalogue().At(3);
}

const QList<ListDescriptor>& TemporaryViews::All()
{
    return Catalogue().All();
}

QString TemporaryViews::Key(const ListDescriptor* view)
{
    if (!view)
        throw Foundation::ArgumentNullException(QStringLiteral("view"));
    return ViewPrefix + view->Key;
}

std::optional<ListDescriptor> TemporaryViews::ByKey(const QString& key)
{
    if (key.isNull() || !key.startsWith(ViewPrefix, Qt::CaseSensitive))
        return std::nullopt;
    // "view:deadlines" leaves "deadlines", which must equal a view's Key exactly, case included.
    const QString id = key.mid(ViewPrefix.size());
    for (const ListDescriptor& view : All())
        if (view.Key == id)
            return view;
    return std::nullopt;
}

bool TemporaryViews::IsTemporary(const QString& key)
{
    if (key.isNull())
        return false;
    // Just the prefix counts: "view:unknown" is temporary here although ByKey finds no view for
    // it.
    return key.startsWith(ViewPrefix, Qt::CaseSensitive) || key.startsWith(u"tag:", Qt::CaseSensitive) ||
           key.startsWith(u"search:", Qt::CaseSensitive);
}

void TemporaryViews::ResetForTesting()
{
    Catalogue().Reset();
}

} // namespace Quillmere::Tasks::App
