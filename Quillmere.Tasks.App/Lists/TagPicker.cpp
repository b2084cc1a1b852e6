#include "Quillmere.Tasks.App/Lists/TagPicker.h"
#include "Quillmere.Tasks.App/Controls/FutureWatch.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/ElidedLabel.h"
#include "Quillmere.Tasks.App/Controls/FilterChoices.h"
#include "Quillmere.Tasks.App/Controls/FilterList.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/TagLog.h"
#include "Quillmere.Tasks.App/Controls/TagsPaneStore.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Controls/ToolTipText.h"
#include "Quillmere.Tasks.App/Keyboard/KeyboardLayouts.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <mutex>

namespace Quillmere::Tasks::App::Controls {

using Sync::Client::DeviceClock;
using Sync::Client::FieldJson;
using Sync::Client::LocalStore;
using Sync::Client::StoreChanges;
using Sync::Client::StoreWriter;
using Sync::Client::TagRow;

namespace {

QStringList Distinct(const QStringList& ids)
{
    QStringList result;
    for (const QString& id : ids)
        if (!result.contains(id))
            result.append(id);
    return result;
}

void CheckBinding(const std::shared_ptr<LocalStore>& store, const std::shared_ptr<DeviceClock>& clock,
                  const QString& entityType)
{
    if (!store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    if (!clock)
        throw Foundation::ArgumentNullException(QStringLiteral("clock"));
    if (entityType.isNull())
        throw Foundation::ArgumentNullException(QStringLiteral("entityType"));
    if (entityType.isEmpty())
        throw Foundation::ArgumentException(QStringLiteral("Value cannot be empty."), QStringLiteral("entityType"));
}

QString Doubled(const QString& text)
{
    // A check box reads a '&' as a mnemonic: doubled, it shows as itself.
    return QString(text).replace(u'&', QStringLiteral("&&"));
}

// A tag's box in several-entity mode: its title cut with "…" where the box is narrower than it, the
// whole title then its tooltip; it asks for its whole title's width but can be squeezed below it. Its
// text (and so its accessible name) stays whole.
class TagStateBox final : public QCheckBox {
public:
    explicit TagStateBox(QWidget* parent) : QCheckBox(parent)
    {
        // Squeezed to the width the popup has (a check box keeps at least its whole text otherwise).
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void SetTitle(const QString& title)
    {
        m_title = title;
        setText(Doubled(title));
        UpdateTip();
    }

    // The title as painted at the box's width: whole, or cut with "…".
    QString ShownTitle() const
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        const QRect room = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
        if (fontMetrics().horizontalAdvance(m_title) <= room.width())
            return m_title;
        return fontMetrics().elidedText(m_title, Qt::ElideRight, std::max(0, room.width()));
    }

    QSize minimumSizeHint() const override
    {
        // The box and its gap, without the title: a long title gives way to the popup's width.
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        return style()->sizeFromContents(QStyle::CT_CheckBox, &option, QSize(0, fontMetrics().height()), this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // As a check box paints itself, with the title as it fits.
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text = Doubled(ShownTitle());
        painter.drawControl(QStyle::CE_CheckBox, option);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QCheckBox::resizeEvent(event);
        UpdateTip();
    }

private:
    void UpdateTip()
    {
        const QString tip = ShownTitle() == m_title ? QString() : ToolTipText::Plain(m_title);
        if (toolTip() != tip)
            setToolTip(tip);
    }

    QString m_title;
};

// The assigned tags above the filter list: as tall as their rows, yet a popup short of room may take
// it down to a few rows, which then scroll (a to-do with a dozen tags still opens its picker inside
// the window). Like the filter list's rows it asks for no width of its own titles: the picker is as wide
// as its filter list whatever the tags, and a title too long for it is cut with "…".
class AssignedArea : public QScrollArea {
public:
    static constexpr int LeastRows = 3;

    explicit AssignedArea(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The popup's own background shows through, as it did before the rows could scroll.
        viewport()->setAutoFillBackground(false);
    }

    QSize sizeHint() const override
    {
        const QWidget* rows = widget();
        return rows ? QSize(rows->minimumSizeHint().width(), rows->sizeHint().height()) : QSize();
    }

    QSize minimumSizeHint() const override
    {
        const QWidget* rows = widget();
        if (!rows || !rows->layout())
            return {};
        const QLayout* layout = rows->layout();
        const QMargins margins = layout->contentsMargins();
        int height = margins.top() + margins.bottom();
        for (int i = 0; i < std::min(layout->count(), LeastRows); ++i)
            height += layout->itemAt(i)->sizeHint().height() + (i > 0 ? layout->spacing() : 0);
        return {QScrollArea::minimumSizeHint().width(), std::min(height, sizeHint().height())};
    }
};

} // namespace

// Shared with the store's Committed handler, which runs on the writing thread under the store's
// writer lock: it only compares ids and sets the mark, and the UI thread reads and clears it.
struct TagPicker::Touches {
    std::mutex Mutex;
    QString EntityType;
    QSet<QString> Ids; // the bound entities
    bool Touched = false;

    void Note(const StoreChanges& changes)
    {
        std::lock_guard lock(Mutex);
        if (Touched || Ids.isEmpty())
            return;
        // A tag's title, a new tag or a deletion shows in the picker too.
        Touched = changes.Tags || changes.TouchesAny(EntityType, Ids);
    }

    // Whether a commit touched the bound entities since the last call; clears the mark.
    bool Take()
    {
        std::lock_guard lock(Mutex);
        return std::exchange(Touched, false);
    }

    void Bind(const QString& entityType, QSet<QString> ids)
    {
        std::lock_guard lock(Mutex);
        EntityType = entityType;
        Ids = std::move(ids);
        Touched = false;
    }
};

TagPicker::TagPicker(QWidget* parent)
    : QWidget(parent), m_filter(new FilterList(this)), m_assignedArea(new AssignedArea(this)),
      m_assigned(new QWidget()), m_assignedLayout(new QVBoxLayout(m_assigned)), m_touches(std::make_shared<Touches>())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_assignedLayout->setContentsMargins(8, 4, 8, 4);
    m_assignedLayout->setSpacing(2);
    m_assignedArea->setWidget(m_assigned);
    // The keyboard belongs to the filter box: a click on an assigned row (its title, the space around its
    // cross) must not hand it to the scroll area, where typed keys would go nowhere.
    m_assignedArea->setFocusPolicy(Qt::NoFocus);
    Automation::SetName(m_assignedArea, Strings::Get(QStringLiteral("FilterList_Assigned")));
    m_assigned->setAutoFillBackground(false);
    layout->addWidget(m_assignedArea);
    layout->addWidget(m_filter);
    // Typing goes to the filter box whenever the picker is given the keyboard.
    setFocusProxy(m_filter);
    m_filter->Configure(Strings::Get(QStringLiteral("TagPicker_Search")), QStringLiteral("TagSearch"),
                        Strings::Get(QStringLiteral("TagPicker_New")), QStringLiteral("TagChoice_"));
    connect(m_filter, &FilterList::Picked, this, &TagPicker::OnPicked);
    connect(m_filter, &FilterList::Dismissed, this, &TagPicker::Dismissed);
}

TagPicker::~TagPicker()
{
    StopFollowing();
}

QStringList TagPicker::StoredTags(LocalStore& store, const QString& entityType, const QString& entityId)
{
    const QString json = store.FieldValue(entityType, entityId, QStringLiteral("tags"));
    return Distinct(Sync::Client::TagTree::ParseIds(QStringView(json)));
}

void TagPicker::AssignMany(LocalStore& store, DeviceClock& clock, const QString& entityType,
                           const QStringList& entityIds, const QString& tagId, bool add)
{
    // Read and written under the store's write lock, in one transaction: no pull lands between the
    // reads and the operations, each of which therefore carries every tag the store held for its
    // entity but this one's change.
    store.RunLocalAction(
        [&](const LocalStore::LocalAppend& append) {
            if (add) {
                // A tag another device deleted after the pick is not put back on the entities as a
                // bare id.
                static const QString exists = QStringLiteral("SELECT 1 FROM tags WHERE id = $id AND deleted = 0");
                if (store
                        .Query<int>(exists, [](const Foundation::SqliteStatement&) { return 1; },
                                    {{QStringLiteral("$id"), tagId}})
                        .isEmpty())
                    return;
            }
            for (const QString& entityId : entityIds) {
                QStringList tags = StoredTags(store, entityType, entityId);
                if (tags.contains(tagId) == add)
                    continue;
                if (add)
                    tags.append(tagId);
                else
                    tags.removeAll(tagId);
                append(clock.Stamp(entityType, entityId, QStringLiteral("tags"), FieldJson::Of(tags)));
            }
        },
        {}, &clock);
}

void TagPicker::Bind(std::shared_ptr<LocalStore> store, std::shared_ptr<DeviceClock> clock, const QString& entityType,
                     const QString& entityId, const QStringList& tagIds)
{
    CheckBinding(store, clock, entityType);
    if (entityId.isNull())
        throw Foundation::ArgumentNullException(QStringLiteral("entityId"));
    if (entityId.isEmpty())
        throw Foundation::ArgumentException(QStringLiteral("Value cannot be empty."), QStringLiteral("entityId"));
    m_store = std::move(store);
    m_clock = std::move(clock);
    m_entityType = entityType;
    m_entityId = entityId;
    m_tagIds = Distinct(tagIds);
    m_carriers.reset();
    m_draft = false;
    RenderRows(false);
    Follow();
}

void TagPicker::BindMany(std::shared_ptr<LocalStore> store, std::shared_ptr<DeviceClock> clock,
                         const QString& entityType, const QList<Carrier>& entities)
{
    CheckBinding(store, clock, entityType);
    m_store = std::move(store);
    m_clock = std::move(clock);
    m_entityType = entityType;
    QList<Carrier> carriers;
    QStringList all;
    for (const auto& [id, tags] : entities) {
        carriers.append({id, Distinct(tags)});
        for (const QString& tag : carriers.back().second)
            if (!all.contains(tag))
                all.append(tag);
    }
    m_carriers = carriers;
    m_tagIds = all;
    m_draft = false;
    RenderRows(false);
    Follow();
}

void TagPicker::BindDraft(std::shared_ptr<LocalStore> store, std::shared_ptr<DeviceClock> clock,
                          const QStringList& tagIds)
{
    Bind(std::move(store), std::move(clock), QStringLiteral("todo"), QStringLiteral("draft"), tagIds);
    m_draft = true;
    // A draft is stored nowhere yet: there is nothing to follow.
    StopFollowing();
}

std::shared_ptr<StoreWriter> TagPicker::Writer() const
{
    return m_writer ? m_writer : OpenData::Current().Writer();
}

void TagPicker::Follow()
{
    std::shared_ptr<StoreWriter> writer = m_writer;
    if (!writer && OpenData::Current().IsOpen())
        writer = OpenData::Current().Writer();
    if (!writer) {
        StopFollowing();
        return; // no writer: nothing changes the store that the picker could show
    }
    QSet<QString> bound;
    if (m_carriers) {
        for (const auto& carrier : *m_carriers)
            bound.insert(carrier.first);
    } else {
        bound.insert(m_entityId);
    }
    m_touches->Bind(m_entityType, std::move(bound));
    if (m_store != m_committedStore) {
        if (m_committedStore)
            m_committedStore->Committed().Unsubscribe(m_committedToken);
        m_committedStore = m_store;
        const std::shared_ptr<Touches> touches = m_touches;
        m_committedToken =
            m_committedStore->Committed().Subscribe([touches](const StoreChanges& changes) { touches->Note(changes); });
    }
    if (writer == m_followed)
        return;
    if (const std::shared_ptr<StoreWriter> followed = std::exchange(m_followed, nullptr))
        followed->Settled().Unsubscribe(m_settledToken);
    m_followed = std::move(writer);
    // The handler runs on the writer thread: it only queues, and the queued call checks that the
    // picker still exists.
    const QPointer<TagPicker> self(this);
    m_settledToken = m_followed->Settled().Subscribe([self] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (!self)
                    return;
                try {
                    self->OnSettled();
                } catch (...) {
                    TagLog::PickerWriteFailed(Logging::AppLog::For(QStringLiteral("Card")), QStringLiteral("render"),
                                              std::current_exception());
                }
            },
            Qt::QueuedConnection);
    });
}

