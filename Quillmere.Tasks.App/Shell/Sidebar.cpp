/*
 * Builds and keeps the navigation column: fixed list entries that live as long as the widget, then
 * rows for areas, projects and people taken from the store. Fill picks the cheapest refresh the
 * store's changes allow, and FillWith either updates the present rows in place or replaces them.
 * m_rows holds the built rows and m_entries what the column lists now, so a row inside a collapsed
 * area is in the first but not the second. m_last is the structure the rows stand for. A settled
 * write leads to RebuildRequested, and filling is left to whoever handles that signal.
 */
#include "Quillmere.Tasks.App/Shell/Sidebar.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Controls/AreaIcon.h"
#include "Quillmere.Tasks.App/Controls/ProjectProgressGlyph.h"
#include "Quillmere.Tasks.App/Shell/SyncFooterIndicator.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/Lists/Lists.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Shell/People.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.App/Shell/SidebarDrop.h"
#include "Quillmere.Tasks.App/Shell/SidebarReorder.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.Sync.Client/Commands/SidebarQueries.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Quillmere::Tasks::App {

namespace {

using Sync::Client::SidebarEntry;
using Sync::Client::SidebarQueries;

// The prefixes also give the length to cut off: "project:" has 8 characters, so mid(8) of
// "project:p1" is "p1".
const QString ProjectPrefix = QStringLiteral("project:");
const QString AreaPrefix = QStringLiteral("area:");

// The C locale writes plain digits without group separators, whatever the user's locale: 1234
// stays "1234".
QString Digits(long long value)
{
    return QLocale::c().toString(value);
}

// Text for the focus log, object name first and class after it, such as "SidebarScroll
// (QScrollArea)".
QString Describe(QWidget* widget)
{
    if (widget == nullptr)
        return QStringLiteral("<none>");
    const QString name = widget->objectName().isEmpty() ? QStringLiteral("<unnamed>") : widget->objectName();
    return name + QStringLiteral(" (") + QString::fromLatin1(widget->metaObject()->className()) + u')';
}

// Progress as text for assistive tools: 3 done of 8 reads "3/8".
QString HelpOf(long long done, long long total)
{
    return Digits(done) + u'/' + Digits(total);
}

} // namespace

// A null store or writer is replaced by that of the open data. The time provider has no such
// fallback and must be given.
Sidebar::Sidebar(std::shared_ptr<Sync::Client::LocalStore> store, std::shared_ptr<Sync::Client::StoreWriter> writer,
                 std::shared_ptr<Foundation::TimeProvider> time, QWidget* parent)
    : QWidget(parent), m_store(store ? std::move(store) : OpenData::Current().Store()),
      m_writer(writer ? std::move(writer) : OpenData::Current().Writer()), m_time(std::move(time))
{
    if (!m_time)
        throw Foundation::ArgumentNullException(QStringLiteral("time"));
    setObjectName(QStringLiteral("SidebarList"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("SidebarScroll"));
    m_scroll->setAccessibleName(Strings::Get(QStringLiteral("Sidebar_Lists.Name")));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column = new QWidget(m_scroll);
    m_column->setObjectName(QStringLiteral("SidebarColumn"));
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(0, 4, 0, 4);
    m_layout->setSpacing(0);
    // This stretch must stay the last item of the layout: it keeps the rows at the top, and
    // InsertEntry places new entries at the end by counting back one from it.
    m_layout->addStretch(1);
    m_scroll->setWidget(m_column);
    // Watched for its Show event, which carries out a Reveal that was asked for while the list was
    // hidden.
    m_scroll->installEventFilter(this);
    outer->addWidget(m_scroll);
    // The sync state sits at the foot of the list, above the pane's settings entry.
    m_syncFooter = new Controls::SyncFooterIndicator(this);
    outer->addWidget(m_syncFooter);

    // The entries are picked by position, so a change to the order or number of Lists::All()
    // changes what lands in each group and which item gets the inbox and today badges.
    const QList<ListDescriptor>& lists = Lists::All();
    // Inbox | Today, Upcoming, Anytime, Someday | Logbook, Trash |
    m_inbox = AddFixedItem(lists[0].Key);
    AddSeparator();
    m_today = AddFixedItem(lists[1].Key);
    for (int i = 2; i <= 4; ++i)
        AddFixedItem(lists[i].Key);
    AddSeparator();
    for (int i = 5; i < lists.size(); ++i)
        AddFixedItem(lists[i].Key);
    AddSeparator();
    // Separators count as entries too: the seven lists named above and three separators make 10.
    // FillWith removes everything past FixedEntryCount, so a wrong count would take away fixed
    // entries or leave old rows behind.
    Q_ASSERT(m_entries.size() == FixedEntryCount);

    // The handler runs on the writer thread: it only queues onto the UI thread, and the queued call
    // checks the stopped flag and that the sidebar still exists.
    const QPointer<Sidebar> self(this);
    // The flag is captured as a shared pointer, so a handler or queued call that outlives the
    // sidebar can still read it.
    m_settledToken = m_writer->Settled().Subscribe([self, stopped = m_stopped] {
        if (stopped->load())
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, stopped] {
                if (!stopped->load() && self)
                    Q_EMIT self->RebuildRequested();
            },
            Qt::QueuedConnection);
    });
}

