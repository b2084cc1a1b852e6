// The tag picker of a to-do's open card, in a new to-do's card and in a stored to-do's card, driven
// with keys and clicks in a shown shell. The first tag picked puts the card's tags row where its Tags
// button was, and the last one removed brings the button back: the picker goes on through every pick
// and removal with the keyboard in its box, so nothing typed for it lands in the title. Escape closes
// the picker alone, with the keyboard back where it was, and a second Escape closes the card.
#include "Quillmere.Tasks.App/Cards/CardSession.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Controls/FilterList.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/TagChip.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TagPicker.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/TagTree.h"

#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::Pumped;
using Quillmere::Testing::RunUntil;

namespace {

enum class Card { New, Stored };
enum class Opener { ButtonClick, ButtonKeys, RowClick, TagsKeys };

// One step in the open picker: a name typed and Return, or a click on an assigned tag's cross.
struct Step {
    QString Pick;
    QString Remove;
};

class ShellCardTagPicker : public Quillmere::Testing::ShownShellFixture {
protected:
    Views::TodoListView* List() const { return page->TodoList(); }
    bool CardOpen() const { return List()->CardSession().State().Phase == Views::CardPhase::Open; }
    static QString FocusName()
    {
        const QWidget* focus = QApplication::focusWidget();
        return focus ? QString::fromLatin1(focus->metaObject()->className()) + u' ' + focus->objectName() : u"none"_qs;
    }
    static QSet<QString> Titles(const QStringList& list) { return {list.begin(), list.end()}; }
    static QString Joined(QStringList list)
    {
        list.sort();
        return list.join(u", "_qs);
    }
    static QString TagIdOf(const QString& title)
    {
        for (const auto& tag : AppData::Store()->Tags())
            if (tag.Title == title)
                return tag.Id;
        return {};
    }
    static QStringList TagTitlesOf(const QStringList& ids)
    {
        QStringList titles;
        const auto tags = AppData::Store()->Tags();
        for (const QString& id : ids)
            for (const auto& tag : tags)
                if (tag.Id == id)
                    titles.append(tag.Title.value_or(QString()));
        return titles;
    }
    static QStringList ChipTitles(const Controls::TodoCard* card)
    {
        QStringList titles;
        for (const auto* chip : card->TagChips()->findChildren<Controls::TagChip*>())
            titles.append(chip->Title());
        return titles;
    }

    // Opens the card: a stored to-do's by Enter on its selected row, a new to-do's by Ctrl+N in the list,
    // its title typed. Answers the card's to-do id.
    void OpenTheCard(Card kind, const QString& storedId, const QString& title, QString& id)
    {
        ASSERT_FALSE(CardOpen());
        if (kind == Card::Stored) {
            TodoItem* item = ShownTodo(storedId);
            ASSERT_NE(item, nullptr);
            List()->SelectOnly(item);
            ASSERT_TRUE(List()->FocusHome(u"test"_qs));
            Press(Qt::Key_Return);
        } else {
            ASSERT_TRUE(List()->FocusHome(u"test"_qs));
            Press(Qt::Key_N, Qt::ControlModifier);
            ASSERT_TRUE(RunUntil(nullptr, [&] { return List()->IsNewTodoOpen(); }));
        }
        ASSERT_TRUE(RunUntil(nullptr, [&] { return CardOpen() && OpenCard(); }));
        Controls::TodoCard* card = OpenCard();
        ASSERT_TRUE(RunUntil(nullptr, [&] { return QApplication::focusWidget() == card->TitleBox(); }))
            << "focus is on " << FocusName().toStdString();
        if (kind == Card::New)
            Type(title);
        ASSERT_EQ(card->TitleBox()->Text(), title);
        id = card->Item()->Id();
    }