void TagPicker::StopFollowing()
{
    if (const std::shared_ptr<StoreWriter> followed = std::exchange(m_followed, nullptr))
        followed->Settled().Unsubscribe(m_settledToken);
    m_settledToken = 0;
    if (const std::shared_ptr<LocalStore> store = std::exchange(m_committedStore, nullptr))
        store->Committed().Unsubscribe(m_committedToken);
    m_committedToken = 0;
    m_touches->Bind(QString(), {});
}

void TagPicker::ReadStored()
{
    if (!m_store || m_draft)
        return;
    // Marks only what commits after this read bring.
    m_touches->Take();
    if (!m_carriers) {
        m_tagIds = StoredTags(*m_store, m_entityType, m_entityId);
        return;
    }
    // A tag no carrier holds any more keeps its box, unchecked, as after a removal here.
    for (auto& [id, tags] : *m_carriers) {
        tags = StoredTags(*m_store, m_entityType, id);
        for (const QString& tag : tags)
            if (!m_tagIds.contains(tag))
                m_tagIds.append(tag);
    }
}

void TagPicker::OnSettled()
{
    if (!m_store || m_draft || m_writesUnderWay > 0 || !isVisible())
        return;
    // A settle of writes that touched none of the bound entities and no tag costs nothing more.
    if (!m_touches->Take())
        return;
    const QStringList shownIds = m_tagIds;
    const std::optional<QList<Carrier>> shownCarriers = m_carriers;
    ReadStored();
    QList<std::pair<QString, QString>> tags;
    for (const TagRow& tag : m_store->Tags())
        tags.append({tag.Id, tag.Title.value_or(QString())});
    if (m_tagIds == shownIds && m_carriers == shownCarriers && tags == m_shownTags)
        return;
    Render();
}

