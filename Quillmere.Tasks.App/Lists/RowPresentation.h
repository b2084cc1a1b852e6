#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.App/Lists/RowAppearance.h"
#include "Quillmere.Tasks.App/Lists/RowContext.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SeriesSnapshot.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <optional>

namespace Quillmere::Tasks::App {

class TodoItem;

// How the same to-do looks in different lists.
class RowPresentation {
public:
    // A null context, row or culture fails with ArgumentNullException ("context", "row", "culture").
    static RowAppearance For(const RowContext* context, const Sync::Client::TodoRow* row, Foundation::Date today,
                             const Foundation::Culture* culture);
    static RowAppearance For(const RowContext& context, const Sync::Client::TodoRow& row, Foundation::Date today,
                             const Foundation::Culture* culture)
    {
        return For(&context, &row, today, culture);
    }

    // Updates the row model from the stored row and applies the list's presentation. A null item fails
    // with ArgumentNullException ("item").
    static void Apply(TodoItem* item, const RowContext& context, const Sync::Client::TodoRow& row,
                      Foundation::Date today, const Foundation::Culture* culture,
                      const std::optional<Sync::Client::Commands::SeriesSnapshot>& series);
};

} // namespace Quillmere::Tasks::App
