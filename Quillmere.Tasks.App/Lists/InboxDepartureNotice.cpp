/*
 * Turns a count into the notice's message: Update gets the counted text from Strings::Plural and
 * stores it through SetNotifying, which is handed the signal to raise.
 */
#include "Quillmere.Tasks.App/Lists/InboxDepartureNotice.h"

#include "Quillmere.Tasks.App/Lists/RowModelSetter.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"

namespace Quillmere::Tasks::App::Views {

InboxDepartureNotice::InboxDepartureNotice(QObject* parent) : QObject(parent) {}

void InboxDepartureNotice::Update(std::int64_t count)
{
    SetNotifying(m_message, Strings::Plural(QStringLiteral("Inbox_MovedOut"), count), "Message",
                 [this](const QString& name) { Q_EMIT propertyChanged(name); });
}

} // namespace Quillmere::Tasks::App::Views
