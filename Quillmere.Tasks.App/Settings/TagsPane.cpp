/*
 * Shows the stored tags as a tree of editable rows and writes the user's changes back to the local
 * store. Bind supplies the store, clock and writer and loads the tree; Reload matches the TagEntry
 * objects to the stored rows by id, and TagTreeModel turns the difference into row notices, at
 * which OpenEditors opens a TagEntryRow for each new row. The rows' signals come back to
 * CommitTitle, CancelEdit and CommitShortcut, which change the entry at once and queue the write
 * through PostJob. When the writer settles, or a write fails, Reload brings the tree back in line
 * with the store.
 */
#include "Quillmere.Tasks.App/Settings/TagsPane.h"
#include "Quillmere.Tasks.App/Controls/FutureWatch.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Controls/RowSelectionDelegate.h"
#include "Quillmere.Tasks.App/Settings/TagEntryRow.h"
#include "Quillmere.Tasks.App/Controls/TagLog.h"
#include "Quillmere.Tasks.App/Controls/TagsPaneStore.h"
#include "Quillmere.Tasks.App/Keyboard/ShortcutCommand.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Platform/VirtualKeys.h"
#include "Quillmere.Tasks.App/Lists/Reconcile.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Settings/TagEntry.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.Sync.Client/Commands/TagCommands.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace Quillmere::Tasks::App::Controls {

using Sync::Client::DeviceClock;
using Sync::Client::LocalStore;
using Sync::Client::StoreWriter;
using Sync::Client::TagRow;

// ---- the model ----

TagTreeModel::TagTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

// An index carries its entry in the internal pointer. The invalid index, Qt's root, gives null,
// and throughout the model a null parent means the list of roots.
TagEntry* TagTreeModel::EntryAt(const QModelIndex& index)
{
    return index.isValid() ? static_cast<TagEntry*>(index.internalPointer()) : nullptr;
}

QList<TagEntry*>& TagTreeModel::ListOf(TagEntry* parent)
{
    return parent ? parent->Children() : m_roots;
}

// An entry is shown when its chain in m_parents ends at a null parent and the topmost entry is in
// m_roots. For C under B under the root A, the walk goes C, B, A and then looks for A in m_roots.
// A record alone is not enough, since Sync also records children of parents that are not shown.
// The guard ends the walk with false should the records ever form a ring.
bool TagTreeModel::IsShown(TagEntry* entry) const
{
    for (int guard = 0; entry && guard < 10000; ++guard) {
        const auto it = m_parents.constFind(entry);
        if (it == m_parents.constEnd())
            return false;
        if (!*it)
            return m_roots.contains(entry);
        entry = *it;
    }
    return false;
}

// The row is looked up in the parent's list on each call, because a stored row number would go
// stale with every insert or move. An entry that is not shown gives the invalid index, which is
// also what a root's parent gives; callers for whom the two differ must check for a null entry
// first.
QModelIndex TagTreeModel::IndexOf(TagEntry* entry) const
{
    if (!entry || !IsShown(entry))
        return {};
    TagEntry* parent = m_parents.value(entry);
    const QList<TagEntry*>& list = parent ? parent->Children() : m_roots;
    const qsizetype row = list.indexOf(entry);
    return row < 0 ? QModelIndex() : createIndex(static_cast<int>(row), 0, entry);
}

void TagTreeModel::Detach(TagEntry* entry)
{
    // An entry shown under another parent leaves it first, so it is never shown twice.
    if (!IsShown(entry))
        return;
    TagEntry* parent = m_parents.value(entry);
    QList<TagEntry*>& list = ListOf(parent);
    const qsizetype row = list.indexOf(entry);
    // The parent's index and the row are taken while the entry is still in its list;
    // beginRemoveRows needs both as they were before the removal.
    const QModelIndex parentIndex = IndexOf(parent);
    beginRemoveRows(parentIndex, static_cast<int>(row), static_cast<int>(row));
    list.removeAt(row);
    m_parents.remove(entry);
    endRemoveRows();
}

