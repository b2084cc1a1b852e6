/*
 * Connects the shell's header, its temporary views and the marks on new Today items to the local
 * store and its writer. For makes the list behind a key, while ShowHeader and ShowTemporaryView
 * bring the header in line with it. Attach publishes the Today baseline and then subscribes to the
 * writer, so that Today's arrivals are observed before and after a job; items that left have their
 * marks cleared through a call queued to the application object. A shared stop flag ties these
 * steps together: Stop sets it, and both handlers and queued clean-ups test it before they act.
 */
#include "Quillmere.Tasks.App/Shell/ShellViews.h"

#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Shell/ViewSwitcher.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/Shell/People.h"
#include "Quillmere.Tasks.App/Shell/ShellHeader.h"
#include "Quillmere.Tasks.App/Shell/ShellHeaderText.h"
#include "Quillmere.Tasks.App/Shell/ShellMascot.h"
#include "Quillmere.Tasks.App/Lists/TemporaryViews.h"
#include "Quillmere.Tasks.App/Lists/ListDefinition.h"
#include "Quillmere.Tasks.App/Lists/TemporaryLists.h"
#include "Quillmere.Tasks.App/Lists/TodayBaseline.h"
#include "Quillmere.Tasks.App/Lists/TodayNewMarks.h"
#include "Quillmere.Tasks.App/Keyboard/ShortcutCommand.h"
#include "Quillmere.Tasks.App/Lists/ContentColumn.h"
#include "Quillmere.Tasks.App/Shell/ShellShortcuts.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace Quillmere::Tasks::App {

namespace {

std::shared_ptr<Sync::Client::LocalStore> OpenStore()
{
    return OpenData::Current().Store();
}

} // namespace

// A null settings pointer falls back to the current application settings. The store, clock and
// writer are taken from OpenData here and kept, so this object must be created when OpenData
// already has them.
ShellViews::ShellViews(ShellHeader* header, QWidget* mascotParent, std::shared_ptr<Foundation::TimeProvider> time,
                       AppSettings* settings, QObject* parent)
    : QObject(parent), m_header(header), m_mascot(new ShellMascot(mascotParent)), m_time(std::move(time)),
      m_settings(settings ? settings : &AppSettings::Current()), m_store(OpenStore()),
      m_clock(OpenData::Current().Clock()), m_writer(OpenData::Current().Writer()),
      m_factory(m_store, m_time, m_settings, m_writer), m_departures(std::make_shared<Views::TodayNewMarks>()),
      m_self(this)
{
    // A list that opens a temporary view (the all-projects footer) selects it like the view switcher.
    m_factory.SetOpenView([this](const QString& key) {
        // Tested at call time, because the select callback can be set after construction; until
        // then a request to open a view does nothing.
        if (m_select)
            m_select(key);
    });
}

ShellViews::~ShellViews()
{
    Stop();
}

Views::TodayNewMarks& ShellViews::TodayMarks() const
{
    return *m_factory.TodayMarks();
}

const std::shared_ptr<Views::TodayBaseline>& ShellViews::TodayBaseline() const
{
    return m_factory.TodayBaseline();
}

std::unique_ptr<Views::ListDefinition> ShellViews::For(const QString& kind, const QString& id)
{
    // The caller receives ownership, and m_searchList only notes the object for later queries.
    // Asking for another kind leaves that note as it was.
    std::unique_ptr<Views::ListDefinition> definition = m_factory.For(kind, id);
    // The search list bound now takes every new search text while the user types.
    if (auto* search = qobject_cast<Views::SearchList*>(definition.get()))
        m_searchList = search;
    return definition;
}

Views::SearchList* ShellViews::SearchList() const
{
    return m_searchList.data();
}

std::optional<QString> ShellViews::ShowHeader(const QString& kind, const QString& id, bool changed)
{
    ShellHeaderText text;
    if (kind == u"person")
        text.Header = ShellHeaderContent{ShellHeaderText::PersonGlyph, std::nullopt, People::Title(m_store.get(), id),
                                         std::nullopt};
    else
        text = ShellHeaderText::For(m_store.get(), kind, id);
    // Without header content, the header keeps what it showed before.
    if (text.Header)
        m_header->Show(text.Header->Glyph, text.Header->Progress, text.Header->Title, text.Header->AreaIcon);
    // A new search text keeps the bound search list: it takes the text as its query.
    if (kind == u"search" && !changed && m_searchList)
        m_searchList->SetQuery(id);
    return text.Notes;
}

void ShellViews::ShowTemporaryView(const QString& key, const QString& id)
{
    const bool search = key.startsWith(QStringLiteral("search:"));
    m_header->SearchBar()->setVisible(search);
    // Left alone when equal, so typing keeps the caret where it is.
    if (search && m_header->SearchBox()->text() != id)
        m_header->SearchBox()->setText(id);
    // The switcher's title is read back from the header's label, so ShowHeader has to run first
    // for the same view, or the previous title would appear. A key that is not temporary passes no
    // title.
    m_header->ViewSwitcher()->Show(TemporaryViews::IsTemporary(key)
                                       ? std::optional<QString>(m_header->TitleText()->text())
                                       : std::nullopt);
}

QList<Sync::Client::TodoRow> ShellViews::Arrivals(Sync::Client::LocalStore& store, Foundation::Date today,
                                                  const std::optional<QString>& baseline)
{
    // ISO dates sort as text in calendar order. A baseline of today or later gives an empty list,
    // and so does a missing one; a baseline of yesterday gives the whole current Today list.
    if (!baseline || baseline->compare(today.ToIso(), Qt::CaseSensitive) >= 0)
        return {};
    return store.Today(today);
}

