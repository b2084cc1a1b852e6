#include "Quillmere.Tasks.App/Shell/ShellPage.h"

#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Platform/UiDispatcher.h"
#include "Quillmere.Tasks.App/Settings/SettingsPage.h"
#include "Quillmere.Tasks.App/Lists/PlusButtonSource.h"
#include "Quillmere.Tasks.App/Settings/SettingsControls.h"
#include "Quillmere.Tasks.App/Controls/ContentDialogService.h"
#include "Quillmere.Tasks.App/Controls/FutureWatch.h"
#include "Quillmere.Tasks.App/Controls/KeyboardReturn.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Shell/People.h"
#include "Quillmere.Tasks.App/Controls/UiActionFailure.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListDrafts.h"
#include "Quillmere.Tasks.App/Shell/ListEntityMenu.h"
#include "Quillmere.Tasks.App/Shell/PaneContainer.h"
#include "Quillmere.Tasks.App/Shell/PaneToggle.h"
#include "Quillmere.Tasks.App/Shell/PaneTransition.h"
#include "Quillmere.Tasks.App/Shell/ShellCommandBar.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Shell/ShellCursorNavigation.h"
#include "Quillmere.Tasks.App/Shell/ShellDay.h"
#include "Quillmere.Tasks.App/Shell/ShellHeader.h"
#include "Quillmere.Tasks.App/Shell/ShellMascot.h"
#include "Quillmere.Tasks.App/Shell/ShellQuickFind.h"
#include "Quillmere.Tasks.App/Shell/ShellViews.h"
#include "Quillmere.Tasks.App/Shell/ShellWrites.h"
#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"
#include "Quillmere.Tasks.App/Lists/Items.h"
#include "Quillmere.Tasks.App/Lists/ListDefinition.h"
#include "Quillmere.Tasks.App/Settings/SettingsSections.h"
#include "Quillmere.Tasks.App/Sources/SourceInboxPanel.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace Quillmere::Tasks::App {

namespace {

std::shared_ptr<Foundation::TimeProvider> SystemTime()
{
    return std::shared_ptr<Foundation::TimeProvider>(&Foundation::TimeProvider::System(),
                                                     [](Foundation::TimeProvider*) {});
}

void TintPane(const QWidget* page, QWidget* pane, QFrame* line)
{
    QPalette panePalette = pane->palette();
    panePalette.setColor(QPalette::Window, page->palette().color(QPalette::Window).darker(104));
    pane->setPalette(panePalette);
    QPalette linePalette = line->palette();
    QColor ink = page->palette().color(QPalette::WindowText);
    ink.setAlphaF(0.15);
    linePalette.setColor(QPalette::WindowText, ink);
    line->setPalette(linePalette);
}

} // namespace

