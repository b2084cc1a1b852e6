// Every text of the shown shell reads at 4.5:1 against what is painted under it, in the light and the
// dark theme switched to after the page was built: the to-do rows, the link rows ("Show later items",
// "Show N more") and the list's footer link, the group headers with their counts, the hints, the tag
// chips of the filter bar and of the card, the sidebar's entries and counts, and the open card's fields.
// Each text is measured on the window as painted: the colour most pixels of its box have is its ground,
// and its strongest pixel against that ground is what it reads at.
#include "Quillmere.Tasks.App/Cards/CardSession.h"
#include "Quillmere.Tasks.App/Cards/NotesTextBox.h"
#include "Quillmere.Tasks.App/Cards/TodoCard.h"
#include "Quillmere.Tasks.App/Controls/LinkButton.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Lists/GroupHeaderRow.h"
#include "Quillmere.Tasks.App/Lists/HeadingItem.h"
#include "Quillmere.Tasks.App/Lists/HeadingRow.h"
#include "Quillmere.Tasks.App/Lists/RowContainer.h"
#include "Quillmere.Tasks.App/Lists/SurfaceListView.h"
#include "Quillmere.Tasks.App/Lists/TagFilterBar.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.App/Shell/ShellHeader.h"
#include "Quillmere.Tasks.App/Shell/Sidebar.h"
#include "Quillmere.Tasks.App/Shell/SidebarItem.h"
#include "Quillmere.Tasks.Sync.Client/FieldJson.h"
#include "Quillmere.Tasks.Sync.Client/Placements.h"

#include "tests/Quillmere.Tasks.App/Contrast.h"
#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"

#include <QHash>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::CommonestIn;
using Quillmere::Testing::ContrastRatio;
using Quillmere::Testing::RunUntil;
using Quillmere::Testing::StrongestIn;

namespace {

constexpr double TextNeeds = 4.5;
// A glyph is a graphic: it needs 3:1 against what it stands on.
constexpr double GlyphNeeds = 3.0;

// One text: the widget that paints it and its box in the widget.
struct Painted {
    QString What;
    QPointer<QWidget> Widget;
    QRect Box;
};

class ShellContrast : public Quillmere::Testing::ShownShellFixture {
protected:
    void TearDown() override
    {
        AppSettings::Current().Theme.reset();
        ThemeService::Set(ElementTheme::Default);
        ShownShellFixture::TearDown();
    }

    Views::TodoListView* List() const { return page->TodoList(); }

    void Seed()
    {
        Area(u"a1"_qs, u"Home"_qs);
        Project(u"p1"_qs, u"Garden"_qs, u"a1"_qs);
        Person(u"c1"_qs, u"Ada"_qs);
        Write({{u"tag"_qs, u"g1"_qs, u"title"_qs, Text(u"Errands"_qs)},
               {u"tag"_qs, u"g1"_qs, u"rank"_qs, Text(u"M"_qs)}});
        // Wednesday 1 May 2024 is today.
        Todo(u"t1"_qs, u"Cut hedge"_qs, u"2024-05-01"_qs, u"2024-05-10"_qs, u"p1"_qs);
        Set(u"todo"_qs, u"t1"_qs, u"tags"_qs, Quillmere::Tasks::Sync::Client::FieldJson::Of(QStringList{u"g1"_qs}));
        Set(u"todo"_qs, u"t1"_qs, u"contact_id"_qs, Text(u"c1"_qs));
        Todo(u"t2"_qs, u"Buy seeds"_qs, std::nullopt, std::nullopt, u"p1"_qs);
        Todo(u"t3"_qs, QString(), std::nullopt, std::nullopt, u"p1"_qs); // shows the untitled placeholder
        Todo(u"t4"_qs, u"Rake leaves"_qs, std::nullopt, std::nullopt, u"p1"_qs);
        Todo(u"t5"_qs, u"Water plants"_qs, std::nullopt, std::nullopt, u"p1"_qs);
        Todo(u"t6"_qs, u"Plant tulips"_qs, u"2024-06-01"_qs, std::nullopt, u"p1"_qs); // a later item
        Todo(u"t7"_qs, u"Order mulch"_qs, std::nullopt, std::nullopt, u"p1"_qs);
        Complete(u"t7"_qs); // logged: the project's footer offers it
        Todo(u"t8"_qs, u"Pay the bill"_qs, u"2024-05-01"_qs, u"2024-04-30"_qs); // overdue: Today's red count
        InboxTodo(u"i1"_qs, u"Call the plumber"_qs);
    }