    // Opens the card's tag picker the opener's way; answers it with the keyboard in its box.
    void OpenPicker(Opener opener, QPointer<Controls::PopupHost>& popup, Controls::TagPicker*& picker)
    {
        Controls::TodoCard* card = OpenCard();
        ASSERT_NE(card, nullptr);
        switch (opener) {
        case Opener::ButtonClick:
            ASSERT_TRUE(card->TagsButton()->isVisible());
            QTest::mouseClick(card->TagsButton(), Qt::LeftButton);
            break;
        case Opener::ButtonKeys:
            ASSERT_TRUE(card->TagsButton()->isVisible());
            card->TagsButton()->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), card->TagsButton());
            Press(Qt::Key_Space);
            break;
        case Opener::RowClick:
            ASSERT_TRUE(card->TagsField()->isVisible());
            QTest::mouseClick(card->TagsField(), Qt::LeftButton);
            break;
        case Opener::TagsKeys:
            Press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
            break;
        }
        popup = OpenedPopup();
        ASSERT_TRUE(popup) << "no picker opened";
        EXPECT_TRUE(card->PopupOpen()) << "the picker is not the card's own";
        picker = qobject_cast<Controls::TagPicker*>(popup->Content());
        ASSERT_NE(picker, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), picker->Filter()->FilterBox())
            << "focus is on " << FocusName().toStdString();
    }

    // The step, then: the card shows the tags chosen, and the picker is the same open popup, at the
    // tags row while there are tags and at the Tags button while there are none, with the keyboard in
    // its empty box; the title is as typed.
    void Take(const Step& step, QStringList& chosen, const QString& title, const QPointer<Controls::PopupHost>& popup,
              Controls::TagPicker* picker)
    {
        SCOPED_TRACE((step.Pick.isEmpty() ? u"remove "_qs + step.Remove : u"pick "_qs + step.Pick).toStdString());
        QLineEdit* box = picker->Filter()->FilterBox();
        if (!step.Pick.isEmpty()) {
            Type(step.Pick);
            Press(Qt::Key_Return);
            chosen.append(step.Pick);
        } else {
            const QString id = TagIdOf(step.Remove);
            auto* cross = picker->findChild<QToolButton*>(Controls::TagPicker::RemoveButtonId(id));
            ASSERT_NE(cross, nullptr) << "no cross for " << step.Remove.toStdString();
            ASSERT_TRUE(cross->isVisible());
            QTest::mouseClick(cross, Qt::LeftButton);
            chosen.removeAll(step.Remove);
        }
        // the card shows the tags (a stored to-do's once the picker's write has come back to the list)
        ASSERT_TRUE(RunUntil(nullptr,
                             [&] {
                                 const Controls::TodoCard* card = OpenCard();
                                 return card && Titles(ChipTitles(card)) == Titles(chosen) &&
                                        Titles(TagTitlesOf(card->Item()->TagIds())) == Titles(chosen) &&
                                        card->TagsField()->isVisible() == !chosen.isEmpty();
                             }))
            << "chosen " << Joined(chosen).toStdString() << "; the card shows "
            << (OpenCard() ? Joined(ChipTitles(OpenCard())).toStdString() : "no card") << "; the picker holds "
            << Joined(TagTitlesOf(picker->TagIds())).toStdString() << "; focus is on " << FocusName().toStdString()
            << "; the title reads " << (OpenCard() ? OpenCard()->TitleBox()->Text().toStdString() : "-");
        // what the field giving way set off has run (a popup closing with its anchor is queued)
        Pumped(nullptr, AppData::Writer()->Flush());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();

        Controls::TodoCard* card = OpenCard();
        ASSERT_NE(card, nullptr) << "the card closed";
        ASSERT_TRUE(popup && popup->isVisible()) << "the picker closed; focus is on " << FocusName().toStdString();
        EXPECT_EQ(QApplication::activePopupWidget(), popup.data());
        QWidget* anchor = chosen.isEmpty() ? static_cast<QWidget*>(card->TagsButton()) : card->TagsField();
        EXPECT_EQ(popup->Anchor(), anchor) << "the picker is not at the control that shows";
        EXPECT_TRUE(anchor->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), box) << "focus is on " << FocusName().toStdString();
        EXPECT_TRUE(box->text().isEmpty()) << box->text().toStdString();
        EXPECT_EQ(card->TitleBox()->Text(), title);
        EXPECT_EQ(Titles(TagTitlesOf(picker->TagIds())), Titles(chosen));
    }

    // Escape closes the picker alone, the keyboard back on the widget expected; a second Escape closes
    // the card.
    void EscapeTwice(const QPointer<Controls::PopupHost>& popup, QWidget* back)
    {
        Press(Qt::Key_Escape);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return !popup || !popup->isVisible(); })) << "Escape left the picker open";
        ASSERT_TRUE(CardOpen()) << "Escape closed the card with the picker";
        ASSERT_TRUE(RunUntil(nullptr, [&] { return QApplication::focusWidget() == back; }))
            << "focus is on " << FocusName().toStdString() << ", not on " << back->metaObject()->className() << ' '
            << back->objectName().toStdString();
        EXPECT_TRUE(OpenCard() && OpenCard()->isAncestorOf(back));
        Press(Qt::Key_Escape);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return List()->CardSession().State().Phase == Views::CardPhase::Closed; }))
            << "the second Escape left the card open";
    }

    // The to-do as stored: its title and its tags' titles.
    static void ExpectStored(const QString& id, const QString& title, const QStringList& tags)
    {
        const auto todo = AppData::Store()->TodoById(id);
        ASSERT_TRUE(todo.has_value()) << "the to-do was not stored";
        EXPECT_EQ(todo->Title, title);
        const QStringList ids = Quillmere::Tasks::Sync::Client::TagTree::ParseIds(todo->Tags);
        EXPECT_EQ(Joined(TagTitlesOf(ids)).toStdString(), Joined(tags).toStdString());
        EXPECT_EQ(ids.size(), tags.size());
    }
};

