#include "Quillmere.Tasks.App/Sources/SourceInboxPanel.h"

#include "Quillmere.Foundation/LogRenderer.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/HeaderTextsRow.h"
#include "Quillmere.Tasks.App/Controls/MenuPlacement.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/ToolTipText.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Keyboard/KeyOwnership.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Lists/InboxList.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListRows.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Logging/LogEvents.h"
#include "Quillmere.Tasks.App/Logging/SourceLog.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxDataHost.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxNavigation.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxPresentation.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxRows.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxSearch.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxState.h"
#include "Quillmere.Tasks.App/Sources/SourceIncomingRows.h"
#include "Quillmere.Tasks.App/Sources/SourceRowCommands.h"
#include "Quillmere.Tasks.Sync.Client/SourceInbox.h"
#include "Quillmere.Tasks.Sync.Client/SourceInboxRules.h"
#include "Quillmere.Tasks.Sync.Client/SourceSession.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace Quillmere::Tasks::App::Views {

using Sources::Abstractions::SourceItem;

namespace {

constexpr int SettingsSaveFailedEvent = 490;

bool OpenHttps(const QUrl& url)
{
    const QUrl safe = SourceIncomingRow::SafeUrl(url);
    return !safe.isEmpty() && QDesktopServices::openUrl(safe);
}

void ShowIf(QWidget* widget, bool shown)
{
    if (widget)
        widget->setVisible(shown);
}

} // namespace

struct SourceInboxPanel::Current {
    std::shared_ptr<ISourceLifetime> Lifetime;
    QString Provider;
    QString Account;
};

SourceInboxPanel::SourceInboxPanel(QWidget* parent) : SourceInboxPanel(Options{}, parent) {}

SourceInboxPanel::SourceInboxPanel(Options options, QWidget* parent)
    : QWidget(parent), m_env(std::move(options)), m_alive(std::make_shared<std::atomic<bool>>(true))
{
    setObjectName(QStringLiteral("SourceInboxPanel"));
    if (!m_env.Settings)
        m_env.Settings = &AppSettings::Current();
    if (!m_env.Save)
        m_env.Save = [s = m_env.Settings] { s->Save(); };
    if (!m_env.Time)
        m_env.Time = Foundation::TimeProvider::SystemShared();
    if (!m_env.Launch)
        m_env.Launch = &OpenHttps;
    m_dataHost = std::make_unique<SourceInboxDataHost>(*m_env.Settings, m_env.Save, m_env.Time);
    m_presentation = new SourceInboxPresentation(*m_env.Settings, m_env.Save, this);
    Build();
    Load();
}

SourceInboxPanel::~SourceInboxPanel()
{
    Unload();
    m_alive->store(false);
    if (m_keyRouter)
        Keyboard::KeyDispatcher::Instance().Remove(m_keyRouter);
}

