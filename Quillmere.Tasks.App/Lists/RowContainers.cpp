/*
 * Gives a list's row container the automation texts, height, focus and pointer behaviour and
 * context menu that suit its row object. Prepare finds the row's kind by casts, fills a Dress with
 * what that kind needs and hands it to Apply, which writes it to the container in one place.
 * Nothing is kept between calls, so Prepare can run again on the same container for another row.
 */
#include "Quillmere.Tasks.App/Lists/RowContainers.h"

#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.App/Lists/GroupHeader.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Lists/ProjectItem.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/InboxDepartureNotice.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/RowMenu.h"

#include <QtMath>

namespace Quillmere::Tasks::App::Views {

namespace {

using Controls::Automation;

// The defaults are those of a plain row: no height, no tab stop, hit-testable, no menu. A branch
// of Prepare states only where its kind differs.
struct Dress {
    QString Id;
    std::optional<QString> Name;
    std::optional<QString> HelpText;
    int MinimumHeight = 0;
    bool TabStop = false;
    bool HitTestVisible = true;
    QMenu* Menu = nullptr;
};

void Apply(RowContainer* container, const Dress& dress)
{
    Automation::SetId(container, dress.Id);
    if (dress.Name)
        Automation::SetName(container, *dress.Name);
    if (dress.HelpText)
        Automation::SetHelpText(container, *dress.HelpText);
    // These are written on every call, defaults included, so a recycled container loses the
    // height, tab stop and menu of the row it showed before.
    container->SetMinimumRowHeight(dress.MinimumHeight);
    container->SetTabStop(dress.TabStop);
    container->SetHitTestVisible(dress.HitTestVisible);
    container->SetContextMenu(dress.Menu);
}

} // namespace

int RowContainers::RowHeight(const TodoListOptions& options, bool hasSubtitle)
{
    const bool subtitle = options.ShowSubtitle && hasSubtitle;
    const qreal height = Controls::Theme::Number(subtitle ? QStringLiteral("TodoRowWithSubtitleMinHeight")
                                                          : QStringLiteral("TodoRowMinHeight"));
    // Rounded up to a whole number, so the row is not made lower than the theme asks: 40.5 gives
    // 41.
    return qCeil(height);
}

void RowContainers::Prepare(RowContainer* container, QObject* row, const TodoListOptions& options, RowMenu* rowMenu)
{
    if (!container || !row)
        return;
    Dress dress;
    if (qobject_cast<InboxDepartureNotice*>(row)) {
        dress.Id = QStringLiteral("InboxDepartures");
    } else if (auto* header = qobject_cast<GroupHeader*>(row)) {
        dress.Id = QStringLiteral("Group_") + header->Key();
        dress.Name = header->Caption() ? header->Title() + u' ' + *header->Caption() : header->Title();
        dress.HitTestVisible = header->ProjectId().has_value() || header->Link().has_value();
    } else if (auto* todo = qobject_cast<TodoItem*>(row)) {
        dress.Id = QStringLiteral("Todo_") + todo->Id();
        dress.Name = todo->Title().isEmpty() ? Strings::Get(QStringLiteral("Todo_Placeholder")) : todo->Title();
        dress.HelpText = Controls::TodoRow::Describe(todo);
        dress.MinimumHeight = RowHeight(options, todo->Subtitle().has_value());
        dress.TabStop = true;
        // ListRowMenu::For looks at the menu the container still holds and may return that same
        // one, so it has to run before Apply sets the menu.
        dress.Menu = rowMenu ? rowMenu->For(container, todo) : nullptr;
    } else if (auto* heading = qobject_cast<HeadingItem*>(row)) {
        dress.Id = QStringLiteral("Heading_") + heading->Id();
        // a new heading has no title until one is typed
        dress.Name = heading->Title().isEmpty() ? Strings::Get(QStringLiteral("Heading_Placeholder")) : heading->Title();
        dress.TabStop = true;
    } else if (auto* project = qobject_cast<ProjectItem*>(row)) {
        dress.Id = QStringLiteral("Project_") + project->Id();
        dress.Name = project->Title();
        dress.MinimumHeight = RowHeight(options, project->Subtitle().has_value());
        dress.TabStop = true;
    } else {
        return;
    }
    Apply(container, dress);
}

} // namespace Quillmere::Tasks::App::Views