// Connects an entry once, however often it leaves and enters the tree; a second connection would
// double each dataChanged. The index is worked out when the signal arrives, as the row may have
// moved since. A destroyed entry leaves the set, so that a new entry at the same address is
// connected again.
void TagTreeModel::WatchEntry(TagEntry* entry)
{
    if (m_watched.contains(entry))
        return;
    m_watched.insert(entry);
    connect(entry, &QObject::destroyed, this, [this, entry] { m_watched.remove(entry); });
    connect(entry, &TagEntry::PropertyChanged, this, [this, entry] {
        const QModelIndex index = IndexOf(entry);
        if (index.isValid())
            Q_EMIT dataChanged(index, index);
    });
}

// Brings one sibling list to the wanted order in single steps, so that rows which stay keep their
// widgets and selection instead of being reset. Each step's indexes count in the list as the steps
// before it left it: from A, B to B, C, removing at 0 and then inserting at 1 gets there. Each
// change to a shown list must stand between its begin and end call, or the view's picture of the
// rows no longer fits the model.
void TagTreeModel::Sync(TagEntry* parent, const QList<TagEntry*>& wanted)
{
    const QModelIndex parentIndex = IndexOf(parent);
    if (parent && !parentIndex.isValid()) {
        // Not shown: its list changes without notices.
        parent->Children() = wanted;
        for (TagEntry* child : wanted)
            m_parents.insert(child, parent);
        return;
    }
    const QList<ReconcileStep> steps =
        Reconcile<TagEntry*, TagEntry*>(ListOf(parent), wanted, [](TagEntry* const& e) { return e; });
    for (const ReconcileStep& step : steps) {
        QList<TagEntry*>& list = ListOf(parent);
        if (const auto* remove = std::get_if<ReconcileRemove>(&step)) {
            beginRemoveRows(parentIndex, static_cast<int>(remove->Index), static_cast<int>(remove->Index));
            TagEntry* gone = list.takeAt(remove->Index);
            // The default of 1 is a marker that is compared and never dereferenced. A null default
            // would make an entry without a record look like a root. The record is dropped only if
            // it still names this parent, since the entry may already have been recorded under
            // another one.
            if (m_parents.value(gone, reinterpret_cast<TagEntry*>(1)) == parent)
                m_parents.remove(gone);
            endRemoveRows();
        } else if (const auto* insert = std::get_if<ReconcileInsert>(&step)) {
            TagEntry* entry = wanted[insert->Wanted];
            // A tag that changed its parent is still in its old list here. Its removal has to be
            // finished before the insert begins, because each is announced to the view as a step
            // of its own.
            Detach(entry);
            beginInsertRows(parentIndex, static_cast<int>(insert->Index), static_cast<int>(insert->Index));
            ListOf(parent).insert(insert->Index, entry);
            m_parents.insert(entry, parent);
            endInsertRows();
            WatchEntry(entry);
        } else if (const auto* move = std::get_if<ReconcileMove>(&step)) {
            // beginMoveRows wants the row before which the moved one lands, counted before the
            // move, while QList::move wants the final position. In A, B, C a move from 0 to 2
            // gives B, C, A and is announced with 3; a move from 2 to 0 is announced with 0.
            const int to = static_cast<int>(move->To > move->From ? move->To + 1 : move->To);
            beginMoveRows(parentIndex, static_cast<int>(move->From), static_cast<int>(move->From), parentIndex, to);
            list.move(move->From, move->To);
            endMoveRows();
        }
    }
}

void TagTreeModel::SetRoots(const QList<TagEntry*>& wanted)
{
    Sync(nullptr, wanted);
}

void TagTreeModel::SetChildren(TagEntry* parent, const QList<TagEntry*>& wanted)
{
    Sync(parent, wanted);
}