void SourceInboxPanel::Build()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(2);

    // The header: the expander, the status texts, then the buttons; the texts go below when the row is
    // too narrow for them at their whole widths.
    auto* texts = new QWidget(this);
    texts->setObjectName(QStringLiteral("StatusTexts"));
    auto* header = new QHBoxLayout(texts);
    header->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("HeaderButtons"));
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    m_expander = new SourceInboxExpander(this);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("Summary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->hide(); // the expander shows the summary; the label keeps it for the look-up by name
    auto* indicator = new QLabel(QStringLiteral("\u25CF"), this);
    indicator->setObjectName(QStringLiteral("NewItemsIndicator"));
    m_newItems = indicator;
    m_newItems->hide();
    header->addWidget(m_newItems);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusLine"));
    m_status->setTextFormat(Qt::PlainText);
    header->addWidget(m_status);
    m_checked = new QLabel(this);
    m_checked->setObjectName(QStringLiteral("CheckedText"));
    m_checked->setTextFormat(Qt::PlainText);
    header->addWidget(m_checked);
    m_overflow = new QLabel(this);
    m_overflow->setObjectName(QStringLiteral("OverflowText"));
    m_overflow->setTextFormat(Qt::PlainText);
    m_overflow->hide();
    header->addWidget(m_overflow);
    header->addStretch(1);
    m_selectAll = new QPushButton(Strings::Get(QStringLiteral("SourceInbox_SelectAll")), this);
    m_selectAll->setObjectName(QStringLiteral("SelectAll"));
    m_declineSelected = new QPushButton(this);
    m_declineSelected->setObjectName(QStringLiteral("DeclineSelected"));
    m_declineSelected->hide();
    m_acceptAll = new QPushButton(Strings::Get(QStringLiteral("SourceInbox_AcceptAll.Content")), this);
    m_acceptAll->setObjectName(QStringLiteral("AcceptAll"));
    m_searchToggle = new QToolButton(this);
    m_searchToggle->setObjectName(QStringLiteral("SearchToggle"));
    m_searchToggle->setCheckable(true);
    m_searchToggle->setFocusPolicy(Qt::StrongFocus);
    m_searchToggle->setText(Strings::Get(QStringLiteral("SourceInbox_Search")));
    m_checkNow = new QPushButton(Strings::Get(QStringLiteral("SourceInbox_CheckNow")), this);
    m_checkNow->setObjectName(QStringLiteral("CheckNow"));
    m_options = new QToolButton(this);
    m_options->setObjectName(QStringLiteral("Options"));
    m_options->setFocusPolicy(Qt::StrongFocus);
    m_options->setText(QStringLiteral("\u22EF"));
    m_options->setAccessibleName(Strings::Get(QStringLiteral("SourceInbox_Options")));
    m_options->setToolTip(Controls::ToolTipText::Plain(m_options->accessibleName()));
    m_options->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_options);
    m_grouping = menu->addAction(Strings::Get(QStringLiteral("SourceInbox_Grouping")));
    m_grouping->setCheckable(true);
    m_grouping->setChecked(true);
    m_options->setMenu(menu);
    Controls::MenuPlacement::KeepInside(menu, m_options);
    for (QWidget* w : {static_cast<QWidget*>(m_selectAll), static_cast<QWidget*>(m_declineSelected),
                       static_cast<QWidget*>(m_acceptAll), static_cast<QWidget*>(m_searchToggle),
                       static_cast<QWidget*>(m_checkNow), static_cast<QWidget*>(m_options)})
        buttonRow->addWidget(w);
    m_headerRow = new Controls::HeaderTextsRow(m_expander, texts, buttons, this);
    m_headerRow->setObjectName(QStringLiteral("SourceInboxHeader"));
    root->addWidget(m_headerRow);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("SourceInboxContent"));
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    m_searchBar = new QWidget(content);
    m_searchBar->setObjectName(QStringLiteral("SearchBar"));
    auto* bar = new QHBoxLayout(m_searchBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_searchBox = new QLineEdit(m_searchBar);
    m_searchBox->setObjectName(QStringLiteral("SearchBox"));
    m_searchBox->setPlaceholderText(Strings::Get(QStringLiteral("SourceInbox_SearchPlaceholder")));
    m_searchBox->setAccessibleName(Strings::Get(QStringLiteral("SourceInbox_Search")));
    auto* close = new QToolButton(m_searchBar);
    close->setObjectName(QStringLiteral("SearchClose"));
    close->setText(QStringLiteral("\u2715"));
    close->setAccessibleName(Strings::Get(QStringLiteral("InfoBar_Close")));
    close->setToolTip(Controls::ToolTipText::Plain(close->accessibleName()));
    close->setFocusPolicy(Qt::StrongFocus);
    m_searchClose = close;
    bar->addWidget(m_searchBox, 1);
    bar->addWidget(close);
    m_searchBar->hide();
    body->addWidget(m_searchBar);

    auto* loading = new QLabel(Strings::Get(QStringLiteral("SourceInbox_LoadingPlaceholder")), content);
    loading->setObjectName(QStringLiteral("LoadingPlaceholder"));
    m_loading = loading;
    m_unavailable = new QWidget(content);
    m_unavailable->setObjectName(QStringLiteral("UnavailablePlaceholder"));
    auto* unavailable = new QHBoxLayout(m_unavailable);
    unavailable->addWidget(
        new QLabel(Strings::Get(QStringLiteral("SourceInbox_UnavailablePlaceholder")), m_unavailable));
    m_placeholderCheckNow = new QPushButton(Strings::Get(QStringLiteral("SourceInbox_CheckNow")), m_unavailable);
    m_placeholderCheckNow->setObjectName(QStringLiteral("PlaceholderCheckNow"));
    unavailable->addWidget(m_placeholderCheckNow);
    auto* empty = new QLabel(Strings::Get(QStringLiteral("SourceInbox_EmptyPlaceholder")), content);
    empty->setObjectName(QStringLiteral("EmptyPlaceholder"));
    m_empty = empty;
    m_nothingFound = new QLabel(content);
    m_nothingFound->setObjectName(QStringLiteral("NothingFound"));
    m_nothingFound->setTextFormat(Qt::PlainText);
    for (QWidget* w : {m_loading, m_unavailable, m_empty, static_cast<QWidget*>(m_nothingFound)}) {
        w->hide();
        body->addWidget(w);
    }
    m_rowsList = new SourceInboxRowsList(m_presentation->Rows(), content);
    m_rowsList->setMinimumHeight(120);
    body->addWidget(m_rowsList, 1);
    root->addWidget(content, 1);
    m_expander->SetContent(content);

    // Wiring.
    connect(m_grouping, &QAction::triggered, this, [this](bool checked) { SetGrouping(checked); });
    connect(m_checkNow, &QPushButton::clicked, this, [this] { CheckNow(); });
    connect(m_placeholderCheckNow, &QPushButton::clicked, this, [this] { CheckNow(); });
    connect(m_acceptAll, &QPushButton::clicked, this, [this] { AcceptAll(); });
    connect(m_selectAll, &QPushButton::clicked, this, [this] { SelectAllOrClear(); });
    connect(m_declineSelected, &QPushButton::clicked, this, [this] { DeclineSelected(); });
    connect(m_rowsList, &SourceInboxRowsList::AcceptClicked, this, [this](QObject* row) { AcceptRow(row); });
    connect(m_rowsList, &SourceInboxRowsList::DeclineClicked, this, [this](QObject* row) { DeclineRow(row); });
    connect(m_rowsList, &SourceInboxRowsList::OriginalClicked, this, [this](QObject* row) { OpenOriginal(row); });
    connect(m_rowsList, &SourceInboxRowsList::EntryActivated, this,
            [this](QObject* entry) { ActivateEntry(entry, std::nullopt); });

    SourceInboxNavigation::Elements elements{m_rowsList,  m_expander,        m_acceptAll,    m_checkNow,  m_options,
                                             m_selectAll, m_declineSelected, m_searchToggle, m_searchBox, m_searchBar};
    SourceInboxNavigation::Callbacks callbacks{
        [this] {
            if (m_focusBelow)
                m_focusBelow();
        },
        [this](QObject* row) { DeclineRow(row); },
        [this](QObject* entry, std::optional<bool> expand) { ActivateEntry(entry, expand); }};
    m_navigation = new SourceInboxNavigation(elements, std::move(callbacks), this);
    m_navigation->Attach();

    SourceInboxSearch::Elements searchElements{m_expander,     m_searchBar,   m_searchBox,
                                               m_searchToggle, m_searchClose, this};
    SourceInboxSearch::Callbacks searchCallbacks{[this](const QString& text, const QStringList& readings) {
                                                     m_presentation->SetSearch(text, readings);
                                                     SyncRows();
                                                 },
                                                 [this] {
                                                     m_presentation->Selection() = Sync::Client::SourceInboxSelection();
                                                     m_presentation->Selection().Sync(m_presentation->Shown());
                                                     SyncSelectionActions();
                                                 },
                                                 [this] { m_navigation->FocusRowOrList(0); }};
    m_search = new SourceInboxSearch(searchElements, std::move(searchCallbacks), {}, this);
    m_search->Attach();

    connect(m_expander, &SourceInboxExpander::Expanding, this, [this] { RefreshViewed(); });
    connect(m_expander, &SourceInboxExpander::Collapsed, this, [this] {
        m_presentation->Close();
        m_search->Reset();
        m_navigation->ResetIndex();
        SyncRows();
    });
    SourceInboxSelectionInput::Attach(m_rowsList, m_presentation, [this] { SyncSelectionActions(); });

    // The main window's routing hands the Sources region's keys to Navigate first; this router, heard
    // before the focused control, covers a panel in a window without that routing (arrow keys would
    // otherwise move a button's focus) and lets Enter invoke a focused button.
    m_keyRouter = Keyboard::KeyDispatcher::Instance().AddPreview(this, [this](const Keyboard::KeyInput& input) {
        if (input.Modifiers != Keyboard::ShortcutModifiers::None ||
            !Keyboard::KeyOwnership::IsSourceNavigationKey(input.Key))
            return false;
        if (Navigate(input.Focus, input.Key))
            return true;
        // Enter invokes a focused button, as Space does (Qt buttons take Enter only in dialogs).
        auto* button = qobject_cast<QAbstractButton*>(input.Focus);
        if (input.Key == 0x0D && button && button->isEnabled()) {
            button->click();
            return true;
        }
        return false;
    });
}

