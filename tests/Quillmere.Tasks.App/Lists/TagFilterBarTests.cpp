/*
 * Drives the tag filter bar with clicks, key events and menu triggers, then checks the set of tag
 * ids it reports, the chips it marks and where the keyboard focus ends up. Most tests share a
 * fixture that plays the list's part: it records the selection carried by each FilterChanged and
 * passes it back to Show, so the next step starts from what the bar last reported. Because of that
 * round trip, chips and menu entries are looked up by object name again after a change. The fold
 * test builds its own window instead, since it needs rows that compete with the bar for height.
 */
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Controls/TagChip.h"
#include "Quillmere.Tasks.App/Lists/TagFilterBar.h"

#include "tests/Quillmere.Tasks.App/Host/HostTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Quillmere::Navigation::KeyState;
using Quillmere::Tasks::App::Controls::TagChip;
using Quillmere::Tasks::App::Controls::TagFilterBar;
using Quillmere::Tasks::Sync::Client::TagNode;

TagNode Node(const QString& id, const QString& title)
{
    TagNode node;
    node.Tag.Id = id;
    node.Tag.Title = title;
    return node;
}

class TagFilterBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bar learns of held modifiers through KeyState, so a test puts key codes in held: 17
        // for Ctrl, 16 for Shift. An empty set means nothing is held.
        KeyState::Override([this](int key) { return held.contains(key); });
        // The list answers every change by showing the bar again with the new selection.
        QObject::connect(&bar, &TagFilterBar::FilterChanged, &bar, [this](const QSet<QString>& selected) {
            changes.append(selected);
            // Show must not emit FilterChanged itself, or this handler would call itself again.
            // The tests that expect changes to be empty after SetUp rely on the same rule.
            bar.Show(present, others, selected);
        });
        bar.Show(present, others, {});
        bar.resize(400, 40);
        bar.show();
        // Focus checks need an active window: without one, setFocus does not take effect at once
        // and QApplication::focusWidget() is not the chip.
        bar.activateWindow();
        QApplication::setActiveWindow(&bar);
    }
    // The override captures this fixture, so it has to go before the fixture does.
    void TearDown() override { KeyState::ResetForTesting(); }

    // Takes the full object name, such as "Tag_x" or "TagAll", and returns null when no such
    // button exists. Click passes the result straight on, so its chip must exist.
    QToolButton* Chip(const QString& id) { return bar.findChild<QToolButton*>(id); }
    void Click(const QString& id) { QTest::mouseClick(Chip(id), Qt::LeftButton); }
    Quillmere::Testing::LanguageScope language;
    // These tags get chips of their own; those in others appear only in the More menu. The
    // ampersand is deliberate: Qt reads one in a button's text as a shortcut marker, and the
    // accessible name must still hold the whole title.
    QList<TagNode> present{Node(u"x"_qs, u"Work"_qs), Node(u"y"_qs, u"Home & garden"_qs)};
    QList<TagNode> others{Node(u"z"_qs, u"Someday"_qs)};
    QSet<int> held;
    // One entry per FilterChanged, the latest last.
    QList<QSet<QString>> changes;
    // Declared last, so it is destroyed first, while the members its signal handler uses still
    // exist.
    TagFilterBar bar;
};

TEST_F(TagFilterBarTest, ClicksSelectOneChipOrToggleWithControl)
{
    // The All chip plus the two present tags; "z" is not counted.
    ASSERT_EQ(bar.Chips().size(), 3);
    EXPECT_TRUE(Chip(u"TagAll"_qs)->isChecked());
    EXPECT_EQ(Chip(u"Tag_y"_qs)->accessibleName(), u"Home & garden"_qs);

    Click(u"Tag_x"_qs);
    EXPECT_EQ(changes.back(), QSet<QString>{u"x"_qs});
    EXPECT_TRUE(Chip(u"Tag_x"_qs)->isChecked());
    EXPECT_FALSE(Chip(u"TagAll"_qs)->isChecked());
    Click(u"Tag_y"_qs);
    EXPECT_EQ(changes.back(), QSet<QString>{u"y"_qs});
    // A plain click on the only picked chip unpicks it, and an empty selection checks All.
    Click(u"Tag_y"_qs);
    EXPECT_EQ(changes.back(), QSet<QString>{});
    EXPECT_TRUE(Chip(u"TagAll"_qs)->isChecked());

    // With Ctrl the clicks add up: nothing, then {x}, then {x, y}; the second click on x leaves
    // {y}.
    held = {17};
    Click(u"Tag_x"_qs);
    Click(u"Tag_y"_qs);
    EXPECT_EQ(changes.back(), (QSet<QString>{u"x"_qs, u"y"_qs}));
    EXPECT_FALSE(Chip(u"TagAll"_qs)->isChecked());
    Click(u"Tag_x"_qs);
    EXPECT_EQ(changes.back(), QSet<QString>{u"y"_qs});
    held.clear();

    // The More menu toggles the other tags.
    ASSERT_NE(bar.MoreButton(), nullptr);
    EXPECT_EQ(bar.MoreButton()->objectName(), u"TagMore"_qs);
    QAction* more = bar.MoreMenu()->findChild<QAction*>(u"TagMenu_z"_qs);
    ASSERT_NE(more, nullptr);
    // Ctrl is no longer held, yet the entry adds z to {y}: entries for the other tags toggle,
    // where a plain chip click would replace the selection.
    more->trigger();
    EXPECT_EQ(changes.back(), (QSet<QString>{u"y"_qs, u"z"_qs}));
    EXPECT_TRUE(bar.MoreMenu()->findChild<QAction*>(u"TagMenu_z"_qs)->isChecked());

    Click(u"TagAll"_qs);
    EXPECT_EQ(changes.back(), QSet<QString>{});
}