    void UseTheme(ElementTheme theme)
    {
        AppSettings::Current().Theme = ThemeService::Name(theme);
        ThemeService::Attach(window);
        Settle();
    }

    void Open(const QString& key)
    {
        page->Select(key);
        Settle();
        List()->ListControl()->LayoutNow();
        QCoreApplication::processEvents();
    }

    Views::RowContainer* Container(const QString& todoId) const
    {
        for (QObject* row : List()->Items().Rows())
            if (auto* todo = qobject_cast<TodoItem*>(row); todo && todo->Id() == todoId)
                return List()->ListControl()->ContainerFor(todo);
        return nullptr;
    }

    // The group header rows shown now, with a link or without.
    QList<Controls::GroupHeaderRow*> Headers(bool withLink) const
    {
        QList<Controls::GroupHeaderRow*> headers;
        for (Views::RowContainer* container : List()->ListControl()->RealisedContainers())
            if (Controls::GroupHeaderRow* header = container->GroupHeaderRowControl();
                header && header->isVisible() && header->CurrentLayout().LinkVisible == withLink)
                headers.append(header);
        return headers;
    }

    // The texts of a to-do row: its title (or the untitled placeholder), its person and its deadline.
    void RowTexts(QList<Painted>& texts, const QString& todoId, const QString& what)
    {
        Views::RowContainer* container = Container(todoId);
        ASSERT_TRUE(container && container->TodoRowControl()) << what.toStdString();
        Controls::TodoRow* row = container->TodoRowControl();
        const Controls::TodoRow::Layout& l = row->CurrentLayout();
        texts.append({what, row, l.TitleRect});
        if (l.Shows(Controls::TodoRow::Part::PersonPrefix))
            texts.append({what + u" person"_qs, row, l.PrefixRect});
        if (!l.DeadlineText.isEmpty())
            texts.append({what + u" deadline"_qs, row, l.BadgeRect});
    }

    void HeaderTexts(QList<Painted>& texts, const QString& list)
    {
        for (Controls::GroupHeaderRow* header : Headers(false)) {
            const Controls::GroupHeaderRow::Layout& l = header->CurrentLayout();
            if (l.TitleVisible)
                texts.append({list + u" group header "_qs + l.Title, header, l.TitleRect});
            if (l.CaptionVisible)
                texts.append({list + u" group caption "_qs + l.Caption, header, l.CaptionRect});
            if (l.CountVisible)
                texts.append({list + u" group count of "_qs + l.Title, header, l.CountRect});
        }
        for (Controls::GroupHeaderRow* header : Headers(true))
            texts.append({list + u" link row "_qs + header->Link()->text(), header->Link(), header->Link()->rect()});
    }

    // Measures every text (or glyph, at the ratio it needs) on the window as painted.
    void ExpectReadable(const QList<Painted>& texts, double needs = TextNeeds)
    {
        QCoreApplication::processEvents();
        const QImage shot = window->grab().toImage();
        for (const Painted& text : texts) {
            ASSERT_TRUE(text.Widget) << text.What.toStdString();
            ASSERT_TRUE(text.Widget->isVisible()) << text.What.toStdString() << " is not shown";
            ASSERT_FALSE(text.Box.isEmpty()) << text.What.toStdString();
            const QRect box = text.Box.translated(text.Widget->mapTo(window, QPoint(0, 0)));
            const QColor ground = CommonestIn(shot, box);
            const double reads = StrongestIn(shot, box, ground);
            EXPECT_GE(reads, needs) << text.What.toStdString() << ": " << reads << ":1 on "
                                    << ground.name().toStdString();
        }
    }