Views::Items& SourceInboxPanel::Rows() const
{
    return m_presentation->Rows();
}

bool SourceInboxPanel::Guard(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        Logging::LogEvents::Raise(Logging::AppLog::For(QStringLiteral("Settings")), SettingsSaveFailedEvent,
                                  {Foundation::ErrorTypeName(error)}, std::current_exception());
        return false;
    }
}

// ---- loading ----

void SourceInboxPanel::Load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    const QPointer<SourceInboxPanel> self(this);
    auto queue = [self] {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self && self->m_loaded)
                    self->Refresh();
            },
            Qt::QueuedConnection);
    };
    m_sourcesToken = OpenData::SourcesChanged().Subscribe(queue);
    if (OpenData::Current().IsOpen()) {
        try {
            m_subscribedWriter = OpenData::Current().Writer();
            m_settledToken = m_subscribedWriter->Settled().Subscribe(queue);
        } catch (const Foundation::InvalidOperationException&) {
            m_subscribedWriter.reset(); // closed in between
        }
    }
    Close();
    Refresh();
}

void SourceInboxPanel::Unload()
{
    if (!m_loaded)
        return;
    m_loaded = false;
    OpenData::SourcesChanged().Unsubscribe(m_sourcesToken);
    if (m_subscribedWriter)
        m_subscribedWriter->Settled().Unsubscribe(m_settledToken);
    m_subscribedWriter.reset();
}