TEST_F(TagFilterBarTest, EscapeClearsOnlyANonEmptySelection)
{
    // With nothing picked, the focus goes to the All chip.
    ASSERT_TRUE(bar.FocusSelectedChip());
    EXPECT_EQ(QApplication::focusWidget(), Chip(u"TagAll"_qs));
    QKeyEvent empty(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Chip(u"TagAll"_qs), &empty);
    EXPECT_TRUE(changes.isEmpty()); // left to the window

    Click(u"Tag_y"_qs);
    ASSERT_TRUE(bar.FocusSelectedChip());
    EXPECT_EQ(QApplication::focusWidget(), Chip(u"Tag_y"_qs));
    QTest::keyClick(Chip(u"Tag_y"_qs), Qt::Key_Escape);
    EXPECT_EQ(changes.back(), QSet<QString>{});
}

TEST_F(TagFilterBarTest, LeftAndRightMoveBetweenChipsWithoutWrapping)
{
    Chip(u"TagAll"_qs)->setFocus();
    // Built by hand rather than with QTest::keyClick, so that its accepted flag can be read
    // afterwards. At either end the bar takes the key although the focus has nowhere to go.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(Chip(u"TagAll"_qs), &left);
    EXPECT_TRUE(left.isAccepted());
    EXPECT_EQ(QApplication::focusWidget(), Chip(u"TagAll"_qs));

    QTest::keyClick(Chip(u"TagAll"_qs), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), Chip(u"Tag_x"_qs));
    QTest::keyClick(Chip(u"Tag_x"_qs), Qt::Key_Right);
    QTest::keyClick(Chip(u"Tag_y"_qs), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), bar.MoreButton());
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(bar.MoreButton(), &right);
    EXPECT_TRUE(right.isAccepted());
    EXPECT_EQ(QApplication::focusWidget(), bar.MoreButton());

    // With Shift held the bar leaves the key alone.
    Chip(u"Tag_x"_qs)->setFocus();
    // KeyState and the event both report Shift here. An unaccepted key event climbs from the chip
    // to its parents, so a false flag at the end means the bar did not take it either.
    held = {16};
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier);
    QApplication::sendEvent(Chip(u"Tag_x"_qs), &shifted);
    EXPECT_EQ(QApplication::focusWidget(), Chip(u"Tag_x"_qs));
    EXPECT_FALSE(shifted.isAccepted());
}