QModelIndex TagTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    TagEntry* owner = EntryAt(parent);
    const QList<TagEntry*>& list = owner ? owner->Children() : m_roots;
    if (row >= list.size())
        return {};
    return createIndex(row, 0, list[row]);
}

// The parent comes from m_parents, not from the entry's ParentId: the draft, and a tag whose
// parent is not among the rows, are shown as roots whatever their ParentId says.
QModelIndex TagTreeModel::parent(const QModelIndex& child) const
{
    TagEntry* entry = EntryAt(child);
    if (!entry)
        return {};
    return IndexOf(m_parents.value(entry));
}

int TagTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    TagEntry* owner = EntryAt(parent);
    return static_cast<int>(owner ? owner->Children().size() : m_roots.size());
}

int TagTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant TagTreeModel::data(const QModelIndex& index, int role) const
{
    TagEntry* entry = EntryAt(index);
    if (!entry)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return entry->Title();
    case Qt::AccessibleTextRole:
        // a new tag has no title until one is typed
        return entry->Title().isEmpty() ? Strings::Get(QStringLiteral("Tags_New")) : entry->Title();
    case Qt::UserRole:
        return entry->AutomationId();
    default:
        return {};
    }
}

QVariant TagTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Unnamed, the hidden head would be read as its number ("1").
    if (section == 0 && orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
        return Strings::Get(QStringLiteral("Tags_TitleHeader"));
    return {};
}

// The rows are not marked editable; openPersistentEditor opens their widgets without asking for
// that flag.
Qt::ItemFlags TagTreeModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---- the row widgets ----

namespace {

// The tree leaves the marking of its selected row to itself: the platform style would fill only the
// indent beside the row (the row widget covers the rest).
class NoDecorationSelectedStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        if (hint == SH_ItemView_ShowDecorationSelected)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// The selected tag is marked across its whole row, indent and name alike, as the to-do lists mark
// theirs (RowSelectionDelegate's fill and outline); the row widgets are see-through, so the mark shows
// behind the name and the shortcut box.
class TagRowsView final : public QTreeView {
public:
    explicit TagRowsView(QWidget* parent) : QTreeView(parent)
    {
        auto* style = new NoDecorationSelectedStyle(); // over the application's style, whichever it is
        // QWidget::setStyle does not take ownership, so the view is made the style's parent and
        // deletes it.
        style->setParent(this);
        setStyle(style);
    }

protected:
    // Paints the mark before the base class draws, so that the branch lines and the row's content
    // lie over it. The rectangle starts at 0 and spans the viewport, which takes in the indent.
    // The half-pixel inset keeps the one-pixel outline within the row: for a row from 0 to 30 its
    // centre runs from 0.5 to 29.5.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (selectionModel() && selectionModel()->isSelected(index)) {
            const QRect row(0, option.rect.top(), viewport()->width(), option.rect.height());
            const qreal radius = Theme::Number(QStringLiteral("ControlCornerRadius"));
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(RowSelectionDelegate::Outline(palette()), 1));
            painter->setBrush(RowSelectionDelegate::Fill(palette()));
            painter->drawRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
            painter->restore();
        }
        QTreeView::drawRow(painter, option, index);
    }
};

// Every row of the tree is its entry's row widget, opened as a persistent editor.
class TagRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The row widget is tied to the entry itself, not to the index, so it stays right when the row
    // moves to another position.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* row = new TagEntryRow(parent);
        Automation::SetId(row, TagTreeModel::EntryAt(index)->AutomationId());
        row->SetEntry(TagTreeModel::EntryAt(index));
        return row;
    }
    // The rows stay open for the pane's life, so Escape ends no edit here: it travels on to the popup
    // the pane sits in, which closes, whichever control of the pane has the keyboard.
    bool eventFilter(QObject* editor, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return false;
        return QStyledItemDelegate::eventFilter(editor, event);
    }
    // No data passes through the delegate: the widget reads its entry and reports through the
    // entry's signals. Painting is empty too, since text drawn here would show through the widget
    // above it.
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}
    // Sets a floor for the row size: a hint of 80 by 20 becomes 120 by 30, and one of 200 by 20
    // becomes 200 by 30.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(120, 30));
    }
};

} // namespace