struct Case {
    const char* Name; // the test's name
    Card Kind;
    Opener By;
};
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.Name;
}
void PrintTo(Card kind, std::ostream* out)
{
    *out << (kind == Card::New ? "a new to-do's card" : "a stored to-do's card");
}

class ShellCardTagPickerCase : public ShellCardTagPicker, public ::testing::WithParamInterface<Case> {};

// Each card, with the picker opened by a click on the Tags button, by Space on the focused Tags button,
// by a click on the tags row and by Ctrl+Shift+T in the title: three tags picked in a row, the second
// removed by a click on its cross, and a fourth. The tags row needs a tag to show: a stored to-do has one
// already; a new to-do's card is given one first (Tags button, a name, Return, Escape). The to-do is
// stored with its title as typed and the tags chosen last. Escape gives the keyboard back where it was:
// the title, or, from the Tags button, the tags row that took the button's place.
TEST_P(ShellCardTagPickerCase, TakesEveryPickAndLeavesTheTitleAlone)
{
    const Case c = GetParam();
    const QString storedId = u"stored"_qs;
    if (c.Kind == Card::Stored) {
        InboxTodo(storedId, u"Stored one"_qs);
        if (c.By == Opener::RowClick) {
            Write({{u"tag"_qs, u"zero-tag"_qs, u"title"_qs, Text(u"zero"_qs)},
                   {u"tag"_qs, u"zero-tag"_qs, u"rank"_qs, Text(u"a0"_qs)}});
            Set(u"todo"_qs, storedId, u"tags"_qs,
                Quillmere::Tasks::Sync::Client::FieldJson::Of(QStringList{u"zero-tag"_qs}));
        }
    }
    ShellPage& shell = Show();
    shell.Select(u"list:inbox"_qs);
    Settle();

    const QString title = c.Kind == Card::New ? u"Card tags click"_qs : u"Stored one"_qs;
    QString id;
    ASSERT_NO_FATAL_FAILURE(OpenTheCard(c.Kind, storedId, title, id));
    QStringList chosen;
    if (c.By == Opener::RowClick) {
        if (c.Kind == Card::New) {
            // the new to-do's first tag, so that its card shows the tags row
            QPointer<Controls::PopupHost> first;
            Controls::TagPicker* picker = nullptr;
            ASSERT_NO_FATAL_FAILURE(OpenPicker(Opener::ButtonClick, first, picker));
            ASSERT_NO_FATAL_FAILURE(Take({u"zero"_qs, {}}, chosen, title, first, picker));
            Press(Qt::Key_Escape);
            ASSERT_TRUE(RunUntil(nullptr, [&] { return !first || !first->isVisible(); }));
            ASSERT_TRUE(CardOpen()) << "Escape closed the card with the picker";
            ASSERT_TRUE(RunUntil(nullptr, [&] { return QApplication::focusWidget() == OpenCard()->TagsField(); }))
                << "focus is on " << FocusName().toStdString();
        } else {
            chosen.append(u"zero"_qs);
        }
    }
    Controls::TodoCard* card = OpenCard();
    ASSERT_NE(card, nullptr);
    // The Tags button takes the keyboard when it is clicked, and the tags row takes the button's place
    // and the keyboard with it. The tags row takes no keyboard on a click, and Ctrl+Shift+T leaves it.
    QWidget* back =
        c.By == Opener::ButtonClick || c.By == Opener::ButtonKeys ? card->TagsField() : QApplication::focusWidget();
    QPointer<Controls::PopupHost> popup;
    Controls::TagPicker* picker = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenPicker(c.By, popup, picker));

    for (const Step& step : {Step{u"alpha"_qs, {}}, Step{u"beta"_qs, {}}, Step{u"gamma"_qs, {}}, Step{{}, u"beta"_qs},
                             Step{u"delta"_qs, {}}})
        ASSERT_NO_FATAL_FAILURE(Take(step, chosen, title, popup, picker));

    ASSERT_NO_FATAL_FAILURE(EscapeTwice(popup, back));
    Settle();
    ASSERT_NO_FATAL_FAILURE(ExpectStored(id, title, chosen));
}