ShellPage::ShellPage(std::shared_ptr<Foundation::TimeProvider> time, QWidget* parent)
    : QWidget(parent), m_time(time ? std::move(time) : SystemTime()), m_navigation(*this)
{
    setObjectName(QStringLiteral("ShellPage"));
    const auto store = OpenData::Current().Store();
    const auto writer = OpenData::Current().Writer();

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The pane: the sidebar list, and below it the footer with the settings entry.
    m_pane = new QWidget(this);
    m_pane->setObjectName(QStringLiteral("SidebarPane"));
    m_pane->setFixedWidth(264);
    m_pane->setAutoFillBackground(true);
    auto* pane = new QVBoxLayout(m_pane);
    pane->setContentsMargins(0, 8, 0, 8);
    pane->setSpacing(0);
    m_sidebar = new Sidebar(store, writer, m_time, m_pane);
    pane->addWidget(m_sidebar, 1);
    auto* footerLine = new QFrame(m_pane);
    footerLine->setFrameShape(QFrame::HLine);
    footerLine->setFrameShadow(QFrame::Plain);
    footerLine->setFixedHeight(1);
    // The pane's shade and the footer line derive from the page's colours: made again when the theme
    // changes, or a dark theme would keep a light pane under light text.
    footerLine->setObjectName(QStringLiteral("PaneFooterLine"));
    TintPane(this, m_pane, footerLine);
    installEventFilter(this);
    pane->addWidget(footerLine);
    m_settingsItem = new SidebarItem(m_pane);
    m_settingsItem->setObjectName(QLatin1String(SidebarItem::SettingsItemName));
    m_settingsItem->SetKey(ShellNavigation::SettingsKey);
    m_settingsItem->SetTitle(Strings::Get(QStringLiteral("Shell_Settings")));
    pane->addWidget(m_settingsItem);
    // The pane opens and closes through PaneToggle: one animated transition at a time.
    m_paneView = new PaneContainer(m_pane, m_pane->width(), this);
    PaneToggle::Attach(m_paneView);
    root->addWidget(m_paneView);

    // The content: the list area or the settings page.
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("ContentGrid"));
    m_listArea = new QWidget(m_stack);
    m_listArea->setObjectName(QStringLiteral("ListArea"));
    auto* area = new QVBoxLayout(m_listArea);
    // The side margins are the content column's (placed from the grid's width below).
    area->setContentsMargins(0, 28, 0, 12);
    area->setSpacing(12);
    m_header = new ShellHeader(m_listArea);
    area->addWidget(m_header);
    m_list = new Views::TodoListView(store, writer, OpenData::Current().Undo(), m_time, m_listArea);
    m_list->setObjectName(QStringLiteral("TodoList"));
    // The incoming panel of a connected source stands here, above the Inbox list (hidden everywhere
    // else): made once a source account is connected (MakeSourcesPanelWhenConnected).
    // The list and what an empty list shows share one cell: the empty text stands in the list itself.
    auto* listCell = new QWidget(m_listArea);
    listCell->setObjectName(QStringLiteral("ListCell"));
    auto* cell = new QGridLayout(listCell);
    cell->setContentsMargins(0, 0, 0, 0);
    cell->addWidget(m_list, 0, 0);
    area->addWidget(listCell, 1);
    m_commandBar = new ShellCommandBar(m_listArea);
    area->addWidget(m_commandBar);
    // The new-list button sits in the pane's footer, beside the settings entry.
    // Indented so its text lines up with the settings entry's above it.
    auto* newListRow = new QHBoxLayout();
    newListRow->setContentsMargins(4, 0, 0, 0);
    newListRow->addWidget(m_commandBar->NewListButton(), 0, Qt::AlignLeft);
    newListRow->addStretch(1);
    pane->addLayout(newListRow);
    m_commandBar->NewListButton()->show();
    // The settings page comes second in the stack, once it is first needed (Settings()).
    m_stack->addWidget(m_listArea);
    root->addWidget(m_stack, 1);

    m_views = std::make_unique<ShellViews>(m_header, m_listArea, m_time);
    cell->addWidget(m_views->Mascot(), 0, 0);
    m_views->Mascot()->raise();
    // The empty-list texts stand among the rows, below whatever the list shows above them.
    m_views->Mascot()->SetTextArea(m_list->ListControl());
    m_views->SetClearNewMark([this](const QString& id) { m_list->ClearNewMark(id); });
    m_views->SetSelect([this](const QString& key) { Select(key); });

    connect(m_sidebar, &Sidebar::SelectionChanged, this, [this](SidebarItem* item) {
        if (item != nullptr)
            m_navigation.OnListSelection(item->Key());
    });
    // A row picked with the pointer stays where it is under it: the sidebar does not scroll.
    connect(m_sidebar, &Sidebar::ItemInvoked, this,
            [this](SidebarItem* item) { m_navigation.SelectPicked(item->Key()); });
    connect(m_sidebar, &Sidebar::RebuildRequested, this, [this] {
        if (!m_suspended)
            Rebuild(m_navigation.RebuildKey());
    });
    connect(m_settingsItem, &SidebarItem::Invoked, this, [this] { Select(ShellNavigation::SettingsKey); });
    connect(m_list, &Views::TodoListView::CountChanged, this, &ShellPage::UpdateMascot);
    connect(m_list, &Views::TodoListView::ProjectInvoked, this,
            [this](const QString& projectId) { Select(QStringLiteral("project:") + projectId); });

    connect(m_list, &Views::TodoListView::SelectedRowChanged, this, &ShellPage::OnListSelectedRowChanged);
    connect(m_list, &Views::TodoListView::ExpandedChanged, this, &ShellPage::OnListExpandedChanged);
    connect(m_commandBar->NewTodoButton(), &QToolButton::clicked, this, &ShellPage::OnNewTodo);
    // drag and drop: the new-to-do button is a drag source too; the sidebar's rows take drops
    new Views::DragDrop::PlusButtonSource(m_commandBar->NewTodoButton(), m_list);
    m_sidebar->AttachDrag(m_list, [this](const QString& key) { Select(key); });
    connect(m_commandBar->NewHeadingButton(), &QToolButton::clicked, this, &ShellPage::OnNewHeading);
    connect(m_commandBar->WhenButton(), &QToolButton::clicked, this, &ShellPage::OnWhen);
    connect(m_commandBar->MoveButton(), &QToolButton::clicked, this, &ShellPage::OnMove);
    connect(m_commandBar->DeleteButton(), &QToolButton::clicked, this, &ShellPage::OnDelete);
    connect(m_commandBar->MoreChecklistItem(), &QAction::triggered, this, &ShellPage::OnMoreChecklist);
    connect(m_commandBar->MoreRepeatItem(), &QAction::triggered, this, &ShellPage::OnMoreRepeat);
    connect(m_commandBar->MoreDuplicateItem(), &QAction::triggered, this, &ShellPage::OnMoreDuplicate);
    connect(m_commandBar->NewProjectItem(), &QAction::triggered, this, &ShellPage::OnNewProject);
    connect(m_commandBar->NewAreaItem(), &QAction::triggered, this, &ShellPage::OnNewArea);
    connect(m_commandBar->NewPersonItem(), &QAction::triggered, this, &ShellPage::OnNewPerson);
    connect(m_header->LogCompletedItem(), &QAction::triggered, this, &ShellPage::OnLogCompleted);
    connect(m_header->SearchBox(), &QLineEdit::textChanged, this, &ShellPage::OnSearchFieldTextChanged);
    m_header->SetCurrentKey([this] { return CurrentKey(); });
    m_header->SetListAreaShown([this] { return m_stack->currentWidget() == m_listArea && !IsSettingsSelected(); });
    m_header->SetFailureShow(UiActionFailure::OnInfoBar(m_list->FailureBar()));
    // A title edit ended with Enter or Escape gives the keyboard back to the list's rows.
    m_header->SetFocusAfterTitleEdit([this] {
        if (IsListShown())
            m_list->FocusRows();
    });

    m_links = std::make_unique<ShellTaskLinks>(m_desktopLauncher);
    m_quickFind = std::make_unique<ShellQuickFind>(this);
    m_quickFind->Attach();

    m_views->Attach();
    ShellViews::AttachContentColumn(m_stack, m_listArea);
    ShellViews::AttachLaterItems(this, [list = QPointer<Views::TodoListView>(m_list)] {
        return list ? list->Definition() : nullptr;
    });
    // The footer's pane button runs the window's pane toggle; the sidebar's project and area rows
    // open their list menus.
    new ShellFooterToggle(this, m_paneView, m_settingsItem, [this] {
        if (m_paneToggle)
            m_paneToggle();
        else
            SetPaneOpen(!IsPaneOpen());
    });
    ListEntityMenu::AttachTo(this);
    // The header's list-menu button opens the entity menu of a shown project or area.
    m_header->SetEntityMenu([this](const QString& kind, const QString& id, QWidget* anchor) -> QMenu* {
        ListEntityMenu* menus = ListEntityMenu::Of(this);
        return menus != nullptr ? menus->Create(kind, id, anchor) : nullptr;
    });
    // The page's keys: region navigation, the list's keys and the page's accelerators.
    ShellCursorNavigation::Install(this);
    // A source may connect at any time (its account is restored after the first frame).
    const QPointer<ShellPage> self(this);
    m_sourcesToken = OpenData::SourcesChanged().Subscribe([self] {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self)
                    self->MakeSourcesPanelWhenConnected();
            },
            Qt::QueuedConnection);
    });
    MakeSourcesPanelWhenConnected();
    Rebuild(AppSettings::Current().SelectedList.value_or(ShellNavigation::InboxKey));

    // The day timer runs from the page's first painted frame: the day's repeat copies and backup.
    m_ui = std::make_unique<Platform::QtUiDispatcher>(this);
    ShellDay::Services day = ShellDay::Services::Defaults();
    day.Time = m_time;
    m_day = std::make_unique<ShellDay>(this, [this] { OnNewDay(); }, *m_ui, std::move(day));
    m_day->Start();
}