void ShellViews::ObserveToday()
{
    const Foundation::Date today = DeadlineText::Today(m_time);
    const std::optional<QString> baseline = m_settings->TodaySeenOn;
    // The baseline is published so that the writer's handlers can read it from the shared object
    // instead of the settings. The marks are refreshed from the same value, which keeps the two in
    // step.
    TodayBaseline()->Publish(baseline);
    TodayMarks().Refresh(Arrivals(*m_store, today, baseline), today, baseline);
}

void ShellViews::Attach()
{
    // A second call would subscribe the handlers again and overwrite the tokens that Stop needs.
    if (m_attached)
        return;
    m_attached = true;
    // This comes before the subscriptions, so the first job's handlers already find a published
    // baseline.
    ObserveToday();
    // Both handlers hold their own shares of what they touch, so a raise already under way when Stop
    // runs finds everything alive.
    const auto store = m_store;
    const auto time = m_time;
    const auto baseline = TodayBaseline();
    const auto departures = m_departures;
    const auto stopped = m_stopped;
    // This observation gives the one after the job something to compare with; without it, items
    // that left during the job could not be told from those that left earlier.
    m_writingToken = m_writer->Writing().Subscribe([=] {
        if (stopped->load())
            return;
        const Foundation::Date today = DeadlineText::Today(time);
        const std::optional<QString> seenOn = baseline->SeenOn();
        // The arrivals as they are before the job; the answer is of no use here.
        departures->ObserveDepartures(Arrivals(*store, today, seenOn), today, seenOn);
    });
    // Only copied inside the handler and first tested in the queued call, so the handler itself
    // never touches this object.
    const QPointer<ShellViews> self = m_self;
    m_writtenToken = m_writer->Written().Subscribe([=] {
        if (stopped->load())
            return;
        const Foundation::Date today = DeadlineText::Today(time);
        const std::optional<QString> seenOn = baseline->SeenOn();
        const QStringList gone = departures->ObserveDepartures(Arrivals(*store, today, seenOn), today, seenOn);
        if (gone.isEmpty())
            return;
        // Marks and settings are used on the application object's thread, whichever thread raised
        // the event. The ids, day and baseline travel by value, as the handler has returned by
        // then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, stopped, gone, today, seenOn] {
                // Stop or destruction may have come between queueing and running.
                if (stopped->load() || !self)
                    return;
                // Dropped after midnight or after the baseline changed: the marks were renewed since.
                if (DeadlineText::Today(self->m_time) != today || self->m_settings->TodaySeenOn != seenOn)
                    return;
                // When the marks do not accept these departures, the rows on screen are left alone
                // too.
                if (!self->TodayMarks().ConsumeDepartures(gone, today, seenOn))
                    return;
                if (self->m_clearNewMark)
                    for (const QString& id : gone)
                        self->m_clearNewMark(id);
            },
            Qt::QueuedConnection);
    });
    // The key is worked out at once, since the descriptor is only a reference and may not last
    // until the queued call runs.
    m_header->ViewSwitcher()->Attach([self](const ListDescriptor& view) {
        const QString key = TemporaryViews::Key(view);
        // After the current work (the menu's own click) has finished.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, key] {
                if (self && self->m_select)
                    self->m_select(key);
            },
            Qt::QueuedConnection);
    });
}

namespace {

// Places the list area's column whenever the grid it watches changes size.
class ContentColumnWatcher final : public QObject {
public:
    // Being a child of the grid, the watcher is deleted with it, so nobody has to keep the
    // pointer.
    ContentColumnWatcher(QWidget* grid, QWidget* listArea) : QObject(grid), m_grid(grid), m_listArea(listArea)
    {
        grid->installEventFilter(this);
        // A grid that already has its final size may send no further resize event, so the column
        // is placed once right away.
        Place();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The widget's width is already the new one when its resize event is delivered, so Place
        // can read it here.
        if (watched == m_grid && event->type() == QEvent::Resize)
            Place();
        // Answering false lets the grid process the event itself.
        return false;
    }

private:
    void Place()
    {
        // The list area can be destroyed before the grid, hence the weak pointers and this test.
        if (m_grid && m_listArea)
            Rows::ContentColumnLayout::Place(*m_listArea, m_grid->contentsMargins(), m_grid->width());
    }

    QPointer<QWidget> m_grid;
    QPointer<QWidget> m_listArea;
};

} // namespace

void ShellViews::AttachContentColumn(QWidget* grid, QWidget* listArea)
{
    if (grid && listArea)
        new ContentColumnWatcher(grid, listArea);
}

void ShellViews::AttachLaterItems(QWidget* page, std::function<Views::ListDefinition*()> bound)
{
    if (!page || !bound)
        return;
    // Going through Add gives this key the same focus check and error logging as the page's other
    // commands. The bound list is asked for at each key press, so the key acts on the list shown
    // at that moment.
    ShellShortcuts::Add(page, Keyboard::ShortcutCommand::LaterItems, [bound = std::move(bound)] {
        Views::ListDefinition* definition = bound();
        if (!definition || !definition->CanToggleLaterItems())
            return false;
        definition->ToggleLaterItems();
        return true;
    });
}

void ShellViews::Stop()
{
    // The exchange makes repeated calls harmless, such as the destructor's after an explicit Stop.
    // The flag is set before unsubscribing, so a handler that starts meanwhile returns at its
    // first test. Stopping is final: a later Attach does not revive the handlers.
    if (m_stopped->exchange(true))
        return;
    m_writer->Writing().Unsubscribe(m_writingToken);
    m_writer->Written().Unsubscribe(m_writtenToken);
}

} // namespace Quillmere::Tasks::App