// ---- showing ----

void SourceInboxPanel::ShowFor(ListDefinition* definition)
{
    m_shownForInbox = qobject_cast<InboxList*>(definition) != nullptr;
    Close();
    Refresh();
}

void SourceInboxPanel::Close()
{
    m_presentation->Close();
    m_search->Reset();
    m_navigation->ResetIndex();
    m_expander->SetExpanded(false);
    SyncRows();
}

bool SourceInboxPanel::SourceConnected()
{
    return CurrentSource().has_value();
}

std::optional<SourceInboxPanel::Current> SourceInboxPanel::CurrentSource()
{
    if (!OpenData::Current().IsOpen())
        return std::nullopt;
    std::shared_ptr<ISourceLifetime> lifetime = OpenData::Current().Sources();
    if (!lifetime || !lifetime->Session())
        return std::nullopt;
    const auto connection = lifetime->Session()->Connection();
    if (!connection || connection->AccountId.isEmpty() || lifetime->Session()->Provider().isEmpty())
        return std::nullopt;
    return Current{lifetime, lifetime->Session()->Provider(), connection->AccountId};
}

void SourceInboxPanel::Refresh()
{
    const std::optional<Current> source = m_shownForInbox && m_loaded ? CurrentSource() : std::nullopt;
    if (!source) {
        hide();
        m_items.clear();
        SyncRows();
        return;
    }
    std::shared_ptr<Sync::Client::LocalStore> store = OpenData::Current().Store();
    SourceInboxData data;
    const bool viewed = m_expander->IsExpanded();
    if (!Guard([&] { data = m_dataHost->Read(store.get(), source->Provider, source->Account, viewed); })) {
        // The read state was kept in memory; read again without the save's part of the work.
        data.Page = Sync::Client::SourceInboxRules::Select(
            Sync::Client::SourceInbox::ReadSourceInboxItems(store.get(), source->Provider, source->Account), {});
    }
    m_newItems->setVisible(data.HasNewItems);
    m_presentation->SetSource(source->Provider, source->Account);
    const QString summary = Strings::Format(QStringLiteral("SourceInbox_Summary"), {data.Page.TotalCount});
    m_summary->setText(summary);
    m_expander->setText(summary);
    Controls::Automation::SetName(m_expander, summary);
    m_items = data.Page.Items ? *data.Page.Items : QList<SourceItem>();
    SyncRows();

    const Sync::Client::SourceCheckState check = source->Lifetime->Session()->State();
    const std::optional<QString> errorCode = source->Lifetime->ErrorCode();
    const SourceInboxState state =
        SourceInboxState::For(true, check, int(m_items.size()), errorCode, m_env.Time->UtcNow());
    ShowStatus(state, check.IsChecking, errorCode, check.LastChecked);
    if (state.ShowLoading) {
        m_summary->setText(Strings::Get(QStringLiteral("SourceInbox_PendingSummary")));
        m_expander->setText(m_summary->text());
        Controls::Automation::SetName(m_expander, m_summary->text());
    }
    m_rowsList->setVisible(state.ShowRows);
    const int left = data.Page.TotalCount - int(m_items.size());
    m_overflow->setText(left > 0 ? Strings::Format(QStringLiteral("SourceInbox_Overflow"), {left}) : QString());
    m_overflow->setVisible(left > 0);
    m_checkNow->setEnabled(state.CanCheck);
    m_acceptAll->setEnabled(!m_items.isEmpty());
    setVisible(state.Visible);
}