ShellPage::~ShellPage()
{
    if (m_sourcesToken != 0)
        OpenData::SourcesChanged().Unsubscribe(m_sourcesToken);
    if (ShellCursorNavigation* keys = ShellCursorNavigation::Of(this))
        keys->Dispose();
    if (m_sources)
        m_sources->removeEventFilter(this);
    m_day->Stop();
    m_sidebar->Stop();
    m_views->Stop();
    // The list's last signals (its count falling to none) must not reach the page being torn down:
    // the mascot would build a widget inside a window that may itself be under destruction.
    disconnect(m_list, nullptr, this, nullptr);
    m_list->Unbind();
}

void ShellPage::SuspendForRestore()
{
    m_suspended = true;
    if (ShellCursorNavigation* keys = ShellCursorNavigation::Of(this))
        keys->Dispose();
    if (m_settingsPage)
        m_settingsPage->Controls().Detach();
    m_day->Stop();
    m_sidebar->Stop();
    m_views->Stop();
    m_list->Unbind();
    // The incoming panel applies to no list any more: closed, and its refresh hides it.
    if (m_sources) {
        m_sources->SetShownForInbox(false);
        m_sources->Close();
        m_sources->Refresh();
    }
}

bool ShellPage::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab of the list area are routed by the region navigation: Qt's chain stays out of
    // keys. (A widget hidden or disabled with focus still passes focus on through Qt's chain.)
    if (m_stack->currentWidget() == m_listArea && Keyboard::KeyDispatcher::Instance().Delivering())
        return false;
    return QWidget::focusNextPrevChild(next);
}

