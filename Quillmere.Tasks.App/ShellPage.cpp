/*
 * Assembles the main window content, a sidebar pane beside a stack of list area and settings page,
 * and acts as the view that the navigation object drives. Clicks, sidebar selections and project
 * links become keys such as "project:42" that go to the navigation, which answers by calling the
 * methods in the lower half. For a list, Rebind creates and binds a definition, and ShowListArea
 * then updates the mascot and raises the area. The page owns the bound definition while the list
 * view holds only a raw pointer, so the view must let go before a definition is destroyed.
 */
#include "Quillmere.Tasks.App/ShellPage.h"

#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/AppData.h"
#include "Quillmere.Tasks.App/AppSettings.h"
#include "Quillmere.Tasks.App/SettingsPage.h"
#include "Quillmere.Tasks.App/ShellHeader.h"
#include "Quillmere.Tasks.App/ShellMascot.h"
#include "Quillmere.Tasks.App/ShellViews.h"
#include "Quillmere.Tasks.App/Sidebar.h"
#include "Quillmere.Tasks.App/SidebarItem.h"
#include "Quillmere.Tasks.App/Strings.h"
#include "Quillmere.Tasks.App/TodoItem.h"
#include "Quillmere.Tasks.App/Views/ListDefinition.h"
#include "Quillmere.Tasks.App/Views/TodoListView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Quillmere::Tasks::App {

namespace {

Q_LOGGING_CATEGORY(ShellLog, "quillmere.shell")

std::shared_ptr<Foundation::TimeProvider> SystemTime()
{
    // The system clock is not the page's to delete, so the shared pointer gets a deleter that does
    // nothing.
    return std::shared_ptr<Foundation::TimeProvider>(&Foundation::TimeProvider::System(),
                                                     [](Foundation::TimeProvider*) {});
}

} // namespace

