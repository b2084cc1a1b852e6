#include "Quillmere.Tasks.App/Controls/InfoBar.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

using Quillmere::Tasks::App::Controls::InfoBar;

namespace {

// What a bar shows once open: its labels' texts and which of its parts are visible.
struct Shown {
    QString Title;
    bool TitleVisible = false;
    QString Message;
    QString Action;
    bool ActionVisible = false;
    bool CloseVisible = false;
};

Shown ShownBy(InfoBar& bar)
{
    auto* title = bar.findChild<QLabel*>(QStringLiteral("InfoBarTitle"));
    auto* message = bar.findChild<QLabel*>(QStringLiteral("InfoBarMessage"));
    if (!title || !message || !bar.ActionButton() || !bar.CloseButton()) {
        Shown missing;
        missing.Title = QStringLiteral("<parts missing>");
        return missing;
    }
    return {title->text(),
            title->isVisible(),
            message->text(),
            bar.ActionButton()->text(),
            bar.ActionButton()->isVisible(),
            bar.CloseButton()->isVisible()};
}

// The same texts and settings given before the bar was ever shown and after: an open bar shows them
// alike either way, and what it reports back is what it was given.
TEST(InfoBar, ShowsWhatItWasGivenWhetherSetBeforeOrAfterItFirstOpened)
{
    struct Case {
        const char* Name;
        QString Title;
        QString Message;
        QString Action;
        bool Closable;
    };
    const Case cases[] = {
        {"everything", QStringLiteral("Saved"), QStringLiteral("The list was saved."), QStringLiteral("Undo"), true},
        {"no title", QString(), QStringLiteral("Only a message."), QString(), true},
        {"not closable", QStringLiteral("Store"), QStringLiteral("Cannot open."), QStringLiteral("Retry"), false},
    };
    for (const Case& c : cases) {
        for (const bool openFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (openFirst ? " (opened first)" : " (set while closed)"));
            QWidget window;
            auto* bar = new InfoBar(&window);
            window.show();
            EXPECT_FALSE(bar->isVisible());
            if (openFirst)
                bar->Open();
            bar->SetTitle(c.Title);
            bar->SetMessage(c.Message);
            bar->SetActionText(c.Action);
            bar->SetClosable(c.Closable);
            EXPECT_EQ(bar->Title(), c.Title);
            EXPECT_EQ(bar->Message(), c.Message);
            bar->Open();
            ASSERT_TRUE(bar->isVisible());
            const Shown shown = ShownBy(*bar);
            EXPECT_EQ(shown.Title, c.Title);
            EXPECT_EQ(shown.TitleVisible, !c.Title.isEmpty());
            EXPECT_EQ(shown.Message, c.Message);
            EXPECT_EQ(shown.Action, c.Action);
            EXPECT_EQ(shown.ActionVisible, !c.Action.isEmpty());
            EXPECT_EQ(shown.CloseVisible, c.Closable);
        }
    }
}

// A bar shown through QWidget::show, not Open, has its parts too.
TEST(InfoBar, ShownDirectlyHasItsParts)
{
    QWidget window;
    auto* bar = new InfoBar(&window);
    bar->SetMessage(QStringLiteral("Shown directly"));
    window.show();
    bar->show();
    auto* message = bar->findChild<QLabel*>(QStringLiteral("InfoBarMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("Shown directly"));
}

// Buttons asked for while the bar is closed are the ones it later shows, wired to its signals.
TEST(InfoBar, ButtonsAskedForWhileClosedAreWired)
{
    QWidget window;
    auto* bar = new InfoBar(&window);
    window.show();
    QPushButton* action = bar->ActionButton();
    QToolButton* close = bar->CloseButton();
    ASSERT_NE(action, nullptr);
    ASSERT_NE(close, nullptr);
    action->setObjectName(QStringLiteral("Named"));
    bar->SetActionText(QStringLiteral("Do it"));
    bar->Open();
    EXPECT_EQ(bar->ActionButton(), action);
    EXPECT_EQ(bar->findChild<QPushButton*>(QStringLiteral("Named")), action);
    EXPECT_TRUE(action->isVisible());

    QSignalSpy invoked(bar, &InfoBar::ActionInvoked);
    QSignalSpy closed(bar, &InfoBar::Closed);
    action->click();
    EXPECT_EQ(invoked.count(), 1);
    EXPECT_TRUE(bar->IsOpen());
    close->click();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(bar->IsOpen());
    EXPECT_FALSE(bar->isVisible());
}

} // namespace
