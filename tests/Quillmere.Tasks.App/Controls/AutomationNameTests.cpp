// A name that follows what a control shows is announced when it changes, and only then: a screen
// reader that already read the control hears the new name, and nothing for a name set again unchanged.
#include "Quillmere.Tasks.App/Controls/Automation.h"

#include "tests/Quillmere.Tasks.App/Controls/AccessibilityBus.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using Quillmere::Tasks::App::Controls::Automation;
using Quillmere::Testing::InsideAccessibilityBus;
using Quillmere::Testing::NameEvents;

TEST(AutomationName, ANewNameIsAnnouncedOnceAndASameOneNotAtAll)
{
    if (!InsideAccessibilityBus())
        return Quillmere::Testing::RunInsideAccessibilityBus();
    ASSERT_TRUE(NameEvents::WaitActive()) << "accessibility never came on";
    QWidget window;
    auto* chip = new QPushButton(&window);
    Automation::SetName(chip, u"When"_qs);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    NameEvents events;
    EXPECT_TRUE(Automation::SetName(chip, u"Wed, 16 Dec"_qs));
    EXPECT_EQ(events.For(chip), QStringList{u"Wed, 16 Dec"_qs});
    events.Clear();
    EXPECT_FALSE(Automation::SetName(chip, u"Wed, 16 Dec"_qs));
    EXPECT_TRUE(events.For(chip).isEmpty()) << "an unchanged name is no news";
}

TEST(AutomationName, AWorkedOutNameIsAnnouncedWhileItsControlShows)
{
    if (!InsideAccessibilityBus())
        return Quillmere::Testing::RunInsideAccessibilityBus();
    ASSERT_TRUE(NameEvents::WaitActive()) << "accessibility never came on";
    QWidget window;
    // Unnamed, a button is read by its text: the text stands for what the control works its name out of.
    auto* button = new QPushButton(u"3 to-dos moved"_qs, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    NameEvents events;
    Automation::NameChanged(button);
    EXPECT_EQ(events.For(button), QStringList{u"3 to-dos moved"_qs});
    events.Clear();
    button->hide();
    Automation::NameChanged(button);
    Automation::NameChanged(nullptr);
    EXPECT_TRUE(events.For(button).isEmpty()) << "a hidden control is read when it shows";
}