bool ShellPage::IsPaneOpen() const
{
    return m_paneView->IsPaneOpen();
}

void ShellPage::SetPaneOpen(bool open)
{
    PaneToggle::SetOpen(m_paneView, open);
}

void ShellPage::FocusHome(const QString& reason)
{
    // The list's selected row, else the list itself: the arrow keys work at once either way. Focus may
    // still sit in a control a list switch hid (the search box) or on whatever Qt's focus chain offered
    // in its place; the list takes it whatever it was.
    if (IsListShown() && (m_list->FocusHome(reason) || m_list->ListControl()->FocusSurface()))
        return;
    setFocus(Qt::OtherFocusReason);
}

void ShellPage::OnNewDay()
{
    Rebuild(m_navigation.RebuildKey());
    m_list->Refresh();
}

QString ShellPage::NewProjectInArea(const QString& areaId)
{
    return ExpectList(
        [&](std::function<void(bool)> ran) {
            return ShellWrites::FromAppData().NewProject(QStringLiteral("area:") + areaId, std::move(ran));
        },
        true);
}

void ShellPage::MoveProjectTo(const QString& projectId, const std::optional<QString>& areaId)
{
    if (areaId) {
        AppSettings& settings = AppSettings::Current();
        if (settings.CollapsedAreas)
            settings.CollapsedAreas->removeAll(*areaId);
        settings.Save();
    }
    ExpectList(
        [&](std::function<void(bool)> ran) {
            ShellWrites::FromAppData().MoveProject(projectId, areaId, std::move(ran));
            return QStringLiteral("project:") + projectId;
        },
        false);
}

QString ShellPage::ExpectList(const std::function<QString(std::function<void(bool)>)>& write, bool rename)
{
    // The key is answered once the write is posted; the job's word comes later through the UI thread's
    // queue, by which time the key is filled in.
    const auto key = std::make_shared<QString>();
    const QPointer<ShellPage> self(this);
    *key = write([self, key](bool ran) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, key, ran] {
                if (self && !self->m_suspended)
                    self->m_navigation.ListWritten(*key, ran);
            },
            Qt::QueuedConnection);
    });
    m_navigation.ExpectList(*key, rename);
    return *key;
}

// ---- the navigation's view ----

bool ShellPage::HasSidebarItem(const QString& key) const
{
    return m_sidebar->ItemOf(key) != nullptr;
}

bool ShellPage::IsSidebarItemSelected(const QString& key) const
{
    const SidebarItem* selected = m_sidebar->SelectedItem();
    return selected != nullptr && selected == m_sidebar->ItemOf(key);
}

void ShellPage::SelectSidebarItem(const QString& key)
{
    ClearSettingsSelection();
    m_sidebar->SetSelectedItem(m_sidebar->ItemOf(key));
}

void ShellPage::SelectSettingsItem()
{
    m_sidebar->SetSelectedItem(nullptr);
    if (m_settingsSelected)
        return;
    m_settingsSelected = true;
    m_settingsItem->SetSelected(true);
    m_navigation.OnPaneSelection(true, std::nullopt);
}

