#include "tests/Quillmere.Tasks.App/Cards/CardTestSupport.h"
#include "tests/Quillmere.Tasks.App/EventLoopWait.h"

#include "Quillmere.Tasks.App/Cards/CardChecklist.h"
#include "Quillmere.Tasks.App/Cards/ChecklistItemRow.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/TodoItem.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QLabel>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::CardHostDouble;
using Quillmere::Testing::WaitUntil;

namespace {

// A card with a tab stop after it in the window (standing in for the list around the card), and a
// record of every place the focus went.
class TodoCardFocusTest : public Quillmere::Testing::CardWindowTest {
protected:
    void SetUp() override
    {
        Open(Flavour::Stored);
        QObject::connect(qApp, &QApplication::focusChanged, window, [this](QWidget*, QWidget* now) {
            if (now)
                visited.append(now);
        });
    }

    void AddBelowCard(QVBoxLayout& layout) override
    {
        outside = new QLineEdit(window);
        outside->setObjectName(QStringLiteral("Outside"));
        layout.addWidget(outside);
    }

    // Focuses an action button from the keyboard and starts recording.
    void FocusButton(QAbstractButton* button)
    {
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        visited.clear();
    }

    // The names of the widgets outside the card that the focus went to since the recording began.
    QStringList LeftTo() const
    {
        QStringList names;
        for (QWidget* w : visited)
            if (w && !card->isAncestorOf(w))
                names.append(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                       : w->objectName());
        return names;
    }