    // Opens the card of the to-do from the keyboard, as the row's Return does; null when it does not open.
    Controls::TodoCard* OpenCard(const QString& todoId)
    {
        TodoItem* item = ShownTodo(todoId);
        if (!item)
            return nullptr;
        List()->SelectOnly(item);
        if (!List()->FocusHome(u"test"_qs))
            return nullptr;
        Press(Qt::Key_Return);
        if (!RunUntil(nullptr, [&] { return List()->CardSession().State().Phase == Views::CardPhase::Open; }))
            return nullptr;
        Views::RowContainer* container = Container(todoId);
        if (!container || !container->TodoRowControl() || !container->TodoRowControl()->Card())
            return nullptr;
        Controls::TodoCard* card = container->TodoRowControl()->Card();
        if (!RunUntil(nullptr, [&] { return card->isVisible() && card->TitleBox()->isVisible(); }))
            return nullptr;
        Settle();
        return card;
    }

    void CloseCard()
    {
        Press(Qt::Key_Escape);
        EXPECT_TRUE(RunUntil(nullptr, [&] { return List()->CardSession().State().Phase == Views::CardPhase::Closed; }));
        Settle();
    }

    // The open card's glyphs stand out at 3:1 from the card's own fill, and its texts read at 4.5:1, as
    // painted: the action buttons shown and the When glyph; the title, the field texts and the tag chips.
    void ExpectCardInItsTheme(Controls::TodoCard* card, const QString& what)
    {
        QCoreApplication::processEvents();
        const QImage shot = window->grab().toImage();
        const QColor fill = card->palette().color(QPalette::Base);
        QList<Painted> glyphs;
        for (QAbstractButton* button : card->ActionButtons())
            if (button->isVisible())
                glyphs.append({what + u" action "_qs + button->objectName(), button, button->rect()});
        if (card->WhenGlyph()->isVisible())
            glyphs.append({what + u" When glyph"_qs, card->WhenGlyph(), card->WhenGlyph()->contentsRect()});
        ASSERT_FALSE(glyphs.isEmpty());
        for (const Painted& glyph : glyphs) {
            const QRect box = glyph.Box.translated(glyph.Widget->mapTo(window, QPoint(0, 0)));
            EXPECT_EQ(CommonestIn(shot, box).rgb(), fill.rgb())
                << glyph.What.toStdString() << " does not stand on the card's fill";
        }
        ExpectReadable(glyphs, GlyphNeeds);

        QList<Painted> texts;
        QWidget* title = card->TitleBox()->viewport();
        texts.append({what + u" title"_qs, title, title->rect()});
        for (QLabel* label : {card->WhenText(), card->DeadlineLabel(), card->DeadlineRelative(), card->PersonText()})
            if (label->isVisible() && !label->text().isEmpty())
                texts.append({what + u" field "_qs + label->text(), label, label->contentsRect()});
        for (QWidget* chip : card->TagChips()->findChildren<QWidget*>(u"TagChip"_qs))
            texts.append({what + u" tag chip"_qs, chip, chip->rect().adjusted(2, 2, -2, -2)});
        ExpectReadable(texts);
    }
};

} // namespace