// ---- the pane ----

QWidget* TagsPane::MakeColumnHeads()
{
    // Heads over the two things each row shows: the tag's title and, at the row's end, its shortcut
    // box, which otherwise stands unlabelled beside every tag.
    auto* heads = new QWidget(this);
    Automation::SetId(heads, QStringLiteral("TagsHeads"));
    auto* layout = new QHBoxLayout(heads);
    const int inset = m_tree->frameWidth() + 4; // the tree's frame and the row's own margin
    layout->setContentsMargins(inset, 0, inset, 0);
    m_titleHead = new QLabel(Strings::Get(QStringLiteral("Tags_TitleHeader")), heads);
    m_shortcutHead = new QLabel(Strings::Get(QStringLiteral("Tags_ShortcutHeader")), heads);
    for (QLabel* head : {m_titleHead, m_shortcutHead}) {
        head->setTextFormat(Qt::PlainText);
        head->setFont(Theme::Font(QStringLiteral("CaptionTextBlockFontSize"), head->font()));
    }
    Automation::SetId(m_shortcutHead, QStringLiteral("TagsShortcutHead"));
    layout->addWidget(m_titleHead, 1);
    layout->addWidget(m_shortcutHead, 0, Qt::AlignRight);
    return heads;
}

TagsPane::TagsPane(QWidget* parent)
    : QWidget(parent), m_model(new TagTreeModel(this)), m_tree(new TagRowsView(this)), m_info(new InfoBar(this)),
      m_new(new QPushButton(this)), m_delete(new QPushButton(this)), m_alive(std::make_shared<bool>(true))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_info);
    layout->addWidget(MakeColumnHeads(), 0);
    layout->addWidget(m_tree, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(m_new);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_info->SetSeverity(InfoBar::Severity::Warning);
    m_new->setText(Strings::Get(QStringLiteral("Tags_New")));
    m_delete->setText(Strings::Get(QStringLiteral("Tags_Delete")));
    Automation::SetId(m_new, QStringLiteral("TagsNew"));
    Automation::SetId(m_delete, QStringLiteral("TagsDelete"));
    Automation::SetId(m_tree, QStringLiteral("TagsTree"));
    m_tree->setAccessibleName(Strings::Get(QStringLiteral("Settings_Tags")));

    m_tree->setModel(m_model);
    m_tree->setItemDelegate(new TagRowDelegate(m_tree));
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setUniformRowHeights(true);
    m_tree->installEventFilter(this);
    // The pane opens in a flyout that gives its content the keyboard: the tags take it, so the arrow
    // keys move among them at once.
    setFocusProxy(m_tree);

    // Connected after setModel, so the view has already taken in the new rows when OpenEditors
    // asks it to open widgets for them.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &TagsPane::OpenEditors);
    connect(m_new, &QPushButton::clicked, this, &TagsPane::OnNewTag);
    connect(m_delete, &QPushButton::clicked, this, &TagsPane::OnDeleteTag);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus inside a tree item makes its entry the remembered one.
        for (QWidget* w = now; w && w != m_tree; w = w->parentWidget()) {
            if (auto* row = qobject_cast<TagEntryRow*>(w)) {
                if (row->Entry() && m_tree->isAncestorOf(row)) {
                    m_remembered = row->Entry();
                    m_rememberedId = row->Entry()->Id();
                }
                return;
            }
        }
    });
}

TagsPane::~TagsPane()
{
    *m_alive = false;
    if (m_bound && m_writer)
        m_writer->Settled().Unsubscribe(m_settledToken);
}

