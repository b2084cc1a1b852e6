// The tags pane as the user meets it: opened from the window by its keys, in its flyout. Escape
// closes it from whichever control of it has the keyboard, without taking a half-typed shortcut, and
// each opening starts clean, without the notice of the last one.
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Settings/SettingsPage.h"
#include "Quillmere.Tasks.App/Settings/TagEntry.h"
#include "Quillmere.Tasks.App/Settings/TagEntryRow.h"
#include "Quillmere.Tasks.App/Settings/TagsPane.h"

#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::Pumped;
using Quillmere::Testing::RunUntil;

namespace {

class ShellTagsPane : public Quillmere::Testing::ShownShellFixture {
protected:
    void SetUp() override
    {
        ShownShellFixture::SetUp();
        Set(u"tag"_qs, u"g1"_qs, u"title"_qs, Text(u"Errands"_qs));
        Set(u"tag"_qs, u"g1"_qs, u"shortcut"_qs, Text(u"e"_qs));
        Set(u"tag"_qs, u"g2"_qs, u"title"_qs, Text(u"Garden"_qs));
        Show();
    }

    Controls::PopupHost* Flyout() const { return page->Settings()->TagsFlyout(); }
    Controls::TagsPane* Pane() const { return qobject_cast<Controls::TagsPane*>(Flyout()->Content()); }
    bool FocusInPane() const
    {
        return Pane() && QApplication::focusWidget() && Pane()->isAncestorOf(QApplication::focusWidget());
    }
    Controls::TagEntryRow* RowOf(const QString& id) const
    {
        return qobject_cast<Controls::TagEntryRow*>(
            Pane()->Tree()->indexWidget(Pane()->Model()->IndexOf(Pane()->EntryOf(id))));
    }

    // Ctrl+Alt+T from the list, until the pane has the keyboard.
    void Open()
    {
        Press(Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return Flyout()->IsOpen() && FocusInPane(); }));
    }
    // Puts the keyboard on the widget inside the open pane.
    void Focus(QWidget* widget)
    {
        widget->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return widget->hasFocus(); }));
    }
    bool ClosedByOneEscape()
    {
        Press(Qt::Key_Escape);
        return RunUntil(nullptr, [&] { return !Flyout()->IsOpen(); });
    }
};

TEST_F(ShellTagsPane, EscapeClosesThePaneFromEveryControlInIt)
{
    const QList<std::pair<const char*, std::function<QWidget*()>>> controls{
        {"the tree", [&] { return static_cast<QWidget*>(Pane()->Tree()); }},
        {"a shortcut box", [&] { return static_cast<QWidget*>(RowOf(u"g2"_qs)->ShortcutBox()); }},
        {"the New button", [&] { return static_cast<QWidget*>(Pane()->NewButton()); }},
        {"the Delete button", [&] { return static_cast<QWidget*>(Pane()->DeleteButton()); }},
    };
    for (const auto& [name, control] : controls) {
        SCOPED_TRACE(name);
        Open();
        Focus(control());
        EXPECT_TRUE(ClosedByOneEscape());
        EXPECT_FALSE(FocusInPane());
    }
}

TEST_F(ShellTagsPane, EscapeInAShortcutBoxDropsWhatWasTypedAndWritesNothing)
{
    Open();
    QLineEdit* box = RowOf(u"g1"_qs)->ShortcutBox();
    Focus(box);
    box->selectAll();
    QTest::keyClicks(box, u"x"_qs);
    ASSERT_EQ(box->text(), u"x"_qs);
    EXPECT_TRUE(ClosedByOneEscape());
    Pumped(nullptr, AppData::Writer()->Flush());
    QCoreApplication::processEvents();
    EXPECT_EQ(Pane()->EntryOf(u"g1"_qs)->Shortcut(), std::optional<QString>(u"e"_qs));
    EXPECT_EQ(box->text(), u"e"_qs);
    EXPECT_FALSE(Pane()->Notice()->IsOpen());
}

// Escape in a tag's title box ends the rename first (the edit is cancelled, the keyboard back on the
// tag); the next Escape closes the pane.
TEST_F(ShellTagsPane, EscapeInATitleBoxCancelsTheRenameThenClosesThePane)
{
    Open();
    Focus(Pane()->Tree());
    Pane()->Tree()->setCurrentIndex(Pane()->Model()->IndexOf(Pane()->EntryOf(u"g2"_qs)));
    Press(Qt::Key_F2);
    Controls::TagEntryRow* row = RowOf(u"g2"_qs);
    ASSERT_TRUE(RunUntil(nullptr, [&] { return row->TitleBox()->hasFocus(); }));
    QTest::keyClicks(row->TitleBox(), u" and yard"_qs);
    Press(Qt::Key_Escape);
    EXPECT_TRUE(Flyout()->IsOpen());
    EXPECT_FALSE(Pane()->EntryOf(u"g2"_qs)->IsEditing());
    ASSERT_TRUE(RunUntil(nullptr, [&] { return Pane()->Tree()->hasFocus(); }));
    EXPECT_TRUE(ClosedByOneEscape());
    EXPECT_EQ(Pane()->EntryOf(u"g2"_qs)->Title(), u"Garden"_qs);
}

// A refused shortcut shows the rule while the pane is open; the next opening shows no notice, also
// when the refusal came as the pane closed (the box sends what it holds when it loses the keyboard).
TEST_F(ShellTagsPane, ThePaneOpensWithoutTheNoticeOfItsLastShowing)
{
    Open();
    QLineEdit* box = RowOf(u"g2"_qs)->ShortcutBox();
    Focus(box);
    QTest::keyClicks(box, u"ab"_qs);
    Press(Qt::Key_Return);
    ASSERT_TRUE(Pane()->Notice()->IsOpen());
    EXPECT_EQ(Pane()->Notice()->Message(), Strings::Get(u"Tags_ShortcutRule"_qs));
    EXPECT_TRUE(ClosedByOneEscape());
    Open();
    EXPECT_FALSE(Pane()->Notice()->IsOpen());
    EXPECT_FALSE(Pane()->Notice()->isVisible());

    // Typed, then the pane closed by a click elsewhere: the refusal comes as it closes.
    box = RowOf(u"g2"_qs)->ShortcutBox();
    Focus(box);
    QTest::keyClicks(box, u"cd"_qs);
    Flyout()->close();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return !FocusInPane(); }));
    Pumped(nullptr, AppData::Writer()->Flush());
    QCoreApplication::processEvents();
    Open();
    EXPECT_FALSE(Pane()->Notice()->isVisible());
    EXPECT_EQ(RowOf(u"g2"_qs)->ShortcutBox()->text(), QString());
    EXPECT_EQ(Pane()->EntryOf(u"g2"_qs)->Shortcut(), std::nullopt);
}

} // namespace
