// The shell page in a window as a user sizes it: at the main window's minimum size no fixed text is
// cut in any language; the list area is a centred column that follows the window's width; and the
// later-items chord toggles a project's later items.
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Host/MainWindow.h"
#include "Quillmere.Tasks.App/Keyboard/FocusContext.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TodoListView.h"
#include "Quillmere.Tasks.App/Shell/ShellCommandBar.h"
#include "Quillmere.Tasks.App/Shell/ShellPage.h"
#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"

#include "tests/Quillmere.Tasks.App/Keyboard/HeldKeys.h"
#include "tests/Quillmere.Tasks.App/Shell/ShellTestSupport.h"

#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Quillmere::Tasks::App;
using Quillmere::Navigation::KeyState;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::ShellFixture;

namespace {

// The page fills a registered, active window as it fills the main window's content.
class ShellWindow : public ShellFixture {
protected:
    // Close needs the store's writer, so it runs before the base fixture goes down. It may run a
    // second time after a test that closed its window itself: the pointers are null by then, and
    // deleting null does nothing. The key override holds this fixture's address and has to go
    // before the fixture does.
    void TearDown() override
    {
        Close();
        KeyState::ResetForTesting();
        ShellFixture::TearDown();
    }

    // The page goes first, while its window is whole (as the main window removes it).
    void Close()
    {
        // Lets pending writes finish and their events arrive while the page still exists to
        // receive them.
        Quillmere::Testing::Pumped(nullptr, AppData::Writer()->Flush());
        QCoreApplication::processEvents();
        delete page;
        // Deleting the page takes it out of its parent's children, so deleting the window does not
        // reach it again. The null keeps a later Close from doing so.
        page = nullptr;
        delete window;
        window = nullptr;
    }

    // Builds the window and page and returns the page, which stays valid until Close. Call Close
    // before showing again, since both pointers are overwritten.
    ShellPage& Show(const QSize& size)
    {
        // Key state is read from the held set instead of the real keyboard, from before the page
        // is built until TearDown.
        KeyState::Override([this](int key) { return held.contains(key); });
        window = new QWidget();
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new ShellPage(time, window);
        layout->addWidget(page);
        window->resize(size);
        window->show();
        window->activateWindow();
        // An ASSERT would not compile here, because it returns without a value and this method
        // returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        Keyboard::KeyDispatcher::Instance().RegisterWindow(window);
        QCoreApplication::processEvents();
        return *page;
    }

    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        // Gets the same set that the key override reads, so code that asks KeyState for the
        // modifiers sees them down during the click.
        Quillmere::Testing::ClickWithKeysHeld(held, key, modifiers);
        QCoreApplication::processEvents();
    }

    // The widget's rectangle in the window.
    QRect InWindow(const QWidget* widget) const { return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()); }

    QSet<int> held;
    QWidget* window = nullptr;
    ShellPage* page = nullptr;
};

} // namespace

TEST_F(ShellWindow, AtTheMinimumSizeEveryCommandAndSidebarEntryShowsItsWholeTextInEveryLanguage)
{
    Project(u"p1"_qs, u"Garden"_qs);
    InboxTodo(u"t1"_qs, u"Buy milk"_qs);
    const QSize minimum = MainWindow::MinimumSize();
    for (const QString& language : {u"en-US"_qs, u"de-DE"_qs, u"es-ES"_qs, u"fr-FR"_qs, u"ru-RU"_qs}) {
        SCOPED_TRACE(language.toStdString());
        // Set before Show, so the page is built in this language, and it outlives the page, which
        // Close deletes at the end of the pass.
        const LanguageScope scope(language);
        Show(minimum);
        // A window's layout can hold it above the size asked for. If some text of this language
        // needed more room, the resize would stop short and the check below would fail.
        window->resize(minimum);
        QCoreApplication::processEvents();
        // The layout asks no more than the minimum: the window really is that small.
        EXPECT_EQ(window->size(), minimum);
        const QRect whole = window->rect();

        ShellCommandBar& bar = *page->CommandBar();
        // Which buttons are visible can depend on the mode, so both are measured and the hidden
        // ones are skipped.
        for (const bool cardMode : {false, true}) {
            bar.SetCardMode(cardMode);
            QCoreApplication::processEvents();
            for (QToolButton* button : {bar.NewTodoButton(), bar.NewHeadingButton(), bar.WhenButton(), bar.MoveButton(),
                                        bar.DeleteButton(), bar.MoreButton(), bar.NewListButton()}) {
                if (!button->isVisible())
                    continue;
                SCOPED_TRACE(button->objectName().toStdString());
                // Two separate ways to be cut: a button squeezed below the width its text asks
                // for, and a button of full width that runs past the window's edge.
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
                EXPECT_TRUE(whole.contains(InWindow(button))) << button->text().toStdString();
            }
        }
        bar.SetCardMode(false);

        QList<SidebarItem*> entries = page->SidebarList()->VisibleSidebarItems();
        // The settings entry is not among the list's own items and is added by hand to get the
        // same checks.
        entries.append(page->SettingsItem());
        // Keeps the loop from passing because it had little or nothing to look at.
        ASSERT_GE(entries.size(), 7);
        for (SidebarItem* entry : entries) {
            SCOPED_TRACE(entry->Title().toStdString());
            EXPECT_TRUE(entry->ShowsWholeTitle());
            // Only the right edge counts here; an entry's height and position down the window are
            // not checked.
            EXPECT_LE(InWindow(entry).right(), whole.right());
        }
        Close();
    }
}