QMessageBox* TagsPane::Confirmation() const
{
    return m_confirmation.data();
}

const QList<TagEntry*>& TagsPane::Roots() const
{
    return m_model->Roots();
}

std::shared_ptr<StoreWriter> TagsPane::Writer() const
{
    return m_writer ? m_writer : OpenData::Current().Writer();
}

// The arguments are checked before m_bound, so a null store or clock throws even on a pane that is
// already bound. A second call with good arguments changes nothing: the pane keeps its first store
// and subscribes once. A null writer means the one of the open data.
void TagsPane::Bind(std::shared_ptr<LocalStore> store, std::shared_ptr<DeviceClock> clock,
                    std::shared_ptr<StoreWriter> writer)
{
    if (!store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    if (!clock)
        throw Foundation::ArgumentNullException(QStringLiteral("clock"));
    if (m_bound)
        return;
    m_store = std::move(store);
    m_clock = std::move(clock);
    m_writer = writer ? std::move(writer) : OpenData::Current().Writer();
    m_bound = true;
    // The notice is queued to the application object and not handled in place, so the reload runs
    // from the application's event loop whichever thread the writer reports from. The pane may be
    // gone by then, which is why the pointer is tested inside the queued call.
    QPointer<TagsPane> self(this);
    m_settledToken = m_writer->Settled().Subscribe([self] {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (!self)
                    return;
                // Caught here because an exception must not travel out through Qt's event loop.
                try {
                    self->Reload();
                } catch (...) {
                    TagLog::PaneWriteFailed(Logging::AppLog::For(QStringLiteral("Shell")), QStringLiteral("reload"),
                                            std::current_exception());
                }
            },
            Qt::QueuedConnection);
    });
    Reload();
}

// Returns the same object for an id on each reload, creating and wiring it only the first time.
// The model compares entries by pointer, so a fresh object for a known tag would be taken for a
// removal and an insert and would lose the row's widget.
TagEntry* TagsPane::Entry(const QString& id)
{
    if (TagEntry* existing = m_entries.value(id))
        return existing;
    auto* entry = new TagEntry(id, this);
    Wire(entry);
    m_entries.insert(id, entry);
    return entry;
}

void TagsPane::Wire(TagEntry* entry)
{
    connect(entry, &TagEntry::Committed, this, &TagsPane::CommitTitle);
    connect(entry, &TagEntry::EditCanceled, this, &TagsPane::CancelEdit);
    connect(entry, &TagEntry::ShortcutChanged, this, &TagsPane::CommitShortcut);
}

// Rebuilds the wanted tree from the store and lets the model apply the difference. A row counts as
// a child only if its parent is among the rows: with A, B under A, and C under a missing X, the
// roots are A and C, and A's only child is B.
void TagsPane::Reload()
{
    if (!m_store)
        return;
    const QList<Sync::Client::TagNode> ordered = Sync::Client::TagTree::Order(m_store->Tags());
    QHash<QString, const TagRow*> rows;
    for (const Sync::Client::TagNode& node : ordered)
        rows.insert(node.Tag.Id, &node.Tag);

    QList<TagEntry*> roots;
    QHash<TagEntry*, QList<TagEntry*>> children;
    for (const Sync::Client::TagNode& node : ordered) {
        TagEntry* entry = Entry(node.Tag.Id);
        entry->Update(&node.Tag);
        if (node.Tag.ParentId && rows.contains(*node.Tag.ParentId))
            children[Entry(*node.Tag.ParentId)].append(entry);
        else
            roots.append(entry);
    }
    // The draft has no row in the store yet; unless it is added here, a reload during its edit
    // would take it out of the tree.
    if (m_draft)
        roots.append(m_draft);

    QList<TagEntry*> gone;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!rows.contains(it.key()) && !(m_draft && it.key() == m_draft->Id())) {
            gone.append(it.value());
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    // Children are set before the roots. A new parent is not shown yet, so its children are filled
    // in without notices and then appear together with it, and OpenEditors finds them by its
    // recursion.
    for (TagEntry* entry : std::as_const(m_entries))
        m_model->SetChildren(entry, children.value(entry));
    m_model->SetRoots(roots);
    // The model has let go of these entries by now. They are deleted later because Reload can run
    // inside a signal of one of them: CommitShortcut reloads on a refused shortcut and then still
    // calls RevertShortcut on its entry.
    for (TagEntry* entry : gone) {
        entry->Children().clear();
        entry->deleteLater();
    }
    m_tree->expandAll();

    // The id outlives the entry object, so the remembered tag is selected again when it is among
    // the entries. If it is not, the id is kept and a later reload that brings the tag selects it.
    if (!m_rememberedId.isEmpty()) {
        if (TagEntry* remembered = m_entries.value(m_rememberedId)) {
            m_rememberedId.clear();
            SelectEntry(remembered);
        }
    }
    Q_EMIT Reloaded();
}

