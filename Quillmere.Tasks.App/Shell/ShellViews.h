#pragma once

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.App/Shell/ShellListFactory.h"
#include "Quillmere.Tasks.Sync.Client/StoreEvent.h"
#include "Quillmere.Tasks.Sync.Client/TodoRow.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace Quillmere::Foundation {
class TimeProvider;
}
namespace Quillmere::Tasks::Sync::Client {
class DeviceClock;
class LocalStore;
class StoreWriter;
} // namespace Quillmere::Tasks::Sync::Client

namespace Quillmere::Tasks::App {

class AppSettings;
class ShellHeader;
class ShellMascot;
namespace Views {
class ListDefinition;
class SearchList;
class TodayBaseline;
class TodayNewMarks;
} // namespace Views

// The shell page's list factory: the definition of a key (through ShellListFactory), the header texts
// of a key, the temporary-view chrome, and two states that outlive a list: the search list bound now
// and the new marks of Today. Today's marks follow the store writer: before every job the arrivals as
// they are are recorded, after every changing job the arrivals that left are queued onto the UI thread,
// where they lose their marks in the open Today list without a refresh.
//
// The writer-thread handlers read the baseline from the published snapshot (never the settings) and
// the store through its reader connection; the stopped flag is atomic; each queued closure checks it
// and that the views still exist. Everything else runs on the UI thread.
class ShellViews : public QObject {
    Q_OBJECT

public:
    // Store, device clock and writer come from AppData (OpenData::NotOpen when the store is not open).
    // The header is filled by ShowHeader; the mascot is made here with the given parent widget. The
    // settings give Today's acknowledged day (the process-wide ones when null).
    ShellViews(ShellHeader* header, QWidget* mascotParent, std::shared_ptr<Foundation::TimeProvider> time,
               AppSettings* settings = nullptr, QObject* parent = nullptr);
    ~ShellViews() override;

    // The definition of a key, or none for a key of no known kind. A search list built here is kept as
    // the search list that takes new search texts.
    std::unique_ptr<Views::ListDefinition> For(const QString& kind, const QString& id);
    // Fills the header; answers a project's notes (the empty text when it has none or is missing), none
    // for every other kind. A search key that did not change hands its text to the kept search list.
    std::optional<QString> ShowHeader(const QString& kind, const QString& id, bool changed);
    // The search bar shows exactly for search keys (its text set to the id unless equal); the view
    // switcher shows the header's title for temporary keys and hides otherwise.
    void ShowTemporaryView(const QString& key, const QString& id);
    // Recomputes Today's marks from the store and the settings' baseline (which it publishes).
    void ObserveToday();
    // ObserveToday, then subscribes the writer handlers and wires the view switcher. Once.
    void Attach();
    // The list area reads as a centred column: every size change of the content grid places the list
    // area's side margins (Rows::ContentColumnLayout) for the grid's width, the grid's own contents
    // margins as the base insets. Placed once now for the grid's present width.
    static void AttachContentColumn(QWidget* grid, QWidget* listArea);
    // The LaterItems chord on the page: when the bound definition can toggle its later items, it does
    // and the key is handled; otherwise the key goes on.
    static void AttachLaterItems(QWidget* page, std::function<Views::ListDefinition*()> bound);
    // Unsubscribes the writer handlers; queued Today updates then do nothing. Idempotent.
    void Stop();
    bool IsStopped() const { return m_stopped->load(); }

    // How departed Today arrivals lose their marks in the shown list (the page's list view).
    void SetClearNewMark(std::function<void(const QString&)> clear) { m_clearNewMark = std::move(clear); }
    // Selecting a temporary view from the switcher (queued by the switcher's callback).
    void SetSelect(std::function<void(const QString&)> select) { m_select = std::move(select); }

    ShellMascot* Mascot() const { return m_mascot; }
    ShellHeader* Header() const { return m_header; }
    Views::TodayNewMarks& TodayMarks() const;
    const std::shared_ptr<Views::TodayBaseline>& TodayBaseline() const;
    // The last search list built (none before the first, or once its owner has dropped it).
    Views::SearchList* SearchList() const;
    const ShellListFactory& Factory() const { return m_factory; }

    // The Today arrivals against a baseline: nothing without one or when it is not before today;
    // else the rows of Today.
    static QList<Sync::Client::TodoRow> Arrivals(Sync::Client::LocalStore& store, Foundation::Date today,
                                                 const std::optional<QString>& baseline);

private:
    void OnWriting();
    void OnWritten();

    ShellHeader* m_header;
    ShellMascot* m_mascot;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    AppSettings* m_settings;
    std::shared_ptr<Sync::Client::LocalStore> m_store;
    std::shared_ptr<Sync::Client::DeviceClock> m_clock;
    std::shared_ptr<Sync::Client::StoreWriter> m_writer;
    ShellListFactory m_factory;
    // Touched only on the writer thread once attached.
    std::shared_ptr<Views::TodayNewMarks> m_departures;
    std::shared_ptr<std::atomic<bool>> m_stopped = std::make_shared<std::atomic<bool>>(false);
    QPointer<ShellViews> m_self;
    Sync::Client::StoreEvent<>::Token m_writingToken = 0;
    Sync::Client::StoreEvent<>::Token m_writtenToken = 0;
    bool m_attached = false;
    QPointer<Views::SearchList> m_searchList;
    std::function<void(const QString&)> m_clearNewMark;
    std::function<void(const QString&)> m_select;
};

} // namespace Quillmere::Tasks::App