void TagPicker::ClearAssigned()
{
    while (QLayoutItem* item = m_assignedLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the tree at once, deleted later: this often runs inside one of its clicks.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

void TagPicker::Render()
{
    RenderRows(true);
}

void TagPicker::RenderRows(bool keepHighlight)
{
    ClearAssigned();
    if (!m_store)
        return;
    QHash<QString, QString> titles;
    QStringList order;
    m_shownTags.clear();
    for (const TagRow& tag : m_store->Tags()) {
        titles.insert(tag.Id, tag.Title.value_or(QString()));
        order.append(tag.Id);
        m_shownTags.append({tag.Id, tag.Title.value_or(QString())});
    }
    if (m_carriers) {
        // A box for a tag that no longer exists (deleted meanwhile) and no carrier holds goes.
        m_tagIds.removeIf([&](const QString& id) {
            if (titles.contains(id))
                return false;
            for (const auto& carrier : *m_carriers)
                if (carrier.second.contains(id))
                    return false;
            return true;
        });
    }
    Offer(titles, order, keepHighlight);
    if (m_carriers) {
        RenderMany(titles);
        FitAssigned();
        return;
    }
    for (const QString& id : m_tagIds) {
        const QString title = titles.contains(id) ? titles.value(id) : id;
        auto* row = new QWidget(m_assigned);
        auto* grid = new QGridLayout(row);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(8);
        auto* text = new ElidedLabel(row);
        text->SetText(title);
        Automation::SetId(text, QStringLiteral("AssignedTag_") + id);
        grid->addWidget(text, 0, 0, Qt::AlignVCenter);
        grid->setColumnStretch(0, 1);
        auto* remove = new QToolButton(row);
        remove->setIcon(RemoveIcon());
        // Flat, like the card's own buttons; a style sheet here would paint it in the platform's
        // colours whatever the theme.
        remove->setAutoRaise(true);
        Automation::SetId(remove, RemoveButtonId(id));
        Automation::SetName(remove, Strings::Format(QStringLiteral("TagPicker_RemoveTag"), {title}));
        connect(remove, &QToolButton::clicked, this, [this, id] { OnRemove(id); });
        grid->addWidget(remove, 0, 1);
        m_assignedLayout->addWidget(row);
        row->show(); // at once, not when the layout gets to it
    }
    FitAssigned();
}

QString TagPicker::ShownTitle(const QString& tagId) const
{
    if (const auto* label = m_assigned->findChild<ElidedLabel*>(QStringLiteral("AssignedTag_") + tagId))
        return label->ShownText();
    if (const auto* box = m_assigned->findChild<QCheckBox*>(QStringLiteral("TagState_") + tagId))
        return static_cast<const TagStateBox*>(box)->ShownTitle();
    return {};
}

void TagPicker::FitAssigned()
{
    // The rows changed: the area asks for their height now, and the open popup takes it.
    m_assignedArea->updateGeometry();
    PopupHost::FitAround(m_assignedArea);
}

QIcon TagPicker::RemoveIcon() const
{
    const int fontSize = static_cast<int>(Theme::Number(QStringLiteral("CaptionTextBlockFontSize")));
    return QIcon(Glyphs::Pixmap(Glyphs::Text(Glyphs::Cancel), fontSize,
                                Theme::Color(QStringLiteral("TextFillColorPrimaryBrush"), palette())));
}

void TagPicker::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Built before the picker joined its popup, the crosses carry the colour of the palette then.
    if (event->type() == QEvent::PaletteChange) {
        for (QToolButton* remove : m_assigned->findChildren<QToolButton*>())
            remove->setIcon(RemoveIcon());
    }
}

void TagPicker::Offer(const QHash<QString, QString>& titles, const QList<QString>& order, bool keepHighlight)
{
    QList<FilterChoice> choices;
    for (const QString& id : order) {
        bool assigned = false;
        if (m_carriers) {
            assigned = !m_carriers->isEmpty();
            for (const auto& carrier : *m_carriers)
                assigned = assigned && carrier.second.contains(id);
        } else {
            assigned = m_tagIds.contains(id);
        }
        if (assigned)
            continue;
        choices.append(FilterChoice{id, titles.value(id), Glyphs::Text(Glyphs::Tag), false, false});
    }
    m_filter->SetChoices(choices);
    m_filter->SetSwaps(Keyboard::KeyboardLayouts::Instance().Swaps());
    if (keepHighlight)
        m_filter->RefreshKeepingHighlight();
    else
        m_filter->Refresh();
}

void TagPicker::RenderMany(const QHash<QString, QString>& titles)
{
    for (const QString& id : m_tagIds) {
        auto* box = new TagStateBox(m_assigned);
        box->SetTitle(titles.contains(id) ? titles.value(id) : id);
        box->setTristate(false);
        Automation::SetId(box, QStringLiteral("TagState_") + id);
        qsizetype having = 0;
        for (const auto& carrier : *m_carriers)
            if (carrier.second.contains(id))
                ++having;
        if (having == 0) {
            box->setCheckState(Qt::Unchecked);
            Automation::SetHelpText(box, QStringLiteral("none"));
        } else if (having == m_carriers->size()) {
            box->setCheckState(Qt::Checked);
            Automation::SetHelpText(box, QStringLiteral("all"));
        } else {
            box->setCheckState(Qt::PartiallyChecked);
            Automation::SetHelpText(box, QStringLiteral("some"));
        }
        // A click never makes the box indeterminate: the toggle decides and the rendering shows it.
        connect(box, &QCheckBox::clicked, this, [this, id] { OnManyToggled(id); });
        m_assignedLayout->addWidget(box);
        box->show();
    }
}

void TagPicker::OnPicked(const FilterPick& pick)
{
    if (!m_store || !m_clock)
        return;
    QString tagId;
    if (pick.Choice.Id) {
        tagId = *pick.Choice.Id;
    } else {
        if (pick.Text.isEmpty())
            return;
        for (const TagRow& tag : m_store->Tags()) {
            if (FilterChoices::SameTitle(tag.Title.value_or(QString()), pick.Text)) {
                tagId = tag.Id;
                break;
            }
        }
        if (tagId.isEmpty())
            tagId = CreateTag(pick.Text);
    }
    m_filter->FilterBox()->clear();
    if (m_carriers) {
        QStringList changed;
        for (auto& carrier : *m_carriers) {
            if (!carrier.second.contains(tagId)) {
                carrier.second.append(tagId);
                changed.append(carrier.first);
            }
        }
        WriteMany(changed, tagId, true);
        return;
    }
    if (m_tagIds.contains(tagId))
        return;
    m_tagIds.append(tagId);
    WriteTags(tagId, true);
}

QString TagPicker::CreateTag(const QString& title)
{
    const QString id = DeviceClock::NewEntityId();
    std::shared_ptr<DeviceClock> clock = m_clock;
    Post(QStringLiteral("create"),
         [clock, id, title](LocalStore& store) { TagsPaneStore::Create(store, *clock, id, title); });
    Q_EMIT TagCreated();
    return id;
}

void TagPicker::OnRemove(const QString& id)
{
    if (!m_tagIds.removeOne(id))
        return;
    KeepKeyboard();
    WriteTags(id, false);
}

void TagPicker::KeepKeyboard()
{
    // The control that was clicked or pressed goes with the re-rendering of the assigned rows: the box
    // takes the keyboard first, so the next name typed lands in it.
    if (isVisible())
        m_filter->FilterBox()->setFocus(Qt::OtherFocusReason);
}

void TagPicker::WriteTags(const QString& tagId, bool add)
{
    if (!m_store || !m_clock)
        return;
    if (!m_draft) {
        PostAssignment({m_entityId}, tagId, add);
        RenderWhenWritten();
    } else {
        Render();
    }
    Q_EMIT TagsChanged();
}

void TagPicker::PostAssignment(const QStringList& entityIds, const QString& tagId, bool add)
{
    // The change, not the list shown: one job applies it to the tags stored when it runs.
    std::shared_ptr<DeviceClock> clock = m_clock;
    const QString type = m_entityType;
    Post(QStringLiteral("tags"), [clock, type, entityIds, tagId, add](LocalStore& store) {
        AssignMany(store, *clock, type, entityIds, tagId, add);
    });
}

void TagPicker::OnManyToggled(const QString& id)
{
    if (!m_carriers || id.isEmpty())
        return;
    KeepKeyboard();
    bool all = true;
    for (const auto& carrier : *m_carriers)
        all = all && carrier.second.contains(id);
    QStringList changed;
    for (auto& carrier : *m_carriers) {
        if (all) {
            carrier.second.removeAll(id);
            changed.append(carrier.first);
        } else if (!carrier.second.contains(id)) {
            carrier.second.append(id);
            changed.append(carrier.first);
        }
    }
    WriteMany(changed, id, !all);
}

void TagPicker::WriteMany(const QStringList& entityIds, const QString& tagId, bool add)
{
    if (!m_store || !m_clock || !m_carriers)
        return;
    if (!entityIds.isEmpty())
        PostAssignment(entityIds, tagId, add);
    if (add && !m_tagIds.contains(tagId))
        m_tagIds.append(tagId);
    RenderWhenWritten();
    Q_EMIT TagsChanged();
}

void TagPicker::Post(const QString& operation, std::function<void(LocalStore&)> job)
{
    QPointer<TagPicker> self(this);
    // A failure is logged, and the picker shows what the store holds.
    QFuture<void> work = Writer()->Run<void>(std::move(job));
    work.onFailed([operation] {
        TagLog::PickerWriteFailed(Logging::AppLog::For(QStringLiteral("Card")), operation, std::current_exception());
    });
    ++m_writesUnderWay;
    Futures::OnFinished(this, work, [self](QFuture<void> done) {
        if (self)
            --self->m_writesUnderWay;
        try {
            done.waitForFinished();
            return;
        } catch (...) {
        }
        if (!self || !self->isVisible())
            return;
        try {
            self->ReadStored();
            self->Render();
        } catch (...) {
            TagLog::PickerWriteFailed(Logging::AppLog::For(QStringLiteral("Card")), QStringLiteral("render"),
                                      std::current_exception());
        }
    });
}

void TagPicker::RenderWhenWritten()
{
    const quint64 generation = ++m_generation;
    QPointer<TagPicker> self(this);
    Futures::OnFinished(this, Writer()->Flush(), [self, generation](QFuture<bool> flushed) {
        try {
            flushed.waitForFinished(); // a failed flush renders nothing
        } catch (...) {
            return;
        }
        if (!self || self->m_generation != generation || !self->isVisible())
            return;
        try {
            // What the writes left, with whatever else the store took meanwhile.
            self->ReadStored();
            self->Render();
        } catch (...) {
            TagLog::PickerWriteFailed(Logging::AppLog::For(QStringLiteral("Card")), QStringLiteral("render"),
                                      std::current_exception());
        }
        Q_EMIT self->Rendered();
    });
}

} // namespace Quillmere::Tasks::App::Controls