// A null time falls back to the system clock. The navigation receives the page before its widgets
// exist, so its constructor must not call back into it.
ShellPage::ShellPage(std::shared_ptr<Foundation::TimeProvider> time, QWidget* parent)
    : QWidget(parent), m_time(time ? std::move(time) : SystemTime()), m_navigation(*this)
{
    setObjectName(QStringLiteral("ShellPage"));
    const auto store = AppData::Store();
    const auto writer = AppData::Writer();

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The pane: the sidebar list, and below it the footer with the settings entry.
    m_pane = new QWidget(this);
    m_pane->setObjectName(QStringLiteral("SidebarPane"));
    m_pane->setFixedWidth(264);
    m_pane->setAutoFillBackground(true);
    QPalette panePalette = m_pane->palette();
    // A factor of 104 divides the brightness by 1.04, just enough to set the pane off from the
    // content.
    panePalette.setColor(QPalette::Window, panePalette.color(QPalette::Window).darker(104));
    m_pane->setPalette(panePalette);
    auto* pane = new QVBoxLayout(m_pane);
    pane->setContentsMargins(0, 8, 0, 8);
    pane->setSpacing(0);
    m_sidebar = new Sidebar(store, writer, m_time, m_pane);
    pane->addWidget(m_sidebar, 1);
    auto* footerLine = new QFrame(m_pane);
    footerLine->setFrameShape(QFrame::HLine);
    footerLine->setFrameShadow(QFrame::Plain);
    footerLine->setFixedHeight(1);
    QPalette linePalette = footerLine->palette();
    QColor ink = linePalette.color(QPalette::WindowText);
    ink.setAlphaF(0.15);
    linePalette.setColor(QPalette::WindowText, ink);
    footerLine->setPalette(linePalette);
    pane->addWidget(footerLine);
    m_settingsItem = new SidebarItem(m_pane);
    m_settingsItem->setObjectName(QStringLiteral("SettingsItem"));
    m_settingsItem->SetKey(ShellNavigation::SettingsKey);
    m_settingsItem->SetTitle(Strings::Get(QStringLiteral("Shell_Settings")));
    pane->addWidget(m_settingsItem);
    root->addWidget(m_pane);

    // The content: the list area or the settings page.
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("ContentGrid"));
    m_listArea = new QWidget(m_stack);
    m_listArea->setObjectName(QStringLiteral("ListArea"));
    auto* area = new QVBoxLayout(m_listArea);
    area->setContentsMargins(40, 28, 40, 12);
    area->setSpacing(12);
    m_header = new ShellHeader(m_listArea);
    area->addWidget(m_header);
    m_list = new Views::TodoListView(store, writer, m_time, m_listArea);
    m_list->setObjectName(QStringLiteral("TodoList"));
    area->addWidget(m_list, 1);
    m_settingsPage = new SettingsPage(m_stack);
    // The first widget added becomes the stack's current one, so the list area is in front until
    // told otherwise.
    m_stack->addWidget(m_listArea);
    m_stack->addWidget(m_settingsPage);
    root->addWidget(m_stack, 1);

    m_views = std::make_unique<ShellViews>(m_header, m_listArea, m_time);
    area->addWidget(m_views->Mascot());
    area->addStretch(0);
    m_views->SetClearNewMark([this](const QString& id) { m_list->ClearNewMark(id); });
    m_views->SetSelect([this](const QString& key) { Select(key); });

    // A null item means the selection was cleared, as this page does itself when settings is
    // selected; the navigation is not told of that here.
    connect(m_sidebar, &Sidebar::SelectionChanged, this, [this](SidebarItem* item) {
        if (item != nullptr)
            m_navigation.OnListSelection(item->Key());
    });
    connect(m_sidebar, &Sidebar::ItemInvoked, this, [this](SidebarItem* item) { Select(item->Key()); });
    // Requests are dropped once SuspendForRestore has run, so nothing is bound again behind its
    // back.
    connect(m_sidebar, &Sidebar::RebuildRequested, this, [this] {
        if (!m_suspended)
            Rebuild(m_navigation.RebuildKey());
    });
    connect(m_settingsItem, &SidebarItem::Invoked, this, [this] { Select(ShellNavigation::SettingsKey); });
    connect(m_list, &Views::TodoListView::CountChanged, this, &ShellPage::UpdateMascot);
    // The prefix turns a bare id into a list key: "42" becomes "project:42".
    connect(m_list, &Views::TodoListView::ProjectInvoked, this,
            [this](const QString& projectId) { Select(QStringLiteral("project:") + projectId); });

    m_views->Attach();
    // Opens the remembered list, or the inbox when none was saved. It comes last so that the
    // widgets and connections above are in place.
    Rebuild(AppSettings::Current().SelectedList.value_or(ShellNavigation::InboxKey));
}

ShellPage::~ShellPage()
{
    // m_definition is destroyed before the child widgets, which the QWidget base deletes, so the
    // list must be unbound here or it would keep a dangling pointer. After SuspendForRestore these
    // calls run a second time and must tolerate that.
    m_sidebar->Stop();
    m_views->Stop();
    m_list->Unbind();
}

void ShellPage::SuspendForRestore()
{
    // Set before the stops, so that a rebuild request raised while they run is ignored too.
    m_suspended = true;
    m_sidebar->Stop();
    m_views->Stop();
    m_list->Unbind();
}

bool ShellPage::IsPaneOpen() const
{
    // Reads the pane's own flag, so an open pane counts as open even before the window is shown.
    return !m_pane->isHidden();
}

void ShellPage::SetPaneOpen(bool open)
{
    m_pane->setVisible(open);
}

void ShellPage::FocusHome(const QString& reason)
{
    // Focus goes to the list only if its area is in front, a definition is bound and the list
    // accepts it; otherwise the page takes the focus itself.
    if (m_stack->currentWidget() == m_listArea && m_list->Definition() != nullptr && m_list->FocusHome(reason))
        return;
    setFocus(Qt::OtherFocusReason);
}

void ShellPage::OnNewDay()
{
    // Rebuilding first means that Refresh acts on the list the rebuild leaves bound.
    Rebuild(m_navigation.RebuildKey());
    m_list->Refresh();
}

QString ShellPage::NewProjectInArea(const QString& areaId)
{
    qCInfo(ShellLog) << "New project in area" << areaId << "not created: the shell's writes are not built yet";
    return QString();
}

