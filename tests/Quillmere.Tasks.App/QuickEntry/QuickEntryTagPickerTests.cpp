// Quick Entry's tag picker, driven from the keyboard as a user does: it stays open from one pick to the
// next, as the list's own tag picker does. The first tag chosen puts the tag chips where the Tags button
// was and the last one removed brings the button back; either way the picker goes on at the control that
// shows, with the keyboard in its box, so nothing typed for it reaches the title.
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/Controls/FilterList.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/TagsPaneStore.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Lists/TagPicker.h"
#include "Quillmere.Tasks.App/Platform/ForegroundActivation.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryChoices.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryHost.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryWindow.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include "tests/Quillmere.Tasks.App/Host/HostTestSupport.h"
#include "tests/Quillmere.Tasks.App/QuickEntry/QuickEntryTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Testing;

namespace {

class QuickEntryTagPicker : public OpenStoreFixture {
protected:
    void TearDown() override
    {
        QuickEntryHost::ResetForTesting();
        Strings::ResetForTesting();
        OpenStoreFixture::TearDown();
    }

    // Keys go where the keyboard is, as a user's do.
    static QWidget* Keyboard() { return QApplication::focusWidget(); }
    static void Type(const QString& text) { QTest::keyClicks(Keyboard(), text); }
    static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(Keyboard(), key, modifiers);
    }

    // Ctrl+Space (the hot key's press) opens Quick Entry, in front with the keyboard in its title (and
    // done bringing it there: a retry puts the keyboard back in the title); the title is typed and
    // Ctrl+Shift+T opens the tag picker with the keyboard in its box.
    static void OpenWithTagPicker(FakeHotKeyBackend& backend, const QString& title, QPointer<QuickEntryWindow>& window,
                                  QPointer<Controls::PopupHost>& popup, Controls::TagPicker*& picker)
    {
        ASSERT_TRUE(backend.Deliver(786, 20805)) << "Ctrl+Space";
        window = QuickEntryHost::Window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(WaitFor([&] {
            return window->TitleBox()->hasFocus() && !window->findChild<ForegroundActivation*>();
        }));
        Type(title);
        Press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        popup = window->OpenPopup();
        ASSERT_TRUE(popup) << "Ctrl+Shift+T opened no picker";
        picker = qobject_cast<Controls::TagPicker*>(popup->Content());
        ASSERT_NE(picker, nullptr);
        ASSERT_EQ(Keyboard(), picker->Filter()->FilterBox());
    }

    QString TagTitle(const QString& id) const
    {
        for (const auto& tag : AppData::Store()->Tags())
            if (tag.Id == id)
                return tag.Title.value_or(QString());
        return {};
    }
};