void ShellPage::ClearSidebarSelection()
{
    m_sidebar->SetSelectedItem(nullptr);
    ClearSettingsSelection();
}

void ShellPage::ClearSettingsSelection()
{
    if (!m_settingsSelected)
        return;
    m_settingsSelected = false;
    m_settingsItem->SetSelected(false);
    m_navigation.OnPaneSelection(false, std::nullopt);
}

void ShellPage::FillSidebar(const std::optional<QString>& expandKey)
{
    if (expandKey)
        m_sidebar->ExpandProjectArea(*expandKey);
    m_sidebar->Fill();
}

void ShellPage::ObserveToday()
{
    m_views->ObserveToday();
}

void ShellPage::ShowHeader(const QString& key, const QString& kind, const QString& id, bool changed)
{
    // A title being edited belongs to the list shown until now: it is written before the header moves on.
    // The same list shown again (the refresh after every settled write, a synchronisation's among them)
    // keeps the edit open with what has been typed.
    if (!m_header->IsEditingTitleOf(key))
        m_header->CommitTitleEdit();
    const std::optional<QString> notes = m_views->ShowHeader(kind, id, changed);
    m_views->ShowTemporaryView(key, id);
    m_header->ShowControls(kind, id, notes, changed);
    // The list is read out by the header's title (a screen reader's "Inbox, list").
    // The rows' list is read by that name too: it is told of the new one as well.
    if (Controls::Automation::SetName(m_list->ListControl(), m_header->TitleText()->text()))
        Controls::Automation::NameChanged(
            m_list->ListControl()->findChild<QWidget*>(QLatin1String(Views::SurfaceListView::CanvasName)));
}

void ShellPage::Rebind(const QString& kind, const QString& id)
{
    std::unique_ptr<Views::ListDefinition> definition = m_views->For(kind, id);
    if (definition) {
        m_list->Bind(definition.get(), kind + u':' + id);
        if (m_sources)
            m_sources->ShowFor(definition.get());
        m_emptyGlyph = definition->Options().EmptyGlyph;
        // Headings belong to projects: only a project's list offers a new one.
        m_commandBar->NewHeadingButton()->setEnabled(definition->ProjectId().has_value());
        // The old definition goes only now that the view has let it go.
        m_definition = std::move(definition);
        m_list->show();
    } else {
        if (m_sources)
            m_sources->ShowFor(nullptr);
        m_list->Unbind();
        m_definition.reset();
        m_emptyGlyph.reset();
        m_commandBar->NewHeadingButton()->setEnabled(false);
        m_list->hide();
    }
    OnListSelectedRowChanged();
}

void ShellPage::ShowListArea()
{
    UpdateMascot();
    m_stack->setCurrentWidget(m_listArea);
    OnListSelectedRowChanged();
}

void ShellPage::MakeSourcesPanelWhenConnected()
{
    if (m_sources != nullptr || m_suspended || !Views::SourceInboxPanel::SourceConnected())
        return;
    OpenData::SourcesChanged().Unsubscribe(m_sourcesToken);
    m_sourcesToken = 0;
    m_sources = new Views::SourceInboxPanel(m_listArea);
    Views::SourceInboxPanel::AttachActions(m_sources, m_list);
    auto* area = static_cast<QBoxLayout*>(m_listArea->layout());
    area->insertWidget(area->indexOf(m_header) + 1, m_sources);
    // Made late, its focusable widgets still come after the list's and before the command bar's in the
    // tab order, where a panel made with the page stood.
    QList<QWidget*> focusable;
    for (QWidget* w = m_sources; w == m_sources || m_sources->isAncestorOf(w); w = w->nextInFocusChain())
        if (w->focusPolicy() != Qt::NoFocus)
            focusable.append(w);
    QWidget* cell = m_list->parentWidget();
    QWidget* previous = cell->previousInFocusChain();
    while (previous != cell && previous->focusPolicy() == Qt::NoFocus)
        previous = previous->previousInFocusChain();
    for (QWidget* w : focusable) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
    // The panel shows and hides on its own (items come and go): the mascot follows.
    m_sources->installEventFilter(this);
    if (m_list->Definition() != nullptr)
        m_sources->ShowFor(m_list->Definition());
}