void ShellPage::MoveProjectTo(const QString& projectId, const std::optional<QString>& areaId)
{
    qCInfo(ShellLog) << "Project" << projectId << "not moved to" << areaId.value_or(QStringLiteral("(none)"))
                     << ": the shell's writes are not built yet";
}

// ---- the navigation's view ----

bool ShellPage::HasSidebarItem(const QString& key) const
{
    return m_sidebar->ItemOf(key) != nullptr;
}

bool ShellPage::IsSidebarItemSelected(const QString& key) const
{
    const SidebarItem* selected = m_sidebar->SelectedItem();
    // The null test matters: with nothing selected and an unknown key, both sides would be null
    // and compare equal.
    return selected != nullptr && selected == m_sidebar->ItemOf(key);
}

void ShellPage::SelectSidebarItem(const QString& key)
{
    // Settings is unmarked first, so it and a list entry are not marked together. A key without an
    // item then simply clears the sidebar selection.
    ClearSettingsSelection();
    m_sidebar->SetSelectedItem(m_sidebar->ItemOf(key));
}

void ShellPage::SelectSettingsItem()
{
    m_sidebar->SetSelectedItem(nullptr);
    // The guard keeps the navigation from being told twice. The flag is set before
    // OnPaneSelection, so a nested call from there returns here.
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
    // Cleared before the navigation is told, for the same reason as in SelectSettingsItem.
    m_settingsSelected = false;
    m_settingsItem->SetSelected(false);
    m_navigation.OnPaneSelection(false, std::nullopt);
}

void ShellPage::FillSidebar(const std::optional<QString>& expandKey)
{
    // The area is expanded before the fill, so the fill already works with it open.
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
    m_views->ShowHeader(kind, id, changed);
    m_views->ShowTemporaryView(key, id);
}

void ShellPage::Rebind(const QString& kind, const QString& id)
{
    // Creates a new definition on each call, even for the key already bound; null means the key
    // has none.
    std::unique_ptr<Views::ListDefinition> definition = m_views->For(kind, id);
    if (definition) {
        // The view gets a raw pointer and the key joined again: "list" and "today" give
        // "list:today".
        m_list->Bind(definition.get(), kind + u':' + id);
        m_emptyGlyph = definition->Options().EmptyGlyph;
        // The old definition goes only now that the view has let it go.
        m_definition = std::move(definition);
        m_list->show();
    } else {
        // Unbinding comes before the reset, as the view still points at the old definition. The
        // glyph goes too, so the mascot does not keep one from a list no longer bound.
        m_list->Unbind();
        m_definition.reset();
        m_emptyGlyph.reset();
        m_list->hide();
    }
}

void ShellPage::ShowListArea()
{
    // A CountChanged raised during Bind can run before m_definition and m_emptyGlyph are updated,
    // so the mascot is set again before the area is raised.
    UpdateMascot();
    m_stack->setCurrentWidget(m_listArea);
}

void ShellPage::UpdateMascot()
{
    // Without a definition the mascot stays hidden, whatever the unbound list says of being empty.
    m_views->Mascot()->Update(m_emptyGlyph, m_definition != nullptr && m_list->IsEmpty());
}

void ShellPage::BeginTitleEdit()
{
    // The header's title editor comes with the header's controls.
}

void ShellPage::LeaveListForSettings()
{
    m_sidebar->SetSelectedItem(nullptr);
}

void ShellPage::ShowSettingsPage()
{
    m_stack->setCurrentWidget(m_settingsPage);
}

std::optional<QString> ShellPage::RememberedKey() const
{
    return AppSettings::Current().SelectedList;
}

void ShellPage::RememberKey(const QString& key)
{
    AppSettings& settings = AppSettings::Current();
    settings.SelectedList = key;
    // Saved at once, so the constructor finds this key at the next start.
    settings.Save();
}

void ShellPage::RecordPhase(const QString& phase)
{
    m_sidebar->RecordFocusPhase(phase);
}

} // namespace Quillmere::Tasks::App