    static QString Name(const QWidget* w)
    {
        return w ? (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
                 : QStringLiteral("(none)");
    }

    QLineEdit* outside = nullptr;
    QList<QPointer<QWidget>> visited;
};

Quillmere::Tasks::Sync::Client::Commands::SeriesSnapshot WeeklySeries()
{
    Quillmere::Tasks::Sync::Client::Commands::SeriesSnapshot series;
    series.Role = QStringLiteral("template");
    series.Rule = QStringLiteral("{\"mode\":\"schedule\",\"unit\":\"week\",\"every\":1,\"start\":\"2025-03-05\"}");
    return series;
}

// Each action button, focused, hides because its field got a value while the focus was on it: the
// focus moves to what took the button's place and never leaves the card on the way.
TEST_F(TodoCardFocusTest, AFocusedActionButtonThatHidesHandsTheFocusToItsFieldInsideTheCard)
{
    struct Case {
        const char* name;
        int button;
        std::function<void(TodoItem*, CardHostDouble*)> set;
        std::function<QWidget*(Controls::TodoCard*)> expected;
    };
    const QList<Case> cases = {
        {"when", 0, [](TodoItem* i, CardHostDouble*) { i->SetWhenDate(QStringLiteral("someday")); },
         [](Controls::TodoCard* c) -> QWidget* { return c->WhenField(); }},
        {"tags", 1,
         [](TodoItem* i, CardHostDouble* h) {
             h->tags = {QStringLiteral("Work")};
             i->RaiseRefreshed();
         },
         [](Controls::TodoCard* c) -> QWidget* { return c->TagsField(); }},
        {"person", 2, [](TodoItem* i, CardHostDouble*) { i->SetPersonName(QStringLiteral("Ann")); },
         [](Controls::TodoCard* c) -> QWidget* { return c->PersonField(); }},
        {"checklist from the store", 3,
         [](TodoItem* i, CardHostDouble* h) {
             h->SetLines({QStringLiteral("one"), QStringLiteral("two")});
             i->RaiseRefreshed();
         },
         [](Controls::TodoCard* c) -> QWidget* {
             const QList<Controls::ChecklistItemRow*> rows = c->Checklist()->Rows();
             return rows.isEmpty() ? nullptr : rows[0]->CheckBox();
         }},
        {"repeat", 4, [](TodoItem* i, CardHostDouble*) { i->SetSeries(WeeklySeries()); },
         [](Controls::TodoCard* c) -> QWidget* { return c->RepeatField(); }},
        {"deadline", 5, [](TodoItem* i, CardHostDouble*) { i->SetDeadline(QStringLiteral("2026-03-10")); },
         [](Controls::TodoCard* c) -> QWidget* { return c->DeadlineField(); }},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        QAbstractButton* button = card->ActionButtons()[c.button];
        FocusButton(button);
        c.set(item, host.get());
        QCoreApplication::processEvents();
        EXPECT_TRUE(button->isHidden()) << c.name;
        EXPECT_EQ(LeftTo(), QStringList()) << c.name;
        QWidget* expected = c.expected(card);
        ASSERT_NE(expected, nullptr) << c.name;
        EXPECT_EQ(Name(QApplication::focusWidget()), Name(expected)) << c.name;
        EXPECT_TRUE(expected->hasFocus()) << c.name;
    }
}

// Add checklist hides as the first line starts: from Ctrl+Shift+L and from its own press the focus goes
// straight to the new line or the entry box, never out of the card in between.
TEST_F(TodoCardFocusTest, AddChecklistHidesWithoutTheFocusLeavingTheCard)
{
    QAbstractButton* add = card->ActionButtons()[3];
    FocusButton(add);
    Press(Qt::Key_Space);
    EXPECT_TRUE(add->isHidden());
    EXPECT_TRUE(card->ChecklistEntryBox()->hasFocus()) << Name(QApplication::focusWidget()).toStdString();
    EXPECT_EQ(LeftTo(), QStringList());

    Press(Qt::Key_Escape); // the entry closes, the title takes the focus, the button is back
    ASSERT_FALSE(add->isHidden());
    FocusButton(add);
    Press(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(card->Checklist()->Rows().size(), 1);
    EXPECT_TRUE(add->isHidden());
    EXPECT_TRUE(card->Checklist()->Rows()[0]->TitleBox()->hasFocus())
        << Name(QApplication::focusWidget()).toStdString();
    EXPECT_EQ(LeftTo(), QStringList());
    EXPECT_EQ(host->collapses, 0);
}

// The button hides while another window is active (the repeat editor is a window of its own): when the
// card's window is active again, the focus comes back to the repeat field, not to the next tab stop.
TEST_F(TodoCardFocusTest, AButtonHiddenWhileItsWindowIsInactiveGetsTheFocusBackOnItsField)
{
    QAbstractButton* repeat = card->ActionButtons()[4];
    FocusButton(repeat);
    auto editor = std::make_unique<QWidget>();
    auto* editorLayout = new QVBoxLayout(editor.get());
    editorLayout->addWidget(new QLineEdit(editor.get()));
    editor->show();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    item->SetSeries(WeeklySeries());
    QCoreApplication::processEvents();
    ASSERT_TRUE(repeat->isHidden());
    editor.reset();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_TRUE(WaitUntil([this] { return card->RepeatField()->hasFocus(); }))
        << Name(QApplication::focusWidget()).toStdString();
    EXPECT_FALSE(outside->hasFocus());
}

// A button that hides with no field of its own shown (here hidden directly) hands the focus to the button
// group's tab stop, the first shown button, and the tab stop stays where the focus is.
TEST_F(TodoCardFocusTest, WithoutItsFieldAHidingButtonHandsTheFocusToTheGroupsTabStop)
{
    const QList<QAbstractButton*> buttons = card->ActionButtons();
    FocusButton(buttons[5]);
    buttons[5]->hide();
    QCoreApplication::processEvents();
    EXPECT_TRUE(buttons[0]->hasFocus()) << Name(QApplication::focusWidget()).toStdString();
    EXPECT_TRUE(buttons[0]->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(LeftTo(), QStringList());
}

// Only a button that hides inside a shown card keeps the focus in the card: when the card itself hides,
// the focus goes on out of it as before.
TEST_F(TodoCardFocusTest, AHidingCardStillLetsTheFocusGo)
{
    QAbstractButton* deadline = card->ActionButtons()[5];
    FocusButton(deadline);
    card->hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(card->isAncestorOf(QApplication::focusWidget()));
}

// The clear button of a row shows only while the pointer is over the row: a row that hides under the
// pointer (its field cleared) gets no leave, so the button must not come back shown with the row.
TEST_F(TodoCardFocusTest, AClearButtonComesBackHiddenWithItsRow)
{
    item->SetWhenDate(QStringLiteral("someday"));
    QCoreApplication::processEvents();
    ASSERT_FALSE(card->WhenRow()->isHidden());
    auto opacity = [this] {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(card->WhenClear()->graphicsEffect());
        return effect ? effect->opacity() : -1.0;
    };
    ASSERT_EQ(opacity(), 0.0);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(card->WhenRow(), &enter);
    ASSERT_EQ(opacity(), 1.0);
    item->SetWhenDate(std::nullopt);
    QCoreApplication::processEvents();
    ASSERT_TRUE(card->WhenRow()->isHidden());
    item->SetWhenDate(QStringLiteral("someday"));
    QCoreApplication::processEvents();
    ASSERT_FALSE(card->WhenRow()->isHidden());
    EXPECT_EQ(opacity(), 0.0);
}

// A field row reads as what it does: the value itself is the button that opens the field's picker
// (nothing beside it reads as a menu), and the clear button is our cross icon, named, shown only
// while the pointer is over its row.
TEST_F(TodoCardFocusTest, AFieldRowShowsItsValueAsTheButtonAndTheCrossOnlyUnderThePointer)
{
    item->SetWhenDate(QStringLiteral("someday"));
    item->SetPersonName(QStringLiteral("Ann"));
    QCoreApplication::processEvents();
    struct Row {
        const char* name;
        QWidget* row;
        QToolButton* field;
        QToolButton* clear;
        QString value;
        QString clearName;
    };
    const Row rows[] = {
        {"when", card->WhenRow(), card->WhenField(), card->WhenClear(), Strings::Get(u"Lists_Someday"_qs),
         Strings::Get(u"Card_ClearWhen"_qs)},
        {"person", card->PersonField()->parentWidget(), card->PersonField(), card->PersonClear(), u"Ann"_qs,
         Strings::Get(u"Card_ClearPerson"_qs)},
    };
    const auto opacity = [](QToolButton* clear) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(clear->graphicsEffect());
        return effect ? effect->opacity() : -1.0;
    };
    const QImage cross = Controls::Glyphs::Pixmap(Controls::Glyphs::Text(Controls::Glyphs::Cancel), 16,
                                                  card->palette().color(QPalette::ButtonText))
                             .toImage();
    QTest::mouseMove(card->TitleBox(), QPoint(5, 5));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.row->isVisible());
        // The value stands inside its field button: a click on the value is a click on the button.
        EXPECT_FALSE(row.field->text().contains(u'\u2026'));
        QStringList shown;
        for (const QLabel* label : row.field->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            shown.append(label->text());
            // Whole, inside the button.
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            EXPECT_TRUE(row.field->rect().contains(label->geometry())) << label->text().toStdString();
        }
        EXPECT_TRUE(shown.contains(row.value)) << shown.join(u'|').toStdString();
        EXPECT_EQ(row.field->childAt(row.field->rect().center()), nullptr) << "the value takes no click";
        // The clear button: the cross, no text, named; out of sight until the pointer is on the row.
        EXPECT_TRUE(row.clear->text().isEmpty());
        EXPECT_EQ(row.clear->accessibleName(), row.clearName);
        EXPECT_EQ(row.clear->icon().pixmap(16).toImage(), cross);
        EXPECT_EQ(opacity(row.clear), 0.0);
        QTest::mouseMove(row.field, row.field->rect().center());
        EXPECT_EQ(opacity(row.clear), 1.0);
        QTest::mouseMove(card->TitleBox(), QPoint(5, 5));
        EXPECT_EQ(opacity(row.clear), 0.0);
    }
}

} // namespace