// Each scenario opens Quick Entry with Ctrl+Space (the hot key's press), types the title, opens the tag
// picker with Ctrl+Shift+T and goes through its steps: a name typed and Return (a new tag, or one the
// store holds), or a click on the remove button of a chosen tag. After every step the picker is the same
// open popup, at the tag chips while a tag is chosen and at the Tags button while none is, with the
// keyboard in its empty box, and the title is as typed. Escape then closes the picker alone, and
// Ctrl+Return saves the to-do with the title and the tags chosen.
TEST_F(QuickEntryTagPicker, StaysOpenAtEveryPickAndTheToDoGetsEveryTagChosen)
{
    Strings::Use(Strings::EmbeddedLookup(u"en-US"_qs));
    // a tag the store holds before Quick Entry opens
    const QString homeId = u"tag-home"_qs;
    Pumped(nullptr, AppData::Writer()->Run<void>(
                        [clock = AppData::Clock(), homeId](Quillmere::Tasks::Sync::Client::LocalStore& store) {
                            Controls::TagsPaneStore::Create(store, *clock, homeId, u"home"_qs);
                        }));

    struct Step {
        QString Pick;   // typed and Return
        QString Remove; // else the remove button of this tag
        QStringList Chosen;
    };
    struct Scenario {
        const char* What;
        QList<Step> Steps;
    };
    const Scenario scenarios[] = {
        {"two new tags", {{u"alpha"_qs, {}, {u"alpha"_qs}}, {u"beta"_qs, {}, {u"alpha"_qs, u"beta"_qs}}}},
        {"a held tag, removed, then a new one",
         {{u"home"_qs, {}, {u"home"_qs}}, {{}, u"home"_qs, {}}, {u"gamma"_qs, {}, {u"gamma"_qs}}}},
    };

    auto backend = std::make_shared<FakeHotKeyBackend>();
    QuickEntryHost::Seams seams;
    seams.Backend = [backend] { return backend; };
    QuickEntryHost::SetSeams(seams);
    QWidget mainWindow;
    QuickEntryHost::Start(&mainWindow);
    const auto today = DeadlineText::Today(AppData::Time());
    QSet<QString> savedIds;
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.What);
        QPointer<QuickEntryWindow> window;
        QPointer<Controls::PopupHost> popup;
        Controls::TagPicker* picker = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenWithTagPicker(*backend, u"QE title"_qs, window, popup, picker));
        QLineEdit* box = picker->Filter()->FilterBox();

        for (const Step& step : scenario.Steps) {
            SCOPED_TRACE((step.Pick.isEmpty() ? u"remove "_qs + step.Remove : u"pick "_qs + step.Pick).toStdString());
            if (!step.Pick.isEmpty()) {
                Type(step.Pick);
                Press(Qt::Key_Return);
            } else {
                const QString id = window->Choices().TagIds().value(
                    window->Choices().TagTitles().indexOf(step.Remove));
                auto* remove = picker->findChild<QToolButton*>(Controls::TagPicker::RemoveButtonId(id));
                ASSERT_NE(remove, nullptr);
                QTest::mouseClick(remove, Qt::LeftButton);
            }
            // the chips (or the button) show what is chosen once the writer has stored a new tag
            ASSERT_TRUE(WaitFor([&] {
                return window && window->Choices().TagTitles() == step.Chosen &&
                       window->TagsChip()->isVisibleTo(window) == !step.Chosen.isEmpty();
            })) << (window ? window->Choices().TagTitles().join(u", "_qs).toStdString() : "Quick Entry closed");
            Pumped(nullptr, AppData::Writer()->Flush());
            // what the control giving way set off has run
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();

            ASSERT_TRUE(popup && popup->isVisible()) << "the picker closed";
            EXPECT_EQ(window->OpenPopup(), popup.data());
            QPushButton* anchor = step.Chosen.isEmpty() ? window->TagsButton() : window->TagsChip();
            EXPECT_EQ(popup->Anchor(), anchor) << "the picker is not at the control that shows";
            EXPECT_TRUE(anchor->isVisible());
            const std::string holder = Keyboard() ? Keyboard()->metaObject()->className() + (u' ' +
                                                    Keyboard()->objectName()).toStdString() : "nothing";
            EXPECT_TRUE(Keyboard() && popup->isAncestorOf(Keyboard())) << "the keyboard left the picker for " << holder;
            // a pick and a click on a remove button alike leave the keyboard in the box
            EXPECT_EQ(Keyboard(), box) << "the keyboard left the picker's box for " << holder;
            EXPECT_TRUE(box->text().isEmpty()) << box->text().toStdString();
            EXPECT_EQ(window->TitleBox()->text(), u"QE title"_qs);
        }

        Press(Qt::Key_Escape);
        ASSERT_TRUE(WaitFor([&] { return !popup || !popup->isVisible(); })) << "Escape left the picker open";
        QCoreApplication::processEvents();
        ASSERT_EQ(QuickEntryHost::Window(), window) << "Escape closed Quick Entry with the picker";
        ASSERT_TRUE(WaitFor([&] { return window && Keyboard() && window->isAncestorOf(Keyboard()); }))
            << "the keyboard did not come back to Quick Entry";
        Press(Qt::Key_Return, Qt::ControlModifier);
        ASSERT_EQ(QuickEntryHost::Window(), nullptr) << "Ctrl+Return did not save";
        ASSERT_TRUE(WaitFor([] { return QuickEntryHost::PendingSaves() == 0; }));

        const auto rows = AppData::Store()->Inbox(today);
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return !savedIds.contains(r.Id); });
        ASSERT_NE(row, rows.end()) << "no to-do saved";
        savedIds.insert(row->Id);
        EXPECT_EQ(rows.size(), savedIds.size());
        EXPECT_EQ(row->Title, u"QE title"_qs);
        QStringList titles;
        for (const QString& id : Quillmere::Tasks::Sync::Client::TagTree::ParseIds(row->Tags))
            titles.append(TagTitle(id));
        EXPECT_EQ(QSet<QString>(titles.begin(), titles.end()),
                  QSet<QString>(scenario.Steps.last().Chosen.begin(), scenario.Steps.last().Chosen.end()));
        EXPECT_EQ(titles.size(), scenario.Steps.last().Chosen.size());
    }
}