void ShellPage::UpdateMascot()
{
    ShellMascot::ListState state;
    state.Key = CurrentKey();
    state.Empty = m_list->isHidden() || m_list->IsEmpty();
    state.NoRows = state.Empty && m_list->Items().Rows().isEmpty();
    if (m_sources && !m_sources->isHidden() && state.Key != ShellNavigation::InboxKey)
        state.OtherContent = true;
    else if (m_definition)
        state.OtherContent = !m_definition->SelectedTagIds().isEmpty();
    static const QString project = QStringLiteral("project:");
    if (state.NoRows && !state.OtherContent && state.Key.startsWith(project)) {
        // A project whose rows are all filtered away (completed to-dos, headings) is not empty.
        const Sync::Client::ProjectContents contents =
            OpenData::Current().Store()->ProjectContents(state.Key.mid(project.size()));
        state.OtherContent = !contents.Headings->isEmpty() || !contents.Todos->isEmpty();
    }
    m_views->Mascot()->Update(m_emptyGlyph, state);
}

bool ShellPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::Show) {
        // The list is where the keyboard goes when a dialog or the keyboard help closes over the page
        // after what opened it has gone (a pulled change rebuilt the rows under it); with the settings
        // page shown, the first control of its section (the account section's panel changed under its
        // dialog), so that the keyboard is on a control that shows and is named.
        const QPointer<ShellPage> self(this);
        Controls::KeyboardReturn::SetHome(window(), [self] {
            if (!self)
                return;
            if (const SettingsPage* settings = self->m_settingsPage; settings && settings->isVisible())
                if (QWidget* target = settings->DownTarget(); target && target->isVisible() && target->isEnabled()) {
                    target->setFocus(Qt::OtherFocusReason);
                    return;
                }
            self->FocusHome(QStringLiteral("KeyboardReturn"));
        });
    }
    if (watched == this && event->type() == QEvent::PaletteChange) {
        if (auto* line = m_pane->findChild<QFrame*>(QStringLiteral("PaneFooterLine")))
            TintPane(this, m_pane, line);
    }
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && m_views &&
        m_sources && watched == m_sources)
        UpdateMascot();
    return QWidget::eventFilter(watched, event);
}

void ShellPage::OnGroupTodayChanged()
{
    // Only a shown Today list groups by the setting; the others build it when they are shown.
    if (m_navigation.BoundKey() == QLatin1String("list:today") && m_list->Definition() != nullptr)
        m_list->Definition()->RaiseChanged();
}

void ShellPage::BeginTitleEdit()
{
    // The title edit of a project or person just made. Its name is the placeholder one ("New Project"),
    // so the edit opens with it selected: the name the user types replaces it. With the caret at the
    // end, as a rename of an existing list has it, typing "Garden" would store "New ProjectGarden".
    if (m_header->BeginTitleEdit())
        m_header->SelectEditedTitle();
}

void ShellPage::RevealSidebarItem(const QString& key)
{
    m_sidebar->Reveal(m_sidebar->ItemOf(key));
}

void ShellPage::LeaveListForSettings()
{
    m_header->CommitTitleEdit();
    m_header->LeaveNotesProject();
    m_sidebar->SetSelectedItem(nullptr);
}

void ShellPage::SetRestoreCallback(RestoreCallback callback)
{
    m_restore = std::move(callback);
    // The backup section hands the chosen backup to the window's restore procedure (a page built later
    // takes it when it is built).
    if (m_settingsPage)
        SettingsSections::SetRestore(*m_settingsPage, m_restore);
}

SettingsPage* ShellPage::Settings() const
{
    if (m_settingsPage)
        return m_settingsPage;
    auto* self = const_cast<ShellPage*>(this);
    m_settingsPage = new SettingsPage(m_stack);
    // The account, backup, sources and update sections sit in the page's hosts.
    SettingsSections::Plug(*m_settingsPage);
    if (m_restore)
        SettingsSections::SetRestore(*m_settingsPage, m_restore);
    m_stack->addWidget(m_settingsPage);
    connect(m_settingsPage, &SettingsPage::GroupTodayChanged, self, &ShellPage::OnGroupTodayChanged);
    if (ShellCursorNavigation* keys = ShellCursorNavigation::Of(this))
        keys->AttachSettings(m_settingsPage);
    return m_settingsPage;
}

void ShellPage::ShowSettingsPage()
{
    m_stack->setCurrentWidget(Settings());
}

std::optional<QString> ShellPage::RememberedKey() const
{
    return AppSettings::Current().SelectedList;
}