// Opens the widget of each new row and goes down into its children, because rowsInserted names
// only the topmost rows. A parent that arrives with two children gives one notice and three
// widgets.
void TagsPane::OpenEditors(const QModelIndex& parent, int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row, 0, parent);
        m_tree->openPersistentEditor(index);
        const int count = m_model->rowCount(index);
        if (count > 0)
            OpenEditors(index, 0, count - 1);
    }
}

// Prefers the tree's current row. The remembered entry serves when there is none, for example when
// only a box inside a row has had the focus.
TagEntry* TagsPane::Current() const
{
    if (TagEntry* selected = TagTreeModel::EntryAt(m_tree->currentIndex()))
        return selected;
    return m_remembered;
}

// The entry is remembered at once, while the selection waits for the event loop, since callers
// come here from an entry's signal or in the middle of a reload. By then the entry may have been
// deleted or taken out of the tree, so both pointers and the index are checked again.
void TagsPane::SelectEntry(TagEntry* entry)
{
    if (!entry)
        return;
    m_remembered = entry;
    m_rememberedId = entry->Id();
    QPointer<TagsPane> self(this);
    QPointer<TagEntry> target(entry);
    QTimer::singleShot(0, this, [self, target] {
        if (!self || !target)
            return;
        const QModelIndex index = self->m_model->IndexOf(target);
        if (!index.isValid())
            return;
        self->m_tree->setCurrentIndex(index);
        self->m_tree->setFocus(Qt::OtherFocusReason);
    });
}

// Allows one draft at a time; a second press returns to the title edit of the first. The draft is
// held in m_draft and not in m_entries until its title is committed, and nothing is written before
// that. Adding it to the roots opens its row, which then takes the focus for the title.
void TagsPane::OnNewTag()
{
    if (m_draft) {
        m_draft->SetIsEditing(true);
        return;
    }
    m_draft = TagEntry::Draft(this);
    Wire(m_draft);
    QList<TagEntry*> roots = m_model->Roots();
    roots.append(m_draft);
    m_model->SetRoots(roots);
}