TEST_F(ShellContrast, EveryTextReadsAsPaintedInTheLightAndTheDarkTheme)
{
    Seed();
    Show();
    window->resize(1000, 700);
    Settle();
    for (const ElementTheme theme : {ElementTheme::Light, ElementTheme::Dark}) {
        SCOPED_TRACE(ThemeService::Name(theme).toStdString());
        UseTheme(theme);

        // The project: its rows, the later items' link, the footer's logged items, the tag filter bar
        // and the notes hint.
        Open(u"project:p1"_qs);
        QList<Painted> texts;
        RowTexts(texts, u"t1"_qs, u"to-do row"_qs);
        RowTexts(texts, u"t3"_qs, u"untitled to-do row"_qs);
        HeaderTexts(texts, u"project"_qs);
        Controls::LinkButton* footer = List()->FooterLinkButton();
        ASSERT_TRUE(footer->isVisible()) << "no logged items offered";
        texts.append({u"footer link "_qs + footer->text(), footer, footer->rect()});
        Controls::TagFilterBar* bar = List()->TagFilter();
        ASSERT_TRUE(bar && bar->isVisible()) << "no tag filter bar";
        ASSERT_GE(bar->Chips().size(), 2);
        for (QToolButton* chip : bar->Chips())
            texts.append({u"filter chip "_qs + chip->text() + (chip->isChecked() ? u" (checked)"_qs : QString()), chip,
                          chip->rect().adjusted(3, 3, -3, -3)});
        QWidget* notes = page->Header()->ProjectNotesBox();
        ASSERT_TRUE(notes->isVisible());
        texts.append({u"project notes hint"_qs, notes, notes->rect()});
        // The sidebar: entries and their counts (Today's red one for the overdue to-do).
        for (const QString& key : {u"list:inbox"_qs, u"list:today"_qs, u"area:a1"_qs, u"project:p1"_qs}) {
            SidebarItem* item = page->SidebarList()->ItemOf(key);
            ASSERT_NE(item, nullptr) << key.toStdString();
            texts.append({u"sidebar "_qs + key, item, item->TitleRect()});
            if (item->IsBadgeVisible() || item->IsSecondBadgeVisible()) {
                // The rightmost count: a badge at least as wide as it is tall, standing against the
                // row's right padding, its text centred.
                const QFont caption = Controls::Theme::Font(u"CaptionTextBlockFontSize"_qs, item->font());
                const int h = QFontMetrics(caption).height() + 2;
                texts.append({u"sidebar count of "_qs + key, item,
                              QRect(item->width() - SidebarItem::RightPadding - h, (item->height() - h) / 2, h, h)});
            }
        }
        ASSERT_TRUE(page->SidebarList()->ItemOf(u"list:inbox"_qs)->IsBadgeVisible());
        ASSERT_TRUE(page->SidebarList()->ItemOf(u"list:today"_qs)->IsSecondBadgeVisible());
        ExpectReadable(texts);

        // The area: its project's header with a count, and the later items' link.
        Open(u"area:a1"_qs);
        texts.clear();
        HeaderTexts(texts, u"area"_qs);
        ASSERT_FALSE(Headers(false).isEmpty());
        ASSERT_FALSE(Headers(true).isEmpty());
        ExpectReadable(texts);

        // Anytime: group headers and "Show N more".
        Open(u"list:anytime"_qs);
        texts.clear();
        HeaderTexts(texts, u"anytime"_qs);
        RowTexts(texts, u"t2"_qs, u"anytime row"_qs);
        ASSERT_FALSE(Headers(true).isEmpty()) << "no group is cut";
        ExpectReadable(texts);

        // The open card: title, When, deadline, person and the tag chip.
        Open(u"project:p1"_qs);
        TodoItem* item = nullptr;
        for (QObject* row : List()->Items().Rows())
            if (auto* todo = qobject_cast<TodoItem*>(row); todo && todo->Id() == u"t1"_qs)
                item = todo;
        ASSERT_NE(item, nullptr);
        List()->SelectOnly(item);
        ASSERT_TRUE(List()->FocusHome(u"test"_qs));
        Press(Qt::Key_Return);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return List()->CardSession().State().Phase == Views::CardPhase::Open; }));
        Views::RowContainer* container = Container(u"t1"_qs);
        ASSERT_TRUE(container && container->TodoRowControl() && container->TodoRowControl()->Card());
        Controls::TodoCard* card = container->TodoRowControl()->Card();
        ASSERT_TRUE(RunUntil(nullptr, [&] { return card->isVisible() && card->TitleBox()->isVisible(); }));
        Settle();
        texts.clear();
        QWidget* title = card->TitleBox()->viewport();
        texts.append({u"card title"_qs, title, title->rect()});
        for (QLabel* label : {card->WhenText(), card->DeadlineLabel(), card->DeadlineRelative(), card->PersonText()})
            if (label && label->isVisible() && !label->text().isEmpty())
                texts.append({u"card field "_qs + label->text(), label, label->contentsRect()});
        ASSERT_GE(texts.size(), 4) << "the card shows fewer fields than seeded";
        const QList<QWidget*> chips = card->TagChips()->findChildren<QWidget*>(u"TagChip"_qs);
        ASSERT_FALSE(chips.isEmpty());
        for (QWidget* chip : chips)
            texts.append({u"card tag chip"_qs, chip, chip->rect().adjusted(2, 2, -2, -2)});
        ExpectReadable(texts);
        Press(Qt::Key_Escape);
        Settle();
    }
}