void SourceInboxPanel::RefreshViewed()
{
    const std::optional<Current> source = m_shownForInbox && m_loaded ? CurrentSource() : std::nullopt;
    if (!source)
        return;
    std::shared_ptr<Sync::Client::LocalStore> store = OpenData::Current().Store();
    Guard([&] {
        m_newItems->setVisible(m_dataHost->Read(store.get(), source->Provider, source->Account, true).HasNewItems);
    });
}

void SourceInboxPanel::ShowStatus(const SourceInboxState& state, bool checking, const std::optional<QString>& errorCode,
                                  const std::optional<Foundation::OffsetInstant>& lastChecked)
{
    ShowIf(m_loading, state.ShowLoading);
    ShowIf(m_unavailable, state.ShowUnavailable);
    m_placeholderCheckNow->setEnabled(state.CanCheck);
    m_options->setVisible(!state.ShowLoading);
    m_wantEmpty = state.ShowEmpty;
    m_checked->setText(state.CheckedText);
    m_checked->setVisible(!state.CheckedText.isEmpty());
    SyncEmpty();
    QString status = state.Status;
    if (!checking && errorCode && lastChecked) {
        const QDateTime local = lastChecked->Utc.ToQDateTime().toLocalTime();
        status = Strings::Format(QStringLiteral("SourceInbox_LastChecked"),
                                 {status, QLocale().toString(local.time(), QLocale::ShortFormat)});
    }
    m_status->setText(status);
    m_status->setVisible(!state.ShowLoading && !status.isEmpty());
}