INSTANTIATE_TEST_SUITE_P(Cards, ShellCardTagPickerCase,
                         ::testing::Values(Case{"NewCardTagsButtonClicked", Card::New, Opener::ButtonClick},
                                           Case{"NewCardSpaceOnTheTagsButton", Card::New, Opener::ButtonKeys},
                                           Case{"NewCardTagsRowClicked", Card::New, Opener::RowClick},
                                           Case{"NewCardCtrlShiftT", Card::New, Opener::TagsKeys},
                                           Case{"StoredCardTagsButtonClicked", Card::Stored, Opener::ButtonClick},
                                           Case{"StoredCardSpaceOnTheTagsButton", Card::Stored, Opener::ButtonKeys},
                                           Case{"StoredCardTagsRowClicked", Card::Stored, Opener::RowClick},
                                           Case{"StoredCardCtrlShiftT", Card::Stored, Opener::TagsKeys}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.Name); });

class ShellCardTagPickerLastTag : public ShellCardTagPicker, public ::testing::WithParamInterface<Card> {};

// The last tag removed brings the Tags button back in place of the tags row: the picker goes on at the
// button, takes the next pick there and moves to the tags row again.
TEST_P(ShellCardTagPickerLastTag, ThePickerGoesOnAtTheTagsButton)
{
    const Card kind = GetParam();
    InboxTodo(u"lone"_qs, u"Lone"_qs);
    ShellPage& shell = Show();
    shell.Select(u"list:inbox"_qs);
    Settle();
    const QString title = kind == Card::New ? u"Card lone"_qs : u"Lone"_qs;
    QString id;
    ASSERT_NO_FATAL_FAILURE(OpenTheCard(kind, u"lone"_qs, title, id));
    QPointer<Controls::PopupHost> popup;
    Controls::TagPicker* picker = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenPicker(Opener::TagsKeys, popup, picker));
    QStringList chosen;
    for (const Step& step : {Step{u"only"_qs, {}}, Step{{}, u"only"_qs}, Step{u"again"_qs, {}}})
        ASSERT_NO_FATAL_FAILURE(Take(step, chosen, title, popup, picker));
    ASSERT_NO_FATAL_FAILURE(EscapeTwice(popup, OpenCard()->TitleBox()));
    Settle();
    ASSERT_NO_FATAL_FAILURE(ExpectStored(id, title, chosen));
}

INSTANTIATE_TEST_SUITE_P(Cards, ShellCardTagPickerLastTag, ::testing::Values(Card::New, Card::Stored),
                         [](const ::testing::TestParamInfo<Card>& info) {
                             return std::string(info.param == Card::New ? "NewCard" : "StoredCard");
                         });

} // namespace