namespace {

// The pixel of the region that stands out most against the ground: a text's ink as painted.
QColor StrongestPixel(const QImage& image, const QRect& region, const QColor& ground)
{
    QColor strongest = ground;
    const QRect inside = region.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (ContrastRatio(image.pixelColor(x, y), ground) > ContrastRatio(strongest, ground))
                strongest = image.pixelColor(x, y);
    return strongest;
}

} // namespace

// A project's headings, one of them selected, read at 4.5:1 as painted in the theme the program started
// in (dark) and in each theme switched to after (light, then dark again), and keep the accent's hue.
TEST_F(ShellContrast, ProjectHeadingsReadSelectedOrNotInBothThemesStartedDarkOrSwitched)
{
    using Quillmere::Tasks::Sync::Client::FieldJson;
    Project(u"p1"_qs, u"Garden"_qs);
    for (const auto& [id, title, rank] : {std::tuple{u"h1"_qs, u"Before planting"_qs, u"a1"_qs},
                                          std::tuple{u"h2"_qs, u"After the first frost"_qs, u"a2"_qs}}) {
        Write({{u"heading"_qs, id, u"title"_qs, Text(title)},
               {u"heading"_qs, id, u"heading_placement"_qs,
                FieldJson::Of(Quillmere::Tasks::Sync::Client::HeadingPlacement{u"p1"_qs, rank})}});
        const QString todo = u"t-"_qs + id;
        Todo(todo, u"Under "_qs + title);
        Set(u"todo"_qs, todo, u"placement"_qs,
            FieldJson::Of(Quillmere::Tasks::Sync::Client::TodoPlacement{u"p1"_qs, id, std::nullopt, u"M"_qs}));
    }
    Show([](QWidget* shown) {
        AppSettings::Current().Theme = ThemeService::Name(ElementTheme::Dark);
        ThemeService::Attach(shown);
    });
    window->resize(1000, 700);
    Settle();

    const std::pair<const char*, ElementTheme> themes[] = {{"started dark", ElementTheme::Dark},
                                                           {"switched to light", ElementTheme::Light},
                                                           {"switched to dark", ElementTheme::Dark}};
    for (const auto& [name, theme] : themes) {
        SCOPED_TRACE(name);
        if (theme != ThemeService::Current())
            UseTheme(theme);
        Open(u"project:p1"_qs);
        QList<HeadingItem*> headings;
        for (QObject* row : List()->Items().Rows())
            if (auto* heading = qobject_cast<HeadingItem*>(row))
                headings.append(heading);
        ASSERT_EQ(headings.size(), 2);
        List()->SelectOnly(headings.first());
        QCoreApplication::processEvents();

        const QImage shot = window->grab().toImage();
        QList<QColor> grounds;
        for (HeadingItem* heading : headings) {
            SCOPED_TRACE(heading->Title().toStdString());
            Views::RowContainer* container = List()->ListControl()->ContainerFor(heading);
            ASSERT_TRUE(container && container->HeadingRowControl());
            ASSERT_EQ(container->IsSelected(), heading == headings.first());
            Controls::HeadingRow* row = container->HeadingRowControl();
            ASSERT_TRUE(row->isVisible());
            const QRect title = row->TitleRect().translated(row->mapTo(window, QPoint(0, 0)));
            ASSERT_FALSE(title.isEmpty());
            const QColor ground = CommonestIn(shot, title);
            grounds.append(ground);
            const double reads = StrongestIn(shot, title, ground);
            EXPECT_GE(reads, TextNeeds) << (container->IsSelected() ? "selected: " : "") << reads << ":1 on "
                                        << ground.name().toStdString();
            // Still the accent: its hue, a blue, not a grey.
            const QColor ink = StrongestPixel(shot, title, ground);
            const int accentHue = row->palette().color(QPalette::Highlight).hslHue();
            EXPECT_GE(ink.hslSaturation(), 80) << ink.name().toStdString();
            EXPECT_LE(std::abs(ink.hslHue() - accentHue), 20) << ink.name().toStdString();
        }
        EXPECT_GE(ContrastRatio(grounds.at(0), grounds.at(1)), 1.1) << "the selection does not show";
    }
}