void ShellPage::RememberKey(const QString& key)
{
    AppSettings& settings = AppSettings::Current();
    settings.SelectedList = key;
    settings.Save();
}

// ---- accelerators ----

bool ShellPage::OnBackAccelerator()
{
    if (!GoBack())
        return false;
    // A list switch from the keyboard: the keyboard lands in the list it switched to.
    FocusHome(QStringLiteral("Back"));
    return true;
}

bool ShellPage::OnParentListAccelerator()
{
    if (FocusIsInTextInput() || m_quickFind->IsOpen() || !IsListShown())
        return false;
    return m_quickFind->RevealParent();
}

bool ShellPage::OnNewProjectAccelerator()
{
    if (FocusIsInTextInput())
        return false;
    OnNewProject();
    return true;
}

bool ShellPage::OnNewHeadingAccelerator()
{
    if (FocusIsInTextInput() || !IsListShown())
        return false;
    return m_list->Actions().Drafts().BeginCreateHeading();
}

bool ShellPage::OnHeadingFromSelectionAccelerator()
{
    if (FocusIsInTextInput() || !IsListShown())
        return false;
    return m_list->Actions().Drafts().BeginCreateHeadingFromSelection();
}

bool ShellPage::OnRenameAccelerator()
{
    if (FocusIsInTextInput())
        return false;
    return m_header->BeginTitleEdit();
}

bool ShellPage::OnTagsAccelerator()
{
    if (FocusIsInTextInput())
        return false;
    Settings()->ShowTags(m_header->TitleText());
    return true;
}

bool ShellPage::OnLogCompletedAccelerator()
{
    OnLogCompleted();
    return true;
}

bool ShellPage::OnQuickFindAccelerator()
{
    if (FocusIsInTextInput() || m_quickFind->IsOpen())
        return false;
    m_quickFind->Open(QString());
    return true;
}

bool ShellPage::OnOpenLinkAccelerator()
{
    return m_links->Open(LinkContext());
}

TaskLinkContext ShellPage::LinkContext() const
{
    TaskLinkContext context;
    context.FocusInTextInput = FocusIsInTextInput();
    context.ListVisible = IsListShown();
    if (const TodoItem* todo = m_list->SelectedTodo(); todo != nullptr && !todo->IsNew())
        context.SelectedTodo = todo->Row();
    return context;
}

void ShellPage::SetUrlLauncher(IUrlLauncher* launcher)
{
    m_links = std::make_unique<ShellTaskLinks>(launcher != nullptr ? *launcher : m_desktopLauncher);
}

// ---- command bar and menus ----

bool ShellPage::IsListShown() const
{
    return m_stack->currentWidget() == m_listArea && !m_list->isHidden() && m_list->Definition() != nullptr;
}

void ShellPage::OnListSelectedRowChanged()
{
    const bool visible = IsListShown();
    const bool newOpen = m_list->IsNewTodoOpen();
    m_commandBar->WhenButton()->setEnabled(visible && m_list->SelectedTodo() != nullptr);
    m_commandBar->MoveButton()->setEnabled(visible && m_list->CanMoveSelection() && !newOpen);
    // Enabled with nothing selected: trashing an empty selection does nothing.
    m_commandBar->DeleteButton()->setEnabled(!newOpen);
    const qsizetype count = visible ? m_list->SelectedTodos().size() : 0;
    m_commandBar->MoveButton()->setText(count < 2 ? Strings::Get(QStringLiteral("Shell_Move"))
                                                  : Strings::Format(QStringLiteral("Shell_MoveCount"), {count}));
    m_commandBar->NewTodoButton()->setEnabled(visible && m_list->CanCreateHere());
    // The new-to-do button is the source of the new-to-do drag.
    m_commandBar->NewTodoButton()->setProperty("CanDrag", visible && m_list->Options().AllowCreate);
}

void ShellPage::OnListExpandedChanged()
{
    m_commandBar->SetCardMode(m_list->ExpandedTodo() != nullptr);
    OnListSelectedRowChanged();
}

void ShellPage::OnNewTodo()
{
    if (!IsListShown())
        return;
    m_list->SetCardGone(false);
    m_list->Actions().Drafts().BeginCreate();
}

void ShellPage::OnNewHeading()
{
    if (!IsListShown())
        return;
    m_list->Actions().Drafts().BeginCreateHeading();
}