// Queues a write and reports back through the future. The clock is captured by shared pointer, so
// a job still waiting does not depend on the pane. For the same reason the jobs passed in capture
// values such as ids and titles, not entries, which a reload may delete before the job runs. The
// follow-up runs only after success; a failure reloads, which replaces the change already shown
// with what the store holds.
void TagsPane::PostJob(std::function<void(LocalStore&, DeviceClock&)> job, std::function<void()> after)
{
    std::shared_ptr<DeviceClock> clock = m_clock;
    QPointer<TagsPane> self(this);
    QFuture<void> work = Writer()->Run<void>(
        std::function<void(LocalStore&)>([clock, job = std::move(job)](LocalStore& store) { job(store, *clock); }));
    // The failure is logged wherever the pane is by then; the pane's own follow-up runs only while it exists.
    work.onFailed([] {
        TagLog::PaneWriteFailed(Logging::AppLog::For(QStringLiteral("Shell")), QStringLiteral("write"),
                                std::current_exception());
    });
    Futures::OnFinished(this, work, [self, after](QFuture<void> done) {
        bool failed = false;
        try {
            // waitForFinished rethrows the job's exception, which is how a failed write is told
            // from a finished one.
            done.waitForFinished();
        } catch (...) {
            failed = true;
        }
        if (!failed) {
            if (after)
                after();
            return;
        }
        if (!self)
            return;
        try {
            self->Reload();
        } catch (...) {
            TagLog::PaneWriteFailed(Logging::AppLog::For(QStringLiteral("Shell")), QStringLiteral("reload"),
                                    std::current_exception());
        }
    });
}

// Shows the new title before the write has run, then queues a create for the draft or a rename for
// a known tag. Ending the edit first makes the loss of focus that follows harmless, since
// FinishTitle does nothing for an entry that is not editing.
void TagsPane::CommitTitle(TagEntry* entry, const QString& title)
{
    if (!m_store || !m_clock || !entry)
        return;
    // A blank title never commits: the edit is cancelled instead.
    if (title.trimmed().isEmpty()) {
        CancelEdit(entry);
        return;
    }
    if (entry == m_draft) {
        m_draft = nullptr;
        const std::optional<QString> last = TagsPaneStore::LastRootRank(*m_store);
        entry->SetIsEditing(false);
        entry->SetTitle(title);
        // This rank places the entry after the last root until the stored row is read. Create is
        // given only the id and the title, so the rank shown afterwards is the one Update takes
        // from the row.
        entry->SetRank(Sync::Core::Rank::Between(last.value_or(QString()), QString(), m_clock->RankDigit()));
        // From here on the entry is found by its id, so the reload after the write updates this
        // object instead of making a second one for the same tag.
        m_entries.insert(entry->Id(), entry);
        const QString id = entry->Id();
        PostJob([id, title](LocalStore& store, DeviceClock& clock) { TagsPaneStore::Create(store, clock, id, title); });
    } else {
        entry->SetIsEditing(false);
        entry->SetTitle(title);
        const QString id = entry->Id();
        PostJob([id, title](LocalStore& store, DeviceClock& clock) { TagsPaneStore::Rename(store, clock, id, title); });
    }
    SelectEntry(entry);
}

// A cancelled draft leaves the tree and is deleted later, because the call arrives through the
// draft's own signal. A known tag needs no undo: the typed text was only in the title box, and the
// entry still has its old title.
void TagsPane::CancelEdit(TagEntry* entry)
{
    if (!entry)
        return;
    if (entry == m_draft) {
        m_draft = nullptr;
        QList<TagEntry*> roots = m_model->Roots();
        roots.removeAll(entry);
        m_model->SetRoots(roots);
        entry->deleteLater();
        return;
    }
    entry->SetIsEditing(false);
    SelectEntry(entry);
}

void TagsPane::ShowNotice(const QString& message)
{
    // A shortcut box loses its focus, and sends what it holds, as the pane closes: a notice then
    // would wait, unseen, for the next opening.
    if (!isVisible())
        return;
    m_info->SetMessage(message);
    m_info->Open();
}

