#pragma once

#include "Quillmere.Tasks.App/Lists/ListDescriptor.h"

#include <QList>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::App {

// The seven built-in lists. Titles are looked up through Strings once, at first use, and kept.
class Lists {
public:
    static const ListDescriptor& Inbox();
    static const ListDescriptor& Today();
    static const ListDescriptor& Upcoming();
    static const ListDescriptor& Anytime();
    static const ListDescriptor& Someday();
    static const ListDescriptor& Logbook();
    static const ListDescriptor& Trash();

    // The working five followed by Logbook and Trash.
    static const QList<ListDescriptor>& All();

    // The list whose bare id equals the text ("today", not "list:today"); none for any other text and
    // for a null text.
    static std::optional<ListDescriptor> ByKey(const QString& key);

    // Forgets the resolved titles, so the next use reads them in the current language.
    static void ResetForTesting();
};

} // namespace Quillmere::Tasks::App