void ShellPage::OnWhen()
{
    if (IsListShown())
        m_list->Actions().OpenWhenPickerForSelection();
}

void ShellPage::OnMove()
{
    if (IsListShown())
        m_list->OpenMovePickerForSelection(m_commandBar->MoveButton());
}

void ShellPage::OnDelete()
{
    if (!IsListShown())
        return;
    const QList<QObject*> selected = m_list->SelectedEntries();
    if (!selected.isEmpty())
        m_list->Actions().Trash(selected);
}

void ShellPage::OnMoreChecklist()
{
    if (IsListShown())
        m_list->StartChecklistOnSelection();
}

void ShellPage::OnMoreRepeat()
{
    if (IsListShown())
        m_list->Actions().OpenRepeatDialogForSelection();
}

void ShellPage::OnMoreDuplicate()
{
    if (IsListShown())
        m_list->Actions().DuplicateSelection();
}

void ShellPage::OnNewProject()
{
    UiActionFailure::Guard(
        QStringLiteral("NewProject"),
        [this] {
            ExpectList(
                [this](std::function<void(bool)> ran) {
                    return ShellWrites::FromAppData().NewProject(CurrentKey(), std::move(ran));
                },
                true);
        },
        UiActionFailure::OnInfoBar(m_list->FailureBar()));
}

void ShellPage::OnNewArea()
{
    // A new area is selected once its write settles; it starts no title edit (F2 or a click on its title
    // renames it).
    UiActionFailure::Guard(
        QStringLiteral("NewArea"),
        [this] {
            ExpectList([](std::function<void(bool)> ran) { return ShellWrites::FromAppData().NewArea(std::move(ran)); },
                       false);
        },
        UiActionFailure::OnInfoBar(m_list->FailureBar()));
}

void ShellPage::OnNewPerson()
{
    UiActionFailure::Guard(
        QStringLiteral("NewPerson"),
        [this] {
            ExpectList(
                [](std::function<void(bool)> ran) {
                    return People::Create(OpenData::Current().Clock(), std::move(ran));
                },
                true);
        },
        UiActionFailure::OnInfoBar(m_list->FailureBar()));
}

void ShellPage::OnLogCompleted()
{
    const QString action = QStringLiteral("LogCompleted");
    const UiActionFailure::Show show = UiActionFailure::OnInfoBar(m_list->FailureBar());
    QFuture<bool> done;
    if (!UiActionFailure::Guard(action, [&done] { done = OpenData::Current().LogCompletedAsync(); }, show))
        return;
    Futures::OnFinished(this, done, [this, action, show](const QFuture<bool>& finished) {
        try {
            QFuture<bool> copy = finished; // waitForFinished is not const
            copy.waitForFinished();
        } catch (...) {
            UiActionFailure::Report(action, std::current_exception(), show);
            return;
        }
        if (IsListShown())
            m_list->FocusRows();
    });
}

void ShellPage::OnSearchFieldTextChanged(const QString& text)
{
    static const QString prefix = QStringLiteral("search:");
    if (!CurrentKey().startsWith(prefix))
        return;
    const QString key = prefix + text;
    if (key != CurrentKey())
        Select(key);
}

void ShellPage::SetDialogs(std::shared_ptr<Controls::IContentDialogService> dialogs)
{
    m_header->SetDialogs(dialogs);
    m_list->Actions().SetDialogs(std::move(dialogs));
}

QToolButton* ShellPage::NewTodoButton() const
{
    return m_commandBar->NewTodoButton();
}

QAction* ShellPage::LogCompletedItem() const
{
    return m_header->LogCompletedItem();
}

QAction* ShellPage::RenameItem() const
{
    return m_header->RenameItem();
}

QAction* ShellPage::NewProjectItem() const
{
    return m_commandBar->NewProjectItem();
}

QAction* ShellPage::MoreChecklistItem() const
{
    return m_commandBar->MoreChecklistItem();
}

QAction* ShellPage::MoreRepeatItem() const
{
    return m_commandBar->MoreRepeatItem();
}

QAction* ShellPage::MoreDuplicateItem() const
{
    return m_commandBar->MoreDuplicateItem();
}

bool ShellPage::FocusIsInTextInput() const
{
    return m_header->FocusIsInTextInput();
}

void ShellPage::RecordPhase(const QString& phase)
{
    m_sidebar->RecordFocusPhase(phase);
}

} // namespace Quillmere::Tasks::App