// Three tags picked, the second removed by a click on its cross and a fourth name typed at once, without
// a click into the box first: the box has kept the keyboard, so the name becomes the third tag chosen,
// and Quick Entry saves the to-do with those three tags and its title as typed.
TEST_F(QuickEntryTagPicker, ANameTypedAtOnceAfterAClickOnACrossIsPicked)
{
    Strings::Use(Strings::EmbeddedLookup(u"en-US"_qs));
    auto backend = std::make_shared<FakeHotKeyBackend>();
    QuickEntryHost::Seams seams;
    seams.Backend = [backend] { return backend; };
    QuickEntryHost::SetSeams(seams);
    QWidget mainWindow;
    QuickEntryHost::Start(&mainWindow);
    QPointer<QuickEntryWindow> window;
    QPointer<Controls::PopupHost> popup;
    Controls::TagPicker* picker = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWithTagPicker(*backend, u"QE again"_qs, window, popup, picker));
    QLineEdit* box = picker->Filter()->FilterBox();

    QStringList chosen;
    for (const QString& name : {u"first"_qs, u"second"_qs, u"third"_qs}) {
        Type(name);
        Press(Qt::Key_Return);
        chosen.append(name);
        ASSERT_TRUE(WaitFor([&] { return window && window->Choices().TagTitles() == chosen; }))
            << (window ? window->Choices().TagTitles().join(u", "_qs).toStdString() : "Quick Entry closed");
    }
    const QString second = window->Choices().TagIds().value(1);
    auto* cross = picker->findChild<QToolButton*>(Controls::TagPicker::RemoveButtonId(second));
    ASSERT_NE(cross, nullptr);
    ASSERT_TRUE(cross->isVisible());
    QTest::mouseClick(cross, Qt::LeftButton);
    Type(u"fourth"_qs);
    Press(Qt::Key_Return);
    const QStringList expected{u"first"_qs, u"third"_qs, u"fourth"_qs};
    EXPECT_TRUE(WaitFor([&] { return window && window->Choices().TagTitles() == expected; }))
        << (window ? window->Choices().TagTitles().join(u", "_qs).toStdString() : "Quick Entry closed");
    ASSERT_TRUE(popup && popup->isVisible()) << "the picker closed";
    EXPECT_EQ(Keyboard(), box);
    EXPECT_TRUE(box->text().isEmpty()) << box->text().toStdString();
    EXPECT_EQ(window->TitleBox()->text(), u"QE again"_qs);

    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !popup || !popup->isVisible(); })) << "Escape left the picker open";
    ASSERT_TRUE(WaitFor([&] { return window && Keyboard() && window->isAncestorOf(Keyboard()); }))
        << "the keyboard did not come back to Quick Entry";
    Press(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(QuickEntryHost::Window(), nullptr) << "Ctrl+Return did not save";
    ASSERT_TRUE(WaitFor([] { return QuickEntryHost::PendingSaves() == 0; }));

    const auto rows = AppData::Store()->Inbox(DeadlineText::Today(AppData::Time()));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().Title, u"QE again"_qs);
    QStringList titles;
    for (const QString& id : Quillmere::Tasks::Sync::Client::TagTree::ParseIds(rows.first().Tags))
        titles.append(TagTitle(id));
    titles.sort();
    EXPECT_EQ(titles.join(u", ").toStdString(), "first, fourth, third");
}

} // namespace