Sidebar::~Sidebar()
{
    // Stop comes first, so that no writer event or drag reaches the sidebar while it is being
    // taken apart. The drop was built with the reorder and is therefore deleted before it.
    Stop();
    // the drag and drop reads the scroll area and the rows: it goes while they are whole
    delete m_drop;
    m_drop = nullptr;
    delete m_reorder;
    m_reorder = nullptr;
}

SidebarItem* Sidebar::AddFixedItem(const QString& listKey)
{
    // An unknown key falls back to the inbox descriptor, and the item then carries the inbox's key
    // as well.
    const ListDescriptor list = Lists::ByKey(listKey).value_or(Lists::Inbox());
    auto* item = new SidebarItem(m_column);
    item->SetKey(QStringLiteral("list:") + list.Key);
    item->SetTitle(list.Title);
    item->SetGlyph(list.Glyph);
    item->setObjectName(QStringLiteral("Nav_list_") + list.Key);
    // Connected here because PrepareRows handles the store's rows alone; fixed items are made once
    // and never replaced.
    connect(item, &SidebarItem::Invoked, this, &Sidebar::ItemInvoked);
    item->installEventFilter(this);
    InsertEntry(m_entries.size(), item);
    m_fixed.append(item);
    return item;
}

void Sidebar::AddSeparator()
{
    auto* line = new QFrame(m_column);
    line->setObjectName(QStringLiteral("SidebarSeparator"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setContentsMargins(12, 4, 12, 4);
    line->setFixedHeight(9);
    QPalette pal = line->palette();
    QColor ink = pal.color(QPalette::WindowText);
    // The line takes the palette's text colour at 15 percent opacity, so it follows the palette
    // the frame has when it is made.
    ink.setAlphaF(0.15);
    pal.setColor(QPalette::WindowText, ink);
    line->setPalette(pal);
    InsertEntry(m_entries.size(), line);
}

// Puts a widget into m_entries and the layout together. The index counts entries, not layout
// items; an index equal to the size appends.
void Sidebar::InsertEntry(int index, QWidget* entry)
{
    // the layout may hold more than the entries (a reorder drag's gap): place by the entry that follows,
    // else before the closing stretch
    const int at = index < m_entries.size() ? m_layout->indexOf(m_entries[index]) : m_layout->count() - 1;
    // The layout position must be worked out before this insert, since afterwards m_entries[index]
    // would be the new entry, which the layout does not hold yet.
    m_entries.insert(index, entry);
    m_layout->insertWidget(at, entry);
    entry->setVisible(true);
}

// Takes the entry out of the list without deleting it: it remains a hidden child of the column, so
// expanding an area can put the same row back.
void Sidebar::RemoveEntry(QWidget* entry)
{
    m_entries.removeOne(entry);
    m_layout->removeWidget(entry);
    entry->setVisible(false);
}

// The signal goes out on a real change alone, and also with null when the selection is cleared.
// Both items are repainted as unselected and selected before listeners hear of it.
void Sidebar::SetSelectedItem(SidebarItem* item)
{
    if (m_selected == item)
        return;
    if (m_selected)
        m_selected->SetSelected(false);
    m_selected = item;
    if (m_selected)
        m_selected->SetSelected(true);
    Q_EMIT SelectionChanged(item);
}

// Also finds rows held out of the list by a collapsed area, so a result is not necessarily on
// show.
SidebarItem* Sidebar::ItemOf(const QString& key) const
{
    for (SidebarItem* item : m_fixed)
        if (item->Key() == key)
            return item;
    for (SidebarItem* item : m_rows)
        if (item->Key() == key)
            return item;
    return nullptr;
}

QList<SidebarItem*> Sidebar::AllItems() const
{
    return m_fixed + m_rows;
}

// The items the keys can step through, in display order. isHidden tells of the item's own state
// and not its ancestors', so the answer holds even while the whole sidebar is not on screen.
QList<SidebarItem*> Sidebar::VisibleSidebarItems() const
{
    QList<SidebarItem*> items;
    for (SidebarItem* item : m_fixed)
        if (!item->isHidden() && item->isEnabled())
            items.append(item);
    // Before the first fill there is no structure, and the fixed items are all there is.
    if (!m_last)
        return items;
    QSet<QString> hidden;
    for (const auto& area : m_last->Areas) {
        const SidebarItem* item = ItemOf(AreaPrefix + area.Area.Id);
        // A missing, disabled or hidden area row closes its projects off just as a collapsed one
        // does.
        if (!item || !item->IsExpanded() || !item->isEnabled() || item->isHidden())
            hidden.insert(area.Area.Id);
    }
    for (const SidebarEntry& row : SidebarQueries::VisibleRows(&*m_last, &hidden)) {
        SidebarItem* item = ItemOf(row.Key);
        if (item && !item->isHidden() && item->isEnabled())
            items.append(item);
    }
    return items;
}

// Three levels of work: nothing when only to-do texts were written, badges and progress when the
// structure cannot have changed, and a full read otherwise. The counts depend on the date, so a
// new day leads to the full read even without a write.
void Sidebar::Fill()
{
    const Foundation::Date today = DeadlineText::Today(m_time);
    if (!m_changes)
        m_changes = StoreChanges::Of(m_store);
    // The mark is taken before anything is read, so a write that lands during the fill falls after
    // it and is looked at by the next one.
    const StoreChanges::Mark now = m_changes->Now();
    if (m_filledAt && m_filledAt->second == today) {
        // No answer means that the changes between the marks are unknown, which rules out both
        // short cuts.
        const std::optional<QList<StoreChanges::Field>> written = m_changes->Between(m_filledAt->first, now);
        if (written && StoreChanges::OnlyTodoTexts(*written)) {
            // The mark moves on although nothing was redrawn, so the next fill does not go through
            // the same writes again.
            m_filledAt->first = now;
            return;
        }
        // The rows stand for projects, areas and people alone: without a write of one of them the last
        // structure holds, and only the badges and the progress are read again.
        if (written && m_last && !StoreChanges::TouchesAny(*written, {u"project", u"area", u"contact"})) {
            // A copy, because FillWith assigns to m_last while it still reads its argument.
            const Sync::Client::Sidebar structure = *m_last;
            FillWith(structure);
            m_filledAt = std::make_pair(now, today);
            return;
        }
    }
    FillWith(SidebarQueries::Sidebar(m_store.get()));
    m_filledAt = std::make_pair(now, today);
}

void Sidebar::FillWith(const Sync::Client::Sidebar& structure)
{
    // Cleared until the fill is complete: if something below throws, the next Fill finds no mark
    // and reads everything again.
    m_filledAt.reset();
    const Foundation::Date today = DeadlineText::Today(m_time);
    SetBadge(m_inbox, m_store->InboxCount(today));
    const long long due = m_store->TodayDueCount(today);
    // To-dos that are due go to the second badge and are taken out of the first: 7 for today with
    // 2 due shows 5 and 2.
    SetBadge(m_today, m_store->TodayCount(today) - due);
    m_today->SetSecondBadge(due);
    m_today->SetItemStatus(due == 0 ? QString() : Digits(due));
    RecordFocusPhase(QStringLiteral("Sidebar.BadgesUpdated"));

    if (TryRefreshItems(structure)) {
        if (m_drop)
            m_drop->Bind(AllItems());
        return;
    }

    // Removed from the end, so the fixed entries in front keep their places. Hiding a focused row
    // makes Qt move the focus, which the record after each removal shows.
    while (m_entries.size() > FixedEntryCount) {
        RemoveEntry(m_entries.last());
        RecordFocusPhase(QStringLiteral("Sidebar.Removed count=") + Digits(m_entries.size()));
    }
    // The old rows go with their structure; a selected one leaves no selection behind (the rebuild
    // that runs this selects its key again).
    for (SidebarItem* row : std::as_const(m_rows)) {
        if (row == m_selected)
            m_selected = nullptr;
        // Signals are cut at once while deletion waits for the event loop, so a row whose own
        // handler is still running stays valid but no longer reaches the sidebar.
        row->disconnect(this);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();

    const QStringList stored = AppSettings::Current().CollapsedAreas.value_or(QStringList());
    AddRows(structure, QSet<QString>(stored.begin(), stored.end()));
    PrepareRows();
    RecordFocusPhase(QStringLiteral("Sidebar.ItemsAdded"));
    if (m_drop)
        m_drop->Bind(AllItems());
    m_last = structure;
}

// Updates progress and area icons on the present rows when the structure is otherwise equal, which
// keeps selection, focus and scroll position. False means that nothing was touched and the rows
// must be rebuilt.
bool Sidebar::TryRefreshItems(const Sync::Client::Sidebar& structure)
{
    if (!m_last || m_last->Projects != structure.Projects || m_last->Persons != structure.Persons
        || m_last->Areas.size() != structure.Areas.size())
        return false;
    for (qsizetype i = 0; i < structure.Areas.size(); ++i) {
        // An icon change alone is no change of structure: it is painted anew in place below.
        Sync::Client::AreaRow old = m_last->Areas[i].Area;
        // The new icon is put into a copy of the old row, so the comparison below sees every other
        // field but not this one.
        old.Icon = structure.Areas[i].Area.Icon;
        if (old != structure.Areas[i].Area || m_last->Areas[i].Projects != structure.Areas[i].Projects)
            return false;
    }

    // Every project's progress in one read; a project without counted to-dos is absent: (0, 0).
    const auto progresses = m_store->ProjectProgresses();
    // Rows inside collapsed areas are included, so their progress is right when the area is
    // opened.
    for (SidebarItem* item : AllItems()) {
        if (!item->Key().startsWith(ProjectPrefix))
            continue;
        const auto [done, total] = progresses.value(item->Key().mid(ProjectPrefix.size()));
        item->SetProgress(Controls::ProjectProgressGlyph::FractionOf(done, total));
        item->setAccessibleDescription(HelpOf(done, total));
    }
    QList<Sync::Client::AreaRow> changedIcons;
    for (qsizetype i = 0; i < structure.Areas.size(); ++i)
        if (m_last->Areas[i].Area.Icon != structure.Areas[i].Area.Icon)
            changedIcons.append(structure.Areas[i].Area);
    RefreshAreaIcons(changedIcons);

    m_last = structure;
    RecordFocusPhase(QStringLiteral("Sidebar.ItemsRetained"));
    return true;
}

void Sidebar::RefreshAreaIcons(const QList<Sync::Client::AreaRow>& areas)
{
    for (const auto& area : areas) {
        if (SidebarItem* item = ItemOf(AreaPrefix + area.Id))
            item->SetIcon(Controls::AreaIcon::Resolve(QString(QChar(AreaGlyph)), area.Icon));
    }
}

void Sidebar::AddRows(const Sync::Client::Sidebar& structure, const QSet<QString>& collapsed)
{
    // With no area given as collapsed, rows are made for projects in collapsed areas too; whether
    // they enter the list is decided below.
    const QSet<QString> none;
    // Every project's progress in one read; a project without counted to-dos is absent: (0, 0).
    const auto progresses = m_store->ProjectProgresses();
    QHash<QString, SidebarItem*> byKey;
    // Relies on an area coming before its projects: a parent not yet in byKey gets no child mark,
    // and the row is then listed as if it had no collapsed parent.
    for (const SidebarEntry& row : SidebarQueries::VisibleRows(&structure, &none)) {
        // Two rows with one key come only from broken synced data: the repeat is logged and left out
        // rather than failing every rebuild with a half-built sidebar.
        if (byKey.contains(row.Key)) {
            Logging::AppLog::SidebarDuplicateKey(Logging::AppLog::For(QStringLiteral("App")), row.Key);
            continue;
        }
        const QString kind = row.Key.left(row.Key.indexOf(u':'));
        SidebarItem* item = kind == u"project" ? ProjectItem(row, progresses.value(row.Key.mid(ProjectPrefix.size())))
                            : kind == u"area"  ? AreaItem(row, collapsed)
                                               : People::Item(row, m_column);
        item->hide();
        byKey.insert(row.Key, item);
        bool shown = true;
        if (row.ParentKey) {
            if (SidebarItem* parent = byKey.value(*row.ParentKey)) {
                parent->SetHasChildren(true);
                // A project starts out listed only if its area is expanded; otherwise it waits in
                // m_rows until OnExpansionChanged inserts it.
                shown = parent->IsExpanded();
            }
            item->SetParentKey(row.ParentKey);
        }
        item->setProperty("shownInList", shown);
        m_rows.append(item);
    }
    for (SidebarItem* item : std::as_const(m_rows))
        if (item->property("shownInList").toBool())
            InsertEntry(m_entries.size(), item);
}

SidebarItem* Sidebar::AreaItem(const SidebarEntry& row, const QSet<QString>& collapsed)
{
    const QString id = row.Key.mid(AreaPrefix.size());
    auto* item = new SidebarItem(m_column);
    item->SetTitle(row.Title);
    item->SetKey(row.Key);
    item->SetIcon(Controls::AreaIcon::Resolve(QString(QChar(AreaGlyph)), row.Icon));
    // Set before PrepareRows connects ExpansionChanged, so building a row does not run
    // OnExpansionChanged and write the settings.
    item->SetIsExpanded(!collapsed.contains(id));
    item->setObjectName(QStringLiteral("Nav_area_") + id);
    item->setAccessibleName(row.Title);
    // This policy is also what PrepareRows checks to decide whether a row gets the list menu.
    item->setContextMenuPolicy(Qt::CustomContextMenu);
    return item;
}

SidebarItem* Sidebar::ProjectItem(const SidebarEntry& row, std::pair<std::int32_t, std::int32_t> progress)
{
    const QString id = row.Key.mid(ProjectPrefix.size());
    const auto [done, total] = progress;
    auto* item = new SidebarItem(m_column);
    item->SetKey(row.Key);
    item->SetTitle(row.Title);
    item->SetProgress(Controls::ProjectProgressGlyph::FractionOf(done, total));
    item->setObjectName(QStringLiteral("Nav_project_") + id);
    item->setAccessibleName(row.Title);
    item->setAccessibleDescription(HelpOf(done, total));
    item->setContextMenuPolicy(Qt::CustomContextMenu);
    return item;
}

void Sidebar::PrepareRows()
{
    // Exactly one subscription per item, however often the rows are prepared.
    for (SidebarItem* item : std::as_const(m_rows)) {
        // Drops the connections whose receiver is the sidebar, the menu lambda included since the
        // sidebar is its context object. Connections to other objects stay.
        disconnect(item, nullptr, this, nullptr);
        connect(item, &SidebarItem::ExpansionChanged, this, &Sidebar::OnExpansionChanged);
        connect(item, &SidebarItem::Invoked, this, &Sidebar::ItemInvoked);
        // installed once however often it is asked for
        item->installEventFilter(this);
        // Area and project rows ask for their list menu (right click or the menu key).
        if (item->contextMenuPolicy() == Qt::CustomContextMenu)
            connect(item, &QWidget::customContextMenuRequested, this, [this, item](const QPoint& position) {
                Q_EMIT ItemContextMenuRequested(item, item->ContextMenuPosition(position));
            });
    }
}

// Moves selection and keyboard focus together. There is no wrapping: Previous on index 0 gives -1
// and leaves everything as it is, as does Next on the last item.
void Sidebar::Move(SidebarItem* from, Step step)
{
    const QList<SidebarItem*> items = VisibleSidebarItems();
    const qsizetype at = items.indexOf(from);
    if (at < 0)
        return;
    const qsizetype to = step == Step::First  ? 0
                         : step == Step::Last ? items.size() - 1
                                              : at + (step == Step::Previous ? -1 : 1);
    if (to < 0 || to >= items.size() || to == at)
        return;
    SidebarItem* target = items[to];
    // The selection first: whatever showing its list does with the focus, the row has it after.
    SetSelectedItem(target);
    target->setFocus(Qt::TabFocusReason);
}

// Sends the item the same event a menu key would cause, placed at its lower left corner, so
// keyboard and mouse requests share the path through the item's context menu policy.
void Sidebar::RequestMenu(SidebarItem* item)
{
    if (!item)
        return;
    const QPoint at(0, item->height());
    QContextMenuEvent request(QContextMenuEvent::Keyboard, at, item->mapToGlobal(at));
    QCoreApplication::sendEvent(item, &request);
}

// Scrolls an item into view, or its area when the item is held out of the list. Each call first
// drops a waiting request, so the latest one wins.
void Sidebar::Reveal(SidebarItem* item)
{
    m_revealWhenShown.reset();
    // A project inside a collapsed area is held out of the list: its area's row is what shows of it.
    if (item && !m_entries.contains(item) && item->ParentKey())
        item = ItemOf(*item->ParentKey());
    if (!item || !m_entries.contains(item))
        return;
    if (!m_scroll->isVisible()) {
        // By key: a fill while the list is hidden replaces the rows.
        m_revealWhenShown = item->Key();
        return;
    }
    // Rows a fill has just added have no place yet, and the column not its new height: the layout runs
    // now rather than at the next turn of the event loop, and the scroll area sizes the column to it.
    m_layout->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_scroll, &request);
    m_scroll->ensureWidgetVisible(item, 0, m_layout->contentsMargins().top());
}

bool Sidebar::eventFilter(QObject* watched, QEvent* event)
{
    // Qt marks a widget visible before it delivers Show, so Reveal scrolls this time instead of
    // storing the key again. If the row has gone meanwhile, ItemOf gives null and the request
    // simply lapses.
    if (watched == m_scroll && event->type() == QEvent::Show && m_revealWhenShown) {
        Reveal(ItemOf(*m_revealWhenShown));
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::FocusIn)
        return QWidget::eventFilter(watched, event);
    auto* item = qobject_cast<SidebarItem*>(watched);
    // Rows that a fill has dropped may still receive events until they are deleted; they are no
    // longer in m_rows and get no handling here.
    if (!item || (!m_fixed.contains(item) && !m_rows.contains(item)))
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        // The row with the keyboard is in sight, with the list's own margin at an edge, however the keys
        // brought it there (arrows, F6, Tab); a click leaves the list where it is, under the pointer that
        // may start a drag.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
            m_scroll->ensureWidgetVisible(item, 0, m_layout->contentsMargins().top());
        return QWidget::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // Arrow keys can carry the keypad modifier, on macOS in particular. Without removing it they
    // would fail the check for no modifiers below.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ShiftModifier && key->key() == Qt::Key_F10) {
        RequestMenu(item);
        return true;
    }
    if (modifiers != Qt::NoModifier)
        return QWidget::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Up:
        // The key counts as handled even when Move finds nowhere to go, so the scroll area does
        // not scroll on it at either end.
        Move(item, Step::Previous);
        return true;
    case Qt::Key_Down:
        Move(item, Step::Next);
        return true;
    case Qt::Key_Home:
        Move(item, Step::First);
        return true;
    case Qt::Key_End:
        Move(item, Step::Last);
        return true;
    case Qt::Key_Menu:
        RequestMenu(item);
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void Sidebar::OnExpansionChanged(SidebarItem* item)
{
    RememberExpansion(item, item->IsExpanded());
    // The position right after the area's row, where its first project belongs. If the area is not
    // in the list, indexOf gives -1 and this is 0, which blocks the inserts below.
    qsizetype at = m_entries.indexOf(item) + 1;
    for (SidebarItem* child : std::as_const(m_rows)) {
        if (!child->ParentKey() || *child->ParentKey() != item->Key())
            continue;
        if (item->IsExpanded()) {
            // Children go in one after another in m_rows order: with the area at entry 12 they
            // land at 13, 14 and so on.
            if (at > 0 && !m_entries.contains(child))
                InsertEntry(int(at++), child);
        } else if (m_entries.contains(child)) {
            RemoveEntry(child);
        }
    }
}

// Changes the stored set alone and leaves the present row as it is; the set is read when FillWith
// next builds the rows. Nothing happens for other kinds of key, a project without an area, or an
// area that has no row.
void Sidebar::ExpandProjectArea(const QString& key)
{
    if (!key.startsWith(ProjectPrefix))
        return;
    const QString id = key.mid(ProjectPrefix.size());
    for (const auto& project : m_store->Projects()) {
        if (project.Id != id)
            continue;
        if (project.AreaId)
            RememberExpansion(ItemOf(AreaPrefix + *project.AreaId), true);
        return;
    }
}

// The settings hold the collapsed areas, so expanding removes the id and an area never seen before
// counts as expanded. The check before appending keeps an id from being stored twice.
void Sidebar::RememberExpansion(SidebarItem* item, bool expanded)
{
    if (item == nullptr || !item->Key().startsWith(AreaPrefix))
        return;
    const QString id = item->Key().mid(AreaPrefix.size());
    AppSettings& settings = AppSettings::Current();
    QStringList collapsed = settings.CollapsedAreas.value_or(QStringList());
    if (expanded)
        collapsed.removeAll(id);
    else if (!collapsed.contains(id))
        collapsed.append(id);
    settings.CollapsedAreas = collapsed;
    settings.Save();
}

void Sidebar::RecordFocusPhase(const QString& phase)
{
    Logging::AppLog::FocusChange(Logging::AppLog::For(QStringLiteral("Focus")), phase,
                                 Describe(QApplication::focusWidget()), QStringLiteral("Shell"), QString());
}

// Works once: later calls, or one without a view, do nothing. The reorder is made first because
// the drop takes it, and rows built afterwards are bound by FillWith.
void Sidebar::AttachDrag(Views::TodoListView* view, std::function<void(const QString&)> select)
{
    if (m_drop || !view)
        return;
    m_reorder = new Views::DragDrop::SidebarReorder(this, m_store, m_writer, view->Undo(), this);
    m_drop = new Views::DragDrop::SidebarDrop(this, view, m_reorder, std::move(select), this);
    m_drop->Bind(AllItems());
}

void Sidebar::Stop()
{
    // The exchange makes a second call, such as the destructor's after an explicit Stop, return at
    // once. Setting the flag before the rest also silences rebuild calls that are already queued.
    if (m_stopped->exchange(true))
        return;
    if (m_drop)
        m_drop->Detach();
    if (m_reorder)
        m_reorder->Stop();
    m_writer->Settled().Unsubscribe(m_settledToken);
}

void Sidebar::SetBadge(SidebarItem* item, long long count)
{
    item->SetBadge(count);
    // A count of zero clears the description, so assistive tools do not read out a bare 0.
    item->setAccessibleDescription(count == 0 ? QString() : Digits(count));
}

} // namespace Quillmere::Tasks::App
