/*
 * Connects the quick-find popup to the shell: it decides when typing opens it, supplies its rows
 * from the store and reports where a choice leads. Open builds the popup on first use and hands
 * its content a row function from Results, which works on a snapshot of lists and counts but
 * searches to-dos afresh for each query. Each search also fills m_todos, which Destination needs
 * later to find a chosen to-do's list. A choice is parked in m_pending, the popup is hidden, and
 * Navigation is raised only from its closed signal.
 */
#include "Quillmere.Tasks.App/Shell/QuickFindHost.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Shell/QuickFind.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Keyboard/KeyFocusAdapter.h"
#include "Quillmere.Tasks.App/Keyboard/KeyOwnership.h"
#include "Quillmere.Tasks.App/Keyboard/KeyboardLayouts.h"
#include "Quillmere.Tasks.App/Lists/Lists.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.Core/KeyboardLayoutSwap.h"
#include "Quillmere.Tasks.Sync.Client/Commands/ContactQueries.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"

#include <QLineEdit>
#include <QWidget>

#include <algorithm>

namespace Quillmere::Tasks::App {

namespace {

// Marks the one row that Results supplies with today's counts.
const QString TodayKey = QStringLiteral("list:today");

// Indexes rows by Id. When an Id occurs twice the first row wins, since later ones are not
// inserted.
template <typename Row> QHash<QString, Row> ById(const QList<Row>& rows)
{
    QHash<QString, Row> map;
    for (const Row& row : rows)
        if (!map.contains(row.Id))
            map.insert(row.Id, row);
    return map;
}

bool Holds(const QList<Sync::Client::TodoRow>& rows, const QString& id)
{
    return std::any_of(rows.cbegin(), rows.cend(), [&](const Sync::Client::TodoRow& row) { return row.Id == id; });
}

} // namespace

QuickFindHost::QuickFindHost(std::shared_ptr<Sync::Client::LocalStore> store,
                             std::shared_ptr<Foundation::TimeProvider> time, QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_time(std::move(time))
{
    // The store has to be checked first, because the fallback clock is taken from it.
    if (!m_store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    if (!m_time)
        m_time = m_store->TimeShared();
}

// The key handler captures this and must not outlive the host. The popup is created without a
// parent, so the host deletes it here; the QPointer is null if it was never built or is already
// gone.
QuickFindHost::~QuickFindHost()
{
    if (m_router)
        Keyboard::KeyDispatcher::Instance().Remove(m_router);
    delete m_popup.data();
}

void QuickFindHost::Attach(QWidget* page, std::function<bool()> canOpen, std::function<void(const QString&)> open)
{
    if (!page)
        throw Foundation::ArgumentNullException(QStringLiteral("page"));
    if (!canOpen)
        throw Foundation::ArgumentNullException(QStringLiteral("canOpen"));
    if (!open)
        throw Foundation::ArgumentNullException(QStringLiteral("open"));
    // Attaching again replaces the earlier handler, so one host never answers the same key twice.
    // Zero in m_router means that none is registered.
    if (m_router)
        Keyboard::KeyDispatcher::Instance().Remove(m_router);
    const QPointer<QWidget> root(page);
    m_router = Keyboard::KeyDispatcher::Instance().AddBubble(
        page, [this, root, canOpen = std::move(canOpen), open = std::move(open)](const Keyboard::KeyInput& input) {
            // Accepts exactly one UTF-16 unit: keys without text, longer input and characters
            // outside the basic plane are passed over. The guarded pointer covers a page that was
            // destroyed while the handler stayed registered.
            if (!root || input.Text.size() != 1)
                return false;
            Keyboard::KeyFocus focus = Keyboard::KeyFocusAdapter::Capture(root, Keyboard::ShortcutScope::Shell);
            // The answer of canOpen enters the key decision as the list's visibility, so it is
            // asked anew for each character.
            focus.ListVisible = canOpen();
            const Keyboard::KeyDecision decision =
                Keyboard::KeyOwnership::Resolve(focus, 0, input.Modifiers, input.Text.front().unicode());
            if (IsOpen())
                return false;
            if (decision.Command != Keyboard::ShortcutCommand::QuickFindCharacter)
                return false;
            open(input.Text);
            return true;
        });
}

Controls::PopupHost* QuickFindHost::Popup() const
{
    return m_popup.data();
}

bool QuickFindHost::IsOpen() const
{
    return m_popup && m_popup->IsOpen();
}

// Builds the popup and its content once; later openings reuse both, so the signals are connected a
// single time.
void QuickFindHost::EnsurePopup()
{
    if (m_popup)
        return;
    m_popup = new Controls::PopupHost(QStringLiteral("QuickFindHost"));
    m_popup->setObjectName(QStringLiteral("QuickFindPopup"));
    m_content = new Controls::QuickFind(m_store, m_time);
    m_popup->SetContent(m_content);
    connect(m_content, &Controls::QuickFind::Chosen, this, [this](const QuickFindEntry& entry) {
        // Must be set before hide, because the closed handler reads it and may run during that
        // call. Dismissed hides without setting it, so nothing is raised then.
        m_pending = Destination(entry);
        m_popup->hide();
    });
    connect(m_content, &Controls::QuickFind::Dismissed, this, [this] { m_popup->hide(); });
    connect(m_popup, &Controls::PopupHost::closed, this, [this] {
        if (!m_pending)
            return;
        // Copied and cleared before the signal goes out: a slot that opens and closes quick find
        // again would otherwise find the old choice still waiting and raise it twice.
        const QuickFindNavigation navigation = *m_pending;
        m_pending.reset();
        Q_EMIT Navigation(navigation);
    });
}

void QuickFindHost::Open(QWidget* anchor, const QString& text, const QStringList& history, const QString& currentKey)
{
    if (!anchor)
        throw Foundation::ArgumentNullException(QStringLiteral("anchor"));
    EnsurePopup();
    // Two thirds of the anchor's height, multiplied first to limit the rounding loss: 900 gives
    // 600. An anchor without height gives 0, which the content takes as no limit.
    const int maxHeight = anchor->height() > 0 ? anchor->height() * 2 / 3 : 0;
    // The content's Open throws on a null text, so a null one is replaced by a non-null string
    // here.
    m_content->Open(text.isNull() ? QString(u""_qs) : text, Results(history, currentKey), maxHeight);
    // A top-level popup does not inherit the window's palette: it takes the theme current now.
    ThemeService::Themed(m_popup);
    // Centred under the point (half the anchor's width, 8) of the anchor.
    m_popup->ShowUnder(anchor, QPoint(anchor->width() / 2, 8));
    // The content took the focus in its own Open, before the popup was shown, so the query box is
    // focused again now that it is on screen.
    m_content->QueryBox()->setFocus(Qt::PopupFocusReason);
}

// Everything read up front stays fixed for the life of the returned function. The lists and maps
// sit behind shared pointers, so copying the function does not copy them, and the captured store
// pointer keeps the store alive.
std::function<QList<QuickFindEntry>(const QString&)> QuickFindHost::Results(const QStringList& history,
                                                                            const QString& currentKey)
{
    const QList<Sync::Client::ProjectRow> projects = m_store->Projects();
    const QList<Sync::Client::AreaRow> areas = m_store->Areas();
    const QList<Sync::Client::HeadingRow> headings = m_store->OpenProjectHeadings();
    const QList<Sync::Client::TagRow> tags = m_store->Tags();
    const QList<Sync::Client::ContactRow> contacts = Sync::Client::Commands::ContactQueries::Contacts(m_store.get());
    auto targets = std::make_shared<const QList<QuickFindTarget>>(
        QuickFindResults::Targets(&projects, &areas, &headings, &tags, &contacts));
    auto projectsById = std::make_shared<const ProjectsById>(ById(projects));
    auto areasById = std::make_shared<const AreasById>(ById(areas));
    const QList<Core::KeyboardLayoutSwap> swaps = Keyboard::KeyboardLayouts::Instance().Swaps();
    const Foundation::Date today = DeadlineText::Today(m_time);
    const auto due = static_cast<std::int32_t>(m_store->TodayDueCount(today));
    // Today's count without the due ones, so the two numbers never overlap: 7 to-dos with 2 due
    // show as a badge of 2 and a count of 5.
    const auto others = static_cast<std::int32_t>(m_store->TodayCount(today)) - due;

    const QPointer<QuickFindHost> self(this);
    return [self, store = m_store, targets, projectsById, areasById, swaps, due, others, history,
            currentKey](const QString& text) {
        const QString trimmed = text.trimmed();
        QList<QuickFindEntry> rows;
        // Blank text does not search the store; it lists recent targets instead.
        if (trimmed.isEmpty()) {
            rows = QuickFindResults::Recent(*targets, history, currentKey);
        } else {
            const QStringList readings = Core::KeyboardLayoutSwap::Readings(trimmed, swaps);
            // The text goes to the search as typed: the store matches it as a value, never as a pattern.
            const QList<Sync::Client::TodoRow> found = store->SearchTodos(text, readings, QuickFindResults::MaxTodos);
            // Only the latest search is kept, matching the rows on screen. If the host is gone the
            // function still answers rows and just skips this.
            if (self) {
                self->m_todos.clear();
                for (const Sync::Client::TodoRow& row : found)
                    self->m_todos.insert(row.Id, row);
            }
            rows = QuickFindResults::For(text, readings, *targets, found, *projectsById, *areasById);
        }
        for (QuickFindEntry& row : rows) {
            if (row.Key == TodayKey) {
                QuickFindEntry copy = row;
                copy.Due = due;
                copy.Count = others;
                row = copy;
            }
        }
        return rows;
    };
}

// Project, area and other owners that QuickFindResults can tell come first; only then are the
// lists tried in order, each read only if the ones before it lack the to-do. One held by both
// Today and Upcoming thus leads to "list:today".
QString QuickFindHost::OwnerKey(const Sync::Client::TodoRow& todo)
{
    const ProjectsById projects = ById(m_store->Projects());
    const AreasById areas = ById(m_store->Areas());
    if (const std::optional<QString> key = QuickFindResults::OwnerKey(todo, projects, areas))
        return *key;
    const Foundation::Date today = DeadlineText::Today(m_time);
    if (Holds(m_store->Inbox(today), todo.Id))
        return QStringLiteral("list:inbox");
    if (Holds(m_store->Today(today), todo.Id))
        return QStringLiteral("list:today");
    if (Holds(m_store->Upcoming(today), todo.Id))
        return QStringLiteral("list:upcoming");
    if (Holds(m_store->Someday(today), todo.Id))
        return QStringLiteral("list:someday");
    return QStringLiteral("list:anytime");
}

// A to-do leads to the list that holds it, with its id alongside. Any other entry, or a to-do
// missing from the latest search, leads to its own key, and the last value is true only for the
// row that continues to the full search.
QuickFindNavigation QuickFindHost::Destination(const QuickFindEntry& entry)
{
    if (entry.TodoId) {
        const auto row = m_todos.constFind(*entry.TodoId);
        if (row != m_todos.cend())
            return {OwnerKey(*row), entry.TodoId, false};
    }
    return {entry.Key, std::nullopt, entry.Kind == QuickFindKind::ContinueSearch};
}

} // namespace Quillmere::Tasks::App