// Enter (Return or the keypad's) on a focused chip does what Space does: picks that tag alone, or with
// Ctrl held adds or removes it; a held key acts once. The keyboard stays on the chip.
TEST_F(TagFilterBarTest, EnterOnAChipActsAsSpaceDoes)
{
    struct KeyCase {
        const char* Name;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
    };
    const KeyCase keys[] = {{"Space", Qt::Key_Space, Qt::NoModifier},
                            {"Return", Qt::Key_Return, Qt::NoModifier},
                            {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier}};
    for (const KeyCase& k : keys) {
        SCOPED_TRACE(k.Name);
        // Each key starts from an empty selection; otherwise the tags left by the previous round
        // would change the expected sets.
        bar.Show(present, others, {});
        changes.clear();
        Chip(u"Tag_x"_qs)->setFocus();
        QTest::keyClick(Chip(u"Tag_x"_qs), k.Key, k.Modifiers);
        // keyClick sends a press and a release, so a chip that acted on both would record two
        // changes.
        ASSERT_EQ(changes.size(), 1);
        EXPECT_EQ(changes.back(), QSet<QString>{u"x"_qs});
        EXPECT_TRUE(Chip(u"Tag_x"_qs)->isChecked());
        EXPECT_EQ(QApplication::focusWidget(), Chip(u"Tag_x"_qs));

        // The last argument marks the event as an auto-repeat. A repeat that acted would add a
        // second entry to changes.
        QKeyEvent repeated(QEvent::KeyPress, k.Key, k.Modifiers, QString(), true);
        QApplication::sendEvent(Chip(u"Tag_x"_qs), &repeated);
        QKeyEvent released(QEvent::KeyRelease, k.Key, k.Modifiers, QString(), true);
        QApplication::sendEvent(Chip(u"Tag_x"_qs), &released);
        EXPECT_EQ(changes.size(), 1) << "a held key acted again";

        // From {x}, the key with Ctrl on y gives {x, y}, and the same key again gives {x}. The
        // focus has to survive the Show in between for the second press to reach y.
        held = {17};
        Chip(u"Tag_y"_qs)->setFocus();
        QTest::keyClick(Chip(u"Tag_y"_qs), k.Key, k.Modifiers | Qt::ControlModifier);
        EXPECT_EQ(changes.back(), (QSet<QString>{u"x"_qs, u"y"_qs}));
        ASSERT_EQ(QApplication::focusWidget(), Chip(u"Tag_y"_qs));
        QTest::keyClick(Chip(u"Tag_y"_qs), k.Key, k.Modifiers | Qt::ControlModifier);
        EXPECT_EQ(changes.back(), QSet<QString>{u"x"_qs}) << "Ctrl with the key takes the chip's tag away";
        held.clear();
    }

    // With Shift or Alt the key is left to the window.
    bar.Show(present, others, {});
    changes.clear();
    Chip(u"Tag_x"_qs)->setFocus();
    // held is empty by now, so only the event itself carries Shift.
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier);
    QApplication::sendEvent(Chip(u"Tag_x"_qs), &shifted);
    EXPECT_TRUE(changes.isEmpty());
}

// Enter on the More button opens its menu, as Space does.
TEST_F(TagFilterBarTest, EnterOnTheMoreButtonOpensItsMenu)
{
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Space, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
    // The object name of the entry highlighted as the menu opens, one per key; Space comes first
    // and is the reference for the other two.
    QStringList highlighted;
    for (const auto& [key, modifiers] : keys) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        QToolButton* more = bar.MoreButton();
        ASSERT_NE(more, nullptr);
        more->setFocus();
        // Guarded, because the menu may be gone by the time the waiting callback looks at it.
        QPointer<QMenu> menu = bar.MoreMenu();
        bool opened = false;
        // The button's menu runs a loop of its own: it is read and closed from inside that loop.
        QTimer::singleShot(0, menu, [&] {
            opened = Quillmere::Testing::RunUntil(nullptr, [&] { return menu && menu->isVisible(); });
            if (!menu)
                return;
            highlighted.append(menu->activeAction() ? menu->activeAction()->objectName() : u"none"_qs);
            // Hiding the menu ends its loop, which lets the keyClick below return.
            menu->hide();
        });
        QTest::keyClick(more, key, modifiers);
        EXPECT_TRUE(opened);
        EXPECT_TRUE(changes.isEmpty()) << "opening the menu picks nothing";
    }
    ASSERT_EQ(highlighted.size(), 3);
    EXPECT_EQ(highlighted.at(1), highlighted.at(0)) << "Enter opened the menu otherwise than Space";
    EXPECT_EQ(highlighted.at(2), highlighted.at(0));
}

TEST_F(TagFilterBarTest, ListsWhoseRowsCarryEveryTagShowNoMoreButton)
{
    bar.Show(present, {}, {u"x"_qs});
    EXPECT_EQ(bar.MoreButton(), nullptr);
    // The fixture's first Show had another tag to offer, hence a More button. Running pending
    // deferred deletions makes sure the search below cannot find one that is merely waiting to be
    // deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(bar.findChild<QToolButton*>(u"TagMore"_qs), nullptr);
    EXPECT_TRUE(Chip(u"Tag_x"_qs)->isChecked());
}