void SourceInboxPanel::SyncRows()
{
    m_presentation->Sync(m_items);
    m_grouping->setChecked(m_presentation->Grouping());
    SyncSelectionActions();
}

void SourceInboxPanel::SyncEmpty()
{
    m_empty->setVisible(m_wantEmpty && !m_presentation->IsSearching());
}

void SourceInboxPanel::SyncSelectionActions()
{
    SyncEmpty();
    const int selected = m_presentation->SyncSelection();
    const int shown = int(m_presentation->Shown().size());
    m_selectAll->setText(Strings::Get(selected > 0 ? QStringLiteral("SourceInbox_ClearSelection")
                                                   : QStringLiteral("SourceInbox_SelectAll")));
    m_selectAll->setVisible(shown > 0);
    m_declineSelected->setVisible(selected > 0);
    m_declineSelected->setText(Strings::Format(QStringLiteral("SourceInbox_DeclineCount"), {selected}));
    if (selected > 0)
        m_acceptAll->setText(Strings::Format(QStringLiteral("SourceInbox_AcceptCount"), {selected}));
    else if (m_presentation->IsSearching())
        m_acceptAll->setText(Strings::Format(QStringLiteral("SourceInbox_AcceptFound"), {shown}));
    else
        m_acceptAll->setText(Strings::Get(QStringLiteral("SourceInbox_AcceptAll.Content")));
    SourceInboxSelectionInput::SetAcceptStyle(m_acceptAll, selected > 0);
    m_acceptAll->setVisible(shown > 0);
    m_nothingFound->setText(Strings::Format(QStringLiteral("SourceInbox_NothingFound"), {m_searchBox->text()}));
    m_nothingFound->setVisible(m_presentation->IsSearching() && shown == 0);
}

// ---- keys ----

bool SourceInboxPanel::Navigate(QWidget* element, std::int32_t key)
{
    if (element && element == m_searchBox)
        return m_search->Navigate(key);
    return m_navigation->Navigate(element, key);
}

bool SourceInboxPanel::FocusEntry()
{
    return m_navigation->FocusEntry();
}

// ---- commands ----

void SourceInboxPanel::AttachActions(SourceInboxPanel* panel, TodoListView* listView)
{
    if (!panel || !listView)
        return;
    const QPointer<TodoListView> view(listView);
    panel->AttachActions(
        listView->Undo() ? listView->Undo() : OpenData::Current().Undo(),
        [view] {
            if (view)
                view->FocusRows();
        },
        [view](const QStringList& ids) {
            if (!view)
                return;
            if (qobject_cast<InboxList*>(view->Definition()))
                for (const QString& id : ids)
                    view->Rows().InboxArrivals().insert(id);
            view->SetPendingSelection(ids);
            view->Refresh();
            view->FocusRows();
        });
}

void SourceInboxPanel::AttachActions(std::shared_ptr<Sync::Client::History::UndoLog> undo,
                                     std::function<void()> focusBelow, std::function<void(const QStringList&)> accepted)
{
    m_commands = std::make_unique<SourceRowCommands>(std::move(undo));
    m_focusBelow = std::move(focusBelow);
    m_accepted = std::move(accepted);
}

void SourceInboxPanel::Accept(const QList<SourceItem>& items)
{
    const std::optional<Current> source = CurrentSource();
    if (!source || !m_commands)
        return;
    const QPointer<SourceInboxPanel> self(this);
    m_commands->Accept(source->Provider, source->Account, &items, Strings::Get(QStringLiteral("SourceInbox_Untitled")),
                       [self](const QStringList& ids) {
                           // Writer thread: only queue; the UI work re-checks the panel.
                           QMetaObject::invokeMethod(
                               qApp,
                               [self, ids] {
                                   if (self && self->m_shownForInbox && self->m_loaded && self->m_accepted)
                                       self->m_accepted(ids);
                               },
                               Qt::QueuedConnection);
                       });
}

