/*
 * Creates the drafts and the row menu that the list's actions own.
 */
#include "Quillmere.Tasks.App/Views/ListActions.h"

#include "Quillmere.Tasks.App/Views/ListDrafts.h"
#include "Quillmere.Tasks.App/Views/RowMenu.h"

namespace Quillmere::Tasks::App::Views {

ListActions::ListActions(TodoListView* view)
    : m_view(view), m_drafts(std::make_unique<ListDrafts>(view)), m_menu(std::make_unique<NoRowMenu>())
{
}

// Defined here because unique_ptr needs the complete types, which the header only declares.
ListActions::~ListActions() = default;

} // namespace Quillmere::Tasks::App::Views
