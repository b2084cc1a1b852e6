/*
 * Shows the table of keyboard shortcuts in a window of its own, of which at most one is current.
 * Show creates and places it the first time and afterwards brings the same window forward, filling
 * the table anew on each call. The window also follows the theme, rebuilds the table when the
 * state of Quick Entry changes, and closes with the main window. It deletes itself on closing, and
 * closeEvent clears the shared pointer at once so that the next Show starts afresh.
 */
#include "Quillmere.Tasks.App/Settings/KeyboardHelpWindow.h"

#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Keyboard/ShortcutCommand.h"
#include "Quillmere.Tasks.App/Keyboard/ShortcutHelpCatalog.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryHost.h"
#include "Quillmere.Tasks.App/Controls/KeyboardReturn.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace Quillmere::Tasks::App {

namespace {

// The current window, or null; it also becomes null by itself when the window is deleted.
QPointer<KeyboardHelpWindow> g_instance;
// Not owned: a replacement must stay alive while it is set. Null means the real screens.
const PointerMonitor::IScreens* g_screens = nullptr;

// Plain text, so that characters such as "<" in a name or chord are shown as they are and not read
// as markup.
QLabel* Text(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

KeyboardHelpWindow::KeyboardHelpWindow() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("KeyboardHelpWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A help window left open must not keep the program running once the main window has gone.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(Strings::Get(QStringLiteral("ShortcutHelp_Title")));
    setWindowIcon(QIcon(QStringLiteral(":/AppIcon/AppIcon.svg")));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ShortcutHelpScroll"));
    m_scroll->setAccessibleName(windowTitle()); // it takes the keyboard, to scroll the table
    // The table takes the width of the view, so long texts wrap instead of running out of sight.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    m_sections = new QWidget(m_scroll);
    m_sections->setObjectName(QStringLiteral("ShortcutHelpSections"));
    m_sectionsLayout = new QVBoxLayout(m_sections);
    m_sectionsLayout->setContentsMargins(24, 16, 24, 24);
    m_sectionsLayout->setSpacing(20);
    m_scroll->setWidget(m_sections);
    root->addWidget(m_scroll);

    ThemeService::Apply(this, ThemeService::Current());
    connect(&ThemeService::Instance(), &ThemeService::Changed, this,
            [this](ElementTheme theme) { ThemeService::Apply(this, theme); });
    // The table holds the Quick Entry shortcut, which Render reads afresh.
    connect(&QuickEntryHost::Instance(), &QuickEntryHost::StateChanged, this, &KeyboardHelpWindow::Render);
    // The help belongs to the main window: it closes when Quick Entry stops and when that window closes.
    connect(&QuickEntryHost::Instance(), &QuickEntryHost::Stopping, this, &QWidget::close);
    connect(&QuickEntryHost::Instance(), &QuickEntryHost::MainWindowClosed, this, &QWidget::close);

    auto& dispatcher = Keyboard::KeyDispatcher::Instance();
    dispatcher.RegisterWindow(this);
    // Closes the window on its shortcut, taken from the shortcut table at each key press. Key and
    // modifiers must both match exactly; other input gets false. Closing inside the handler is
    // possible because Qt defers the deletion of a window that deletes itself on close.
    m_routerId = dispatcher.AddPreview(this, [this](const Keyboard::KeyInput& input) {
        if (input.Event == nullptr || input.Event->type() != QEvent::KeyPress)
            return false;
        const auto& row = Keyboard::Shortcuts::Get(Keyboard::ShortcutCommand::CloseKeyboardHelp);
        if (input.Key != row.KeyCode || input.Modifiers != row.Modifiers)
            return false;
        close();
        return true;
    });
}

// The preview handler captures this window, so it has to go before the window does.
KeyboardHelpWindow::~KeyboardHelpWindow()
{
    Keyboard::KeyDispatcher::Instance().Remove(m_routerId);
    Keyboard::KeyDispatcher::Instance().UnregisterWindow(this);
}

KeyboardHelpWindow* KeyboardHelpWindow::Current()
{
    return g_instance;
}

void KeyboardHelpWindow::CloseIfOpen()
{
    if (g_instance)
        g_instance->close();
}

void KeyboardHelpWindow::SetScreensForTesting(const PointerMonitor::IScreens* screens)
{
    g_screens = screens;
}

// Position and size are set only on creation, so a window the user has moved stays where it is
// when the help is asked for again.
KeyboardHelpWindow* KeyboardHelpWindow::Show()
{
    if (!g_instance) {
        g_instance = new KeyboardHelpWindow();
        g_instance->Place();
    }
    KeyboardHelpWindow* window = g_instance;
    // The control the keyboard leaves for the help gets it back when the help closes.
    Controls::KeyboardReturn::Attach(window);
    // Comes after Attach, as the calls below move the keyboard into this window.
    window->Render();
    window->show();
    window->raise();
    window->activateWindow();
    window->m_scroll->setFocus(Qt::OtherFocusReason);
    return window;
}

// Cuts the size to the work area first, then shifts the position inside. With a work area of 1920
// x 1040 at 0,0, a 600 x 400 rectangle at 1500,900 moves to 1320,640. Cutting first keeps the
// upper bound of each clamp from falling below the lower one, which std::clamp requires.
QRect KeyboardHelpWindow::FitInto(const QRect& rect, const QRect& workArea)
{
    const int width = std::min(rect.width(), workArea.width());
    const int height = std::min(rect.height(), workArea.height());
    const int x = std::clamp(rect.x(), workArea.x(), workArea.x() + workArea.width() - width);
    const int y = std::clamp(rect.y(), workArea.y(), workArea.y() + workArea.height() - height);
    return {x, y, width, height};
}

void KeyboardHelpWindow::Place()
{
    const PointerMonitor::IScreens& screens = g_screens != nullptr ? *g_screens : PointerMonitor::QtScreens();
    const PointerMonitor::Placement placement = PointerMonitor::Centered(Width, Height, &screens);
    const QRect rect = placement.Physical();
    // The work area is that of the screen under the centre of the placement.
    const PointerMonitor::Display display =
        screens.At(QPoint(rect.x() + rect.width() / 2, rect.y() + rect.height() / 2));
    const QRect fitted = FitInto(rect, display.WorkArea);
    // Copied so that the conversion in Logical works from the centred placement with nothing but
    // its rectangle changed.
    PointerMonitor::Placement cut = placement;
    cut.X = fitted.x();
    cut.Y = fitted.y();
    cut.Width = fitted.width();
    cut.Height = fitted.height();
    setGeometry(cut.Logical());
}

// Empties the layout and builds it again, one section for each group and one row for each
// shortcut.
void KeyboardHelpWindow::Render()
{
    // An item taken from the layout belongs to the caller, and deleting it doesn't delete its
    // widget, so both are deleted. For the stretch at the end widget() is null, which delete
    // ignores.
    while (QLayoutItem* item = m_sectionsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const Core::HotKey quickEntry = QuickEntryHost::Shortcut();
    for (const Keyboard::ShortcutHelpGroup& group :
         Keyboard::ShortcutHelpCatalog::Build(Keyboard::Shortcuts::All(), quickEntry)) {
        auto* section = new QWidget(m_sections);
        auto* column = new QVBoxLayout(section);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        QLabel* header = Text(group.Name, section);
        QFont font = header->font();
        font.setPointSizeF(font.pointSizeF() * 1.4);
        font.setBold(true);
        header->setFont(font);
        column->addWidget(header);
        for (const Keyboard::ShortcutHelpItem& item : group.Items) {
            auto* row = new QWidget(section);
            auto* grid = new QGridLayout(row);
            grid->setContentsMargins(0, 0, 0, 0);
            grid->setHorizontalSpacing(16);
            // Equal stretch shares the width evenly between names and chords in every row, so the
            // columns line up although each row has a grid of its own.
            grid->setColumnStretch(0, 1);
            grid->setColumnStretch(1, 1);
            grid->addWidget(Text(item.Name, row), 0, 0);
            QLabel* chords = Text(item.Chords, row);
            // Named after the command, so the chords of one shortcut can be found whatever the
            // order of the rows.
            chords->setObjectName(QStringLiteral("ShortcutHelp_") + Keyboard::ShortcutCommandName(item.Command));
            grid->addWidget(chords, 0, 1);
            // Joins both columns for screen readers, as "name: chords".
            row->setAccessibleName(item.Name + QStringLiteral(": ") + item.Chords);
            column->addWidget(row);
        }
        m_sectionsLayout->addWidget(section);
    }
    // Takes up the spare height, keeping the sections together at the top.
    m_sectionsLayout->addStretch(1);
}

// The pointer is cleared here because the deletion comes later: a Show in between would otherwise
// bring back a window about to be deleted. A refused close leaves it set, and the comparison
// protects a newer window.
void KeyboardHelpWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && g_instance == this)
        g_instance = nullptr;
}

} // namespace Quillmere::Tasks::App