void SourceInboxPanel::AcceptRow(QObject* row)
{
    if (auto* item = qobject_cast<SourceIncomingRow*>(row))
        Accept({item->Item()});
}

void SourceInboxPanel::AcceptAll()
{
    if (!CurrentSource())
        return;
    QList<SourceItem> items = m_presentation->Selection().SelectedItems();
    if (items.isEmpty())
        items = m_presentation->Shown().mid(0, Sync::Client::SourceInboxRules::PageSize);
    Accept(items);
    m_presentation->Selection() = Sync::Client::SourceInboxSelection();
    m_presentation->Selection().Sync(m_presentation->Shown());
    SyncSelectionActions();
}

void SourceInboxPanel::DeclineRow(QObject* row)
{
    auto* item = qobject_cast<SourceIncomingRow*>(row);
    const std::optional<Current> source = CurrentSource();
    if (!item || !source || !m_commands)
        return;
    const int index = Rows().IndexOf(row);
    const QList<SourceItem> items{item->Item()};
    const QPointer<SourceInboxPanel> self(this);
    m_commands->Decline(source->Provider, source->Account, &items, [self, index] {
        QMetaObject::invokeMethod(
            qApp,
            [self, index] {
                if (!self || !self->m_shownForInbox || !self->m_loaded)
                    return;
                self->Refresh();
                self->m_navigation->FocusRowOrList(index);
            },
            Qt::QueuedConnection);
    });
}

void SourceInboxPanel::DeclineSelected()
{
    const std::optional<Current> source = CurrentSource();
    if (!source || !m_commands)
        return;
    const QList<SourceItem> items = m_presentation->Selection().SelectedItems();
    m_commands->Decline(source->Provider, source->Account, &items);
    m_presentation->Selection() = Sync::Client::SourceInboxSelection();
    m_presentation->Selection().Sync(m_presentation->Shown());
    SyncSelectionActions();
}

void SourceInboxPanel::SelectAllOrClear()
{
    if (!m_presentation->Selection().SelectedItems().isEmpty()) {
        m_presentation->Selection() = Sync::Client::SourceInboxSelection();
        m_presentation->Selection().Sync(m_presentation->Shown());
    } else {
        m_presentation->Selection().SelectAll();
    }
    SyncSelectionActions();
}

void SourceInboxPanel::SetGrouping(bool grouping)
{
    Guard([&] { m_presentation->SetGrouping(grouping); });
    SyncRows();
}

void SourceInboxPanel::ActivateEntry(QObject* entry, std::optional<bool> expand)
{
    int index = -1;
    Guard([&] { index = m_presentation->Activate(entry, expand); });
    SyncRows();
    if (index >= 0)
        m_navigation->FocusRowOrList(index);
}

void SourceInboxPanel::OpenOriginal(QObject* row)
{
    if (auto* item = qobject_cast<SourceIncomingRow*>(row)) {
        const QUrl url = item->Url();
        if (!url.isEmpty())
            m_env.Launch(url);
    }
}

void SourceInboxPanel::CheckNow()
{
    std::shared_ptr<ISourceLifetime> lifetime = OpenData::Current().Sources();
    if (!lifetime)
        return;
    m_checkNow->setEnabled(false);
    const QFuture<void> check = lifetime->CheckNowAsync();
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        try {
            QFuture<void> done = watcher->future();
            done.waitForFinished();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& error) {
            Logging::SourceLog::Failed(Logging::AppLog::For(QStringLiteral("Source")),
                                       Foundation::ErrorTypeName(error));
        } catch (...) {
            Logging::SourceLog::Failed(Logging::AppLog::For(QStringLiteral("Source")),
                                       Foundation::ErrorTypeName(std::current_exception()));
        }
        if (m_loaded)
            Refresh();
    });
    watcher->setFuture(check);
}

} // namespace Quillmere::Tasks::App::Views