// Shortcut boxes send their code on each loss of focus, so an unchanged one is dropped before
// anything is read or written. An empty code means no shortcut. The draft is passed over because
// it has no stored row to change. The new code is checked against all tags first; only a valid one
// is shown and queued.
void TagsPane::CommitShortcut(TagEntry* entry, const QString& code)
{
    if (!m_store || !m_clock || !entry || entry == m_draft)
        return;
    const std::optional<QString> wanted = code.isEmpty() ? std::nullopt : std::optional(code);
    if (wanted == entry->Shortcut())
        return;
    const QList<TagRow> tags = m_store->Tags();
    const TagRow* row = nullptr;
    for (const TagRow& tag : tags)
        if (tag.Id == entry->Id())
            row = &tag;
    if (!row)
        return;
    const auto change = Sync::Client::Commands::TagCommands::SetShortcut(row, wanted, &tags);
    if (!change.Valid) {
        ShowNotice(Strings::Get(QStringLiteral("Tags_ShortcutRule")));
        Reload();
        entry->RevertShortcut(); // the box shows the stored shortcut again, also while it has focus
        return;
    }
    entry->SetShortcut(wanted);
    const QString id = entry->Id();
    const std::shared_ptr<bool> alive = m_alive;
    QPointer<TagsPane> self(this);
    // Shared by the job, which fills it, and the follow-up, which reads it once the job has
    // finished. No value means that no other tag lost the shortcut; a previous owner without a
    // title gives an empty string, and the notice still appears.
    auto moved = std::make_shared<std::optional<QString>>();
    PostJob(
        [id, code, moved](LocalStore& store, DeviceClock& clock) {
            const auto written = TagsPaneStore::SetShortcut(store, clock, id, code);
            if (written && written->PreviousOwner)
                *moved = written->PreviousOwner->Title.value_or(QString());
        },
        [self, code, moved] {
            if (!self || !*moved)
                return;
            self->ShowNotice(Strings::Format(QStringLiteral("Tags_ShortcutMoved"), {code, **moved}));
        });
}

// Deletes an unused tag at once and asks first when the usage is 1 or more. The question does not
// block, so the id is copied: the entry may be gone when the answer comes.
void TagsPane::OnDeleteTag()
{
    if (!m_store || !m_clock)
        return;
    TagEntry* entry = Current();
    if (!entry || entry == m_draft)
        return;
    const QString id = entry->Id();
    const std::int64_t usage = m_store->TagUsage(id);
    if (usage < 1) {
        DeleteNow(id);
        return;
    }
    if (m_confirmation)
        return; // one question at a time
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(Strings::Get(QStringLiteral("Tags_DeleteTitle")));
    box->setText(Strings::Plural(QStringLiteral("Tags_DeleteContent"), usage));
    QPushButton* confirm = box->addButton(Strings::Get(QStringLiteral("Tags_DeleteConfirm")), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(Strings::Get(QStringLiteral("Dialog_Cancel")), QMessageBox::RejectRole);
    Automation::SetId(confirm, QStringLiteral("TagsDeleteConfirm"));
    Automation::SetId(cancel, QStringLiteral("TagsDeleteCancel"));
    // Both Return and Escape choose Cancel, so deleting a tag in use takes a deliberate choice of
    // the other button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    ThemeService::Themed(box);
    m_confirmation = box;
    QPointer<TagsPane> self(this);
    connect(box, &QMessageBox::finished, this, [self, box, confirm, id] {
        if (!self || box->clickedButton() != confirm)
            return;
        self->DeleteNow(id);
    });
    box->open();
}

// Only queues the deletion; the row stays in the tree until a reload no longer finds the tag in
// the store.
void TagsPane::DeleteNow(const QString& tagId)
{
    PostJob([tagId](LocalStore& store, DeviceClock& clock) { TagsPaneStore::Delete(store, clock, tagId); });
}

void TagsPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_info->Close();
}

// Starts the title edit of the current tag on the key set for Rename. While a line edit has the
// focus the key belongs to the text, so it is passed on, as it is when there is no current tag.
bool TagsPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const std::int32_t code = Platform::VirtualKeys::FromEvent(*key).Key;
        if (code == Keyboard::Shortcuts::Get(Keyboard::ShortcutCommand::Rename).KeyCode &&
            !qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
            if (TagEntry* entry = Current()) {
                entry->SetIsEditing(true);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Quillmere::Tasks::App::Controls