// Over rows that share its height, the bar keeps to a third of it: the chips past that fold into the
// More menu, each an entry checked while picked. A picked chip stays out while the picked ones fit; more
// picked chips than that fold checked. Without rows to share with, every chip shows.
TEST(TagFilterBarFoldTest, PickedChipsStayOutWhileTheyFit)
{
    Quillmere::Testing::LanguageScope language;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Without margins or spacing, the heights of the bar and the rows add up to the whole, which
    // the one-third checks rely on.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new TagFilterBar(&window);
    auto* rows = new QWidget(&window);
    layout->addWidget(bar);
    layout->addWidget(rows, 1);
    bar->ShareHeightWith(rows);
    QList<TagNode> present;
    QSet<QString> every;
    for (int i = 0; i < 24; ++i) {
        present.append(Node(u"t"_qs + QString::number(i), u"a rather long tag title, number "_qs + QString::number(i)));
        every.insert(present.last().Tag.Id);
    }
    // Folding changes the bar's height and so the layout, so the checks wait until the bar has
    // exactly the height it asks for at its width.
    const auto settled = [&] {
        return Quillmere::Testing::RunUntil(nullptr, [&] {
            QCoreApplication::processEvents();
            return rows->height() > 0 && bar->height() == bar->heightForWidth(bar->width());
        });
    };
    // A folded chip is hidden but still exists, so this may dereference the result for any present
    // tag; entry, in contrast, gives null for a tag that has no menu entry.
    const auto shown = [&](const QString& id) { return bar->findChild<QToolButton*>(u"Tag_"_qs + id)->isVisible(); };
    const auto entry = [&](const QString& id) { return bar->MoreMenu()->findChild<QAction*>(u"TagMenu_"_qs + id); };

    // The picked tag is the last of 24, where folding from the end would reach it first. It stays
    // out while its unpicked neighbour t22 folds.
    bar->Show(present, {}, {u"t23"_qs});
    window.resize(500, 300);
    window.show();
    ASSERT_TRUE(settled());
    // With 300 pixels shared, the bar may take at most 100.
    EXPECT_LE(bar->height() * 3, bar->height() + rows->height());
    EXPECT_TRUE(shown(u"t0"_qs));
    EXPECT_TRUE(shown(u"t23"_qs));
    ASSERT_FALSE(bar->FoldedIds().isEmpty());
    EXPECT_FALSE(bar->FoldedIds().contains(u"t23"_qs));
    EXPECT_TRUE(bar->FoldedIds().contains(u"t22"_qs));
    ASSERT_NE(bar->MoreButton(), nullptr);
    EXPECT_TRUE(bar->MoreButton()->isVisible());
    for (const QString& id : bar->FoldedIds()) {
        ASSERT_NE(entry(id), nullptr) << id.toStdString();
        EXPECT_FALSE(shown(id));
        EXPECT_FALSE(entry(id)->isChecked());
    }
    EXPECT_EQ(entry(u"t23"_qs), nullptr);

    // Every tag picked: the first ones stay out, the rest fold checked.
    bar->Show(present, {}, every);
    ASSERT_TRUE(settled());
    EXPECT_LE(bar->height() * 3, bar->height() + rows->height());
    EXPECT_TRUE(bar->Chips().first()->isVisible());
    EXPECT_TRUE(shown(u"t0"_qs));
    ASSERT_FALSE(bar->FoldedIds().isEmpty());
    EXPECT_EQ(bar->FoldedIds().last(), u"t23"_qs);
    for (const QString& id : bar->FoldedIds()) {
        ASSERT_NE(entry(id), nullptr) << id.toStdString();
        EXPECT_TRUE(entry(id)->isChecked());
    }

    // A folded chip's entry picks as its chip does: that tag alone.
    QSet<QString> picked;
    // Unlike the fixture's handler, this one does not show the bar again.
    QObject::connect(bar, &TagFilterBar::FilterChanged, bar, [&](const QSet<QString>& selected) { picked = selected; });
    // All 24 tags are picked, yet the result is t23 alone: a folded chip's entry replaces the
    // selection, while an entry for one of the other tags toggles.
    entry(bar->FoldedIds().last())->trigger();
    EXPECT_EQ(picked, QSet<QString>{u"t23"_qs});

    // Passing null lifts the limit, and the chips are out again by the time the call returns, with
    // no wait for the layout.
    bar->ShareHeightWith(nullptr);
    EXPECT_TRUE(bar->FoldedIds().isEmpty());
    for (const TagNode& node : present)
        EXPECT_TRUE(shown(node.Tag.Id)) << node.Tag.Id.toStdString();
    EXPECT_EQ(bar->MoreButton(), nullptr) << "no fold and no other tag";
}

TEST(TagChipTest, ShowsTheTitleAsPlainText)
{
    // The caller owns the returned chip. The title looks like markup because a QLabel left to
    // detect the format would show it as bold text without the tags.
    std::unique_ptr<QWidget> chip(TagChip::For(u"<b>Work</b>"_qs));
    auto* label = chip->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), u"<b>Work</b>"_qs);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

} // namespace