TEST_F(ShellWindow, TheListAreaIsACentredColumnThatFollowsTheWindowWidth)
{
    InboxTodo(u"t1"_qs, u"Buy milk"_qs);
    ShellPage& shell = Show(QSize(1100, 750));
    QWidget* grid = shell.ContentStack();
    // Measured anew at each call, because the resize below moves the list.
    const auto listIn = [&] {
        const QWidget* list = shell.TodoList();
        return QRect(list->mapTo(grid, QPoint(0, 0)), list->size());
    };
    // A grid of 836: margins of a tenth (84), less the row padding's 12 on the right.
    ASSERT_EQ(grid->width(), 836);
    EXPECT_EQ(listIn().left(), 84);
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1. The list is 836 -
    // 84 - 72 = 680 wide.
    EXPECT_EQ(grid->width() - listIn().right() - 1, 72);

    // A wide window: the text column is 800 wide and centred, the row padding still on the right.
    window->resize(2400, 750);
    QCoreApplication::processEvents();
    ASSERT_EQ(grid->width(), 2136);
    // (2136 - 800) / 2 = 668 on the left, and 668 - 12 = 656 on the right, which leaves the list
    // 812 wide: the column of 800 and the row padding of 12.
    EXPECT_EQ(listIn().left(), 668);
    EXPECT_EQ(grid->width() - listIn().right() - 1, 656);
}

TEST_F(ShellWindow, TheLaterItemsChordTogglesAProjectsLaterItemsAndElsewhereGoesOn)
{
    Project(u"p1"_qs, u"Garden"_qs);
    // Gives the project a row, so that FocusRows has something to put the keyboard on.
    Todo(u"t1"_qs, u"Dig"_qs, std::nullopt, std::nullopt, u"p1"_qs);
    ShellPage& shell = Show(QSize(1100, 750));
    shell.Select(u"project:p1"_qs);
    const auto focusInList = [&] {
        const QWidget* focus = QApplication::focusWidget();
        return focus && shell.TodoList()->isAncestorOf(focus);
    };
    shell.TodoList()->FocusRows();
    // The chord is judged by where the keyboard is, so it is not pressed until the focus has
    // reached the list.
    ASSERT_TRUE(QTest::qWaitFor(focusInList));
    const QString key = u"project:p1"_qs;
    // Read and not assumed, as the fixture does not reset this setting. The second press also
    // leaves it as it was found.
    const bool before = AppSettings::Current().LaterItemsShown(key);

    Press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(AppSettings::Current().LaterItemsShown(key), !before);
    Press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(AppSettings::Current().LaterItemsShown(key), before);

    // The Inbox has no later items: the chord changes nothing.
    shell.Select(u"list:inbox"_qs);
    shell.TodoList()->FocusRows();
    ASSERT_TRUE(QTest::qWaitFor(focusInList));
    Press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    // The project's choice must not change while another list is showing; the next check looks for
    // the Inbox itself among the hidden ones. That setting may hold no list at all, which counts
    // as empty.
    EXPECT_EQ(AppSettings::Current().LaterItemsShown(key), before);
    EXPECT_FALSE(AppSettings::Current().HiddenLaterLists.value_or(QStringList()).contains(u"list:inbox"_qs));
}

TEST_F(ShellWindow, ThePaneButtonsGlyphFollowsTheTheme)
{
    ShellPage& shell = Show(QSize(1000, 700));
    auto* toggle = shell.findChild<QToolButton*>(QLatin1String(Keyboard::FocusContext::PaneToggleName));
    ASSERT_NE(toggle, nullptr);
    // The glyph's ink: its most opaque pixel.
    const auto ink = [&] {
        const QImage image = toggle->icon().pixmap(16, 16).toImage();
        // Starts fully transparent, so the first pixel with any ink replaces it. Only a more
        // opaque pixel takes over after that, which passes by the soft edges of the glyph.
        QColor strongest(Qt::transparent);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > strongest.alpha())
                    strongest = image.pixelColor(x, y);
        return strongest;
    };
    // Whichever theme the window starts in, going from dark to light and back makes the glyph
    // change at least twice.
    for (const ElementTheme theme : {ElementTheme::Dark, ElementTheme::Light, ElementTheme::Dark}) {
        SCOPED_TRACE(ThemeService::Name(theme).toStdString());
        ThemeService::Apply(window, theme);
        QCoreApplication::processEvents();
        const QColor text = toggle->palette().color(QPalette::ButtonText);
        const QColor drawn = ink();
        // Compares lightness, which runs from 0 to 255, with room for 8 steps: enough for small
        // differences in drawing, far too little for a glyph left in the other theme's colour.
        EXPECT_LE(std::abs(drawn.lightness() - text.lightness()), 8)
            << drawn.name().toStdString() << " for " << text.name().toStdString();
    }
}
