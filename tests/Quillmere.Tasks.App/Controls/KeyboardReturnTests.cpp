// A dialog or a window of its own gives the keyboard back when it closes: to the control that opened
// it while that control stands as it was, else to the home its window named.

#include "Quillmere.Tasks.App/Controls/KeyboardReturn.h"

#include "tests/Quillmere.Tasks.App/EventLoopWait.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using Quillmere::Tasks::App::Controls::KeyboardReturn;
using Quillmere::Testing::WaitUntil;

namespace {

enum class OpenerFate { Stays, Destroyed, HiddenAndShownAgain, Disabled, NoneHadTheKeyboard };
enum class Expect { Opener, Home, Nothing };

QString FocusName()
{
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("none");
}

} // namespace

TEST(KeyboardReturn, AGoneOpenerGivesTheKeyboardToTheHomeItsWindowNamed)
{
    struct Case {
        const char* name;
        bool ownWindow; // a window of its own (the keyboard help) rather than a dialog over the window
        OpenerFate fate;
        bool home;
        Expect expect;
    };
    const Case cases[] = {
        {"dialog, opener stays", false, OpenerFate::Stays, true, Expect::Opener},
        {"dialog, opener destroyed", false, OpenerFate::Destroyed, true, Expect::Home},
        {"own window, opener destroyed", true, OpenerFate::Destroyed, true, Expect::Home},
        {"own window, opener stays", true, OpenerFate::Stays, true, Expect::Opener},
        {"dialog, opener hidden and shown again", false, OpenerFate::HiddenAndShownAgain, true, Expect::Home},
        {"own window, opener hidden and shown again", true, OpenerFate::HiddenAndShownAgain, true, Expect::Home},
        {"dialog, opener disabled", false, OpenerFate::Disabled, true, Expect::Home},
        {"dialog, nothing had the keyboard", false, OpenerFate::NoneHadTheKeyboard, true, Expect::Home},
        {"dialog, opener destroyed, no home", false, OpenerFate::Destroyed, false, Expect::Nothing},
        {"own window, opener destroyed, no home", true, OpenerFate::Destroyed, false, Expect::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* list = new QListWidget(&window);
        list->setObjectName(u"list"_qs);
        QPointer<QPushButton> opener = new QPushButton(u"Open"_qs, &window);
        opener->setObjectName(u"opener"_qs);
        layout->addWidget(list);
        layout->addWidget(opener);
        int homeRuns = 0;
        // Named and then taken back: the window names none.
        KeyboardReturn::SetHome(&window, [&] {
            ++homeRuns;
            list->setFocus(Qt::OtherFocusReason);
        });
        if (!c.home)
            KeyboardReturn::SetHome(&window, {});
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        if (c.fate == OpenerFate::NoneHadTheKeyboard) {
            if (QWidget* focus = QApplication::focusWidget())
                focus->clearFocus();
            ASSERT_EQ(QApplication::focusWidget(), nullptr);
        } else {
            opener->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(WaitUntil([&] { return opener->hasFocus(); }));
        }

        std::unique_ptr<QWidget> over;
        if (c.ownWindow)
            over = std::make_unique<QWidget>(nullptr, Qt::Window);
        else
            over = std::make_unique<QDialog>(&window);
        auto* inside = new QPushButton(u"Close"_qs, over.get());
        KeyboardReturn::Attach(over.get());
        over->show();
        over->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(over.get()));
        inside->setFocus(Qt::OtherFocusReason);

        switch (c.fate) {
        case OpenerFate::Destroyed: delete opener.data(); break;
        case OpenerFate::HiddenAndShownAgain:
            opener->hide();
            QCoreApplication::processEvents();
            opener->show();
            break;
        case OpenerFate::Disabled: opener->setEnabled(false); break;
        case OpenerFate::Stays:
        case OpenerFate::NoneHadTheKeyboard: break;
        }
        QCoreApplication::processEvents();

        over->close();
        QCoreApplication::processEvents();
        switch (c.expect) {
        case Expect::Opener:
            EXPECT_TRUE(WaitUntil([&] { return opener && opener->hasFocus(); })) << FocusName().toStdString();
            EXPECT_EQ(homeRuns, 0);
            EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &window; }));
            break;
        case Expect::Home:
            EXPECT_EQ(homeRuns, 1);
            EXPECT_TRUE(WaitUntil([&] { return list->hasFocus(); })) << FocusName().toStdString();
            EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &window; }));
            break;
        case Expect::Nothing:
            EXPECT_EQ(homeRuns, 0);
            EXPECT_FALSE(list->hasFocus());
            break;
        }
        over.reset();
        QCoreApplication::processEvents();
    }
}
