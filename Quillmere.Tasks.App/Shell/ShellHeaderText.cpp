/*
 * Builds the header of a list from its key's kind and id, through one chain of comparisons on the
 * kind. Built-in lists and temporary views take glyph and title from their catalogues, projects,
 * areas and tags are looked up by id in the store's rows, and search has a fixed title. The result
 * is a plain value, so a later change in the store shows only after another call.
 */
#include "Quillmere.Tasks.App/Shell/ShellHeaderText.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/ProjectProgressGlyph.h"
#include "Quillmere.Tasks.App/Lists/Lists.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TemporaryViews.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <cstdint>
#include <utility>

namespace Quillmere::Tasks::App {

namespace {

// Returns a copy of the row, so the result stays valid whatever becomes of the list it was found
// in.
template <typename Row> std::optional<Row> FirstWithId(const QList<Row>& rows, const QString& id)
{
    for (const Row& row : rows) {
        if (row.Id == id)
            return row;
    }
    return std::nullopt;
}

ShellHeaderText Shown(ShellHeaderContent content, std::optional<QString> notes = std::nullopt)
{
    return ShellHeaderText{std::move(content), std::move(notes)};
}

} // namespace

ShellHeaderText ShellHeaderText::For(Sync::Client::LocalStore* store, const QString& kind, const QString& id)
{
    // Checked before the kind, so a null store fails even for "list" and "search", which never
    // read it.
    if (store == nullptr)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));

    if (kind == u"list") {
        const ListDescriptor list = Lists::ByKey(id).value_or(Lists::Inbox());
        return Shown({list.Glyph, std::nullopt, list.Title, std::nullopt});
    }
    if (kind == u"project") {
        const auto project = FirstWithId(store->Projects(), id);
        // "project:" with no id names no project: it reads as a missing one instead of failing the
        // store's id check.
        const auto [done, total] =
            id.isEmpty() ? std::pair<std::int32_t, std::int32_t>{0, 0} : store->ProjectProgress(id);
        const double progress = Controls::ProjectProgressGlyph::FractionOf(done, total);
        // A missing project still gets a header, with an empty title: returning none would leave
        // the previous list's title standing.
        return Shown({std::nullopt, progress, project ? project->Title.value_or(QString()) : QString(), std::nullopt},
                     project ? project->Notes.value_or(QString()) : QString());
    }
    if (kind == u"area") {
        const auto area = FirstWithId(store->Areas(), id);
        return Shown({AreaGlyph, std::nullopt, area ? area->Title.value_or(QString()) : QString(),
                      area ? area->Icon : std::nullopt});
    }
    if (kind == u"view") {
        // The catalogue is asked by whole key, so the prefix split off earlier goes back on: id
        // "x" is looked up as "view:x".
        const auto view = TemporaryViews::ByKey(QStringLiteral("view:") + id);
        if (!view)
            return {};
        return Shown({view->Glyph, std::nullopt, view->Title, std::nullopt});
    }
    if (kind == u"tag") {
        const auto tag = FirstWithId(store->Tags(), id);
        return Shown({TagGlyph, std::nullopt, tag ? tag->Title.value_or(QString()) : QString(), std::nullopt});
    }
    if (kind == u"search")
        return Shown({SearchGlyph, std::nullopt, Strings::Get(QStringLiteral("Views_Search")), std::nullopt});
    // "person" needs the people's titles, which the sidebar's people support reads; any other kind has
    // no header.
    return {};
}

} // namespace Quillmere::Tasks::App