// A row keeps its card from one opening to the next. The card of a to-do opened first in one theme
// and again after a switch to the other draws its action glyphs, its When glyph and its texts in the
// theme it opens in. Of each pair, the first to-do carries no field, so every action button shows; the
// second shows its When, deadline, person and a tag chip.
TEST_F(ShellContrast, ACardOpenedAgainAfterAThemeSwitchIsDrawnInTheNewTheme)
{
    Seed();
    Todo(u"t9"_qs, u"Trim roses"_qs, u"2024-05-01"_qs, u"2024-05-12"_qs, u"p1"_qs);
    Set(u"todo"_qs, u"t9"_qs, u"tags"_qs, Quillmere::Tasks::Sync::Client::FieldJson::Of(QStringList{u"g1"_qs}));
    Set(u"todo"_qs, u"t9"_qs, u"contact_id"_qs, Text(u"c1"_qs));
    Show();
    window->resize(1000, 700);
    Settle();
    struct Switch {
        ElementTheme First;
        ElementTheme Then;
        QStringList Todos;
    };
    const Switch switches[] = {{ElementTheme::Dark, ElementTheme::Light, {u"t2"_qs, u"t1"_qs}},
                               {ElementTheme::Light, ElementTheme::Dark, {u"t4"_qs, u"t9"_qs}}};
    for (const Switch& s : switches) {
        const QString order = ThemeService::Name(s.First) + u" then "_qs + ThemeService::Name(s.Then);
        SCOPED_TRACE(order.toStdString());
        UseTheme(s.First);
        Open(u"project:p1"_qs);
        QHash<QString, Controls::TodoCard*> built;
        for (const QString& id : s.Todos) {
            SCOPED_TRACE(id.toStdString());
            Controls::TodoCard* card = OpenCard(id);
            ASSERT_NE(card, nullptr) << "the card did not open";
            ExpectCardInItsTheme(card, ThemeService::Name(s.First) + u" "_qs + id);
            built.insert(id, card);
            CloseCard();
        }

        ThemeService::Set(s.Then);
        Settle();
        for (const QString& id : s.Todos) {
            SCOPED_TRACE(id.toStdString());
            Controls::TodoCard* card = OpenCard(id);
            ASSERT_NE(card, nullptr) << "the card did not open";
            ASSERT_EQ(card, built.value(id)) << "the row built a new card: the card drawn first is not opened again";
            ExpectCardInItsTheme(card, ThemeService::Name(s.Then) + u" "_qs + id);
            CloseCard();
        }
    }
}
