// What quick find shows reads in the light and the dark theme, measured on the rows as they are
// painted: a to-do's project on the selected row and off it, the no-match line, the "Recent" caption,
// the hint, the Today row's counts; and a to-do row is as high as its two lines.
#include "tests/Quillmere.Tasks.App/Contrast.h"
#include "tests/Quillmere.Tasks.App/EventLoopWait.h"
#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"
#include "tests/Quillmere.Tasks.Sync.Client/WorkingListTestSupport.h"

#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/Theme.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.App/Lists/TodoRow.h"
#include "Quillmere.Tasks.App/Shell/QuickFind.h"
#include "Quillmere.Tasks.App/Shell/QuickFindHost.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::CommonestIn;
using Quillmere::Testing::ContrastRatio;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::QueryStore;
using Quillmere::Testing::StrongestIn;
using Quillmere::Testing::WaitUntil;
using Part = Controls::TodoRow::Part;

namespace {

constexpr double TextNeeds = 4.5;
constexpr double MarkNeeds = 3.0;

struct ThemeCase {
    const char* Name;
    ElementTheme Theme;
};
constexpr ThemeCase Themes[] = {{"light", ElementTheme::Light}, {"dark", ElementTheme::Dark}};

class QuickFindLookTest : public ::testing::Test {
protected:
    QuickFindLookTest()
    {
        db.Project(u"p-garden"_qs, u"Garden"_qs);
        db.Todo(u"t-seeds"_qs, u"Buy seeds"_qs);
        db.Place(u"t-seeds"_qs, u"p-garden"_qs, std::nullopt, std::nullopt, u"a1"_qs);
        // Today (the store's clock says 2024-05-01): one due, one not.
        db.Todo(u"t-due"_qs, u"Pay rent"_qs, u"a2"_qs);
        db.Field(u"t-due"_qs, u"when_date"_qs, QueryStore::Text(u"2024-05-01"_qs));
        db.Field(u"t-due"_qs, u"deadline"_qs, QueryStore::Text(u"2024-05-01"_qs));
        db.Todo(u"t-call"_qs, u"Call Mum"_qs, u"a3"_qs);
        db.Field(u"t-call"_qs, u"when_date"_qs, QueryStore::Text(u"2024-05-01"_qs));
        anchor.resize(700, 500);
        anchor.show();
    }
    ~QuickFindLookTest() override { ThemeService::Set(ElementTheme::Default); }

    // Opens quick find on the text in the theme and waits until its rows stand where they are painted.
    Controls::QuickFind* Open(QuickFindHost& host, ElementTheme theme, const QString& text, const QString& current)
    {
        ThemeService::Set(theme);
        host.Open(&anchor, text, {}, current);
        Controls::QuickFind* find = host.Content();
        QListWidget* list = find->ResultList();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.Popup()));
        EXPECT_TRUE(WaitUntil([list] {
            for (int i = 0; i < list->count(); ++i)
                if (!list->visualItemRect(list->item(i)).contains(list->itemWidget(list->item(i))->geometry()))
                    return false;
            return true;
        }));
        return find;
    }
    static QWidget* RowWidget(const Controls::QuickFind* find, int index)
    {
        return find->ResultList()->itemWidget(find->ResultList()->item(index));
    }
    static QImage Shot(const Controls::QuickFind* find) { return find->ResultList()->viewport()->grab().toImage(); }
    // A label of a row, where it stands in the list's viewport.
    static QRect InViewport(const Controls::QuickFind* find, const QWidget* widget)
    {
        return QRect(widget->mapTo(find->ResultList()->viewport(), QPoint(0, 0)), widget->size());
    }

    LanguageScope language;
    QueryStore db;
    QWidget anchor;
};

} // namespace

// The to-do row of a query shows its project whole (the row is as high as its two lines) and both
// lines read at 4.5:1 on the selection and off it; the selected row stands out at 3:1 by its outline.
TEST_F(QuickFindLookTest, AToDoRowShowsItsProjectWholeAndReadableSelectedOrNot)
{
    for (const ThemeCase& t : Themes) {
        SCOPED_TRACE(t.Name);
        QuickFindHost host(db.store, db.time);
        Controls::QuickFind* find = Open(host, t.Theme, u"seeds"_qs, u"list:inbox"_qs);
        ASSERT_FALSE(find->Shown().isEmpty());
        ASSERT_EQ(find->Shown().at(0).Kind, QuickFindKind::Todo);
        ASSERT_EQ(find->SelectedIndex(), 0);
        auto* row = qobject_cast<Controls::TodoRow*>(RowWidget(find, 0));
        ASSERT_NE(row, nullptr);
        const Controls::TodoRow::Layout& layout = row->CurrentLayout();
        ASSERT_TRUE(layout.Shows(Part::Subtitle));
        EXPECT_EQ(layout.Subtitle, u"Garden"_qs);

        // Whole: the subtitle's line of text lies inside the row, and the row inside the list.
        const QRect item = find->ResultList()->visualItemRect(find->ResultList()->item(0));
        EXPECT_TRUE(find->ResultList()->viewport()->rect().contains(item));
        const int textHeight =
            QFontMetrics(Controls::Theme::Font(u"CaptionTextBlockFontSize"_qs, row->font())).height();
        const QRect subtitleText(layout.SubtitleRect.left(),
                                 layout.SubtitleRect.top() + (layout.SubtitleRect.height() - textHeight) / 2,
                                 layout.SubtitleRect.width(), textHeight);
        EXPECT_TRUE(row->rect().contains(subtitleText))
            << "row " << row->height() << " high, subtitle text to " << subtitleText.bottom();
        EXPECT_TRUE(item.contains(subtitleText.translated(row->pos())));

        const QRect title = layout.TitleRect.translated(row->pos());
        const QRect subtitle = layout.SubtitleRect.translated(row->pos());
        const QImage selected = Shot(find);
        const QColor selectedGround = CommonestIn(selected, row->geometry());
        EXPECT_GE(StrongestIn(selected, title, selectedGround), TextNeeds) << "title, selected";
        EXPECT_GE(StrongestIn(selected, subtitle, selectedGround), TextNeeds) << "subtitle, selected";

        find->Step(1); // on to "Continue Search"
        ASSERT_NE(find->SelectedIndex(), 0);
        const QImage plain = Shot(find);
        const QColor plainGround = CommonestIn(plain, row->geometry());
        EXPECT_GE(StrongestIn(plain, title, plainGround), TextNeeds) << "title";
        EXPECT_GE(StrongestIn(plain, subtitle, plainGround), TextNeeds) << "subtitle";
        // The selected row's edge against the same place unselected.
        const QRect edge(item.left(), item.center().y() - 1, 2, 3);
        EXPECT_GE(StrongestIn(selected, edge, plainGround), MarkNeeds) << "selection";
        host.Popup()->hide();
    }
}

// The quieter lines (the no-match line in both languages, the "Recent" caption, the hint) and the Today
// row's counts read at 4.5:1 on what they stand on; the due count on its red badge.
TEST_F(QuickFindLookTest, QuietLinesAndCountsReadInBothThemes)
{
    for (const QString& uiLanguage : {u"en-US"_qs, u"de-DE"_qs}) {
        const LanguageScope scope(uiLanguage);
        for (const ThemeCase& t : Themes) {
            SCOPED_TRACE(uiLanguage.toStdString() + " " + t.Name);
            QuickFindHost host(db.store, db.time);

            Controls::QuickFind* find = Open(host, t.Theme, u"qqxz"_qs, u"list:inbox"_qs);
            ASSERT_EQ(find->Shown().at(0).Kind, QuickFindKind::Hint);
            EXPECT_EQ(find->Shown().at(0).Title, uiLanguage == u"de-DE"_qs ? u"Keine Treffer"_qs : u"No matches"_qs);
            QImage shot = Shot(find);
            const QRect noMatch = RowWidget(find, 0)->geometry();
            EXPECT_GE(StrongestIn(shot, noMatch, CommonestIn(shot, noMatch)), TextNeeds) << "no-match line";

            host.Popup()->hide();
            find = Open(host, t.Theme, QString(), u"list:today"_qs);
            const QList<QuickFindEntry>& rows = find->Shown();
            ASSERT_EQ(rows.size(), 3);
            ASSERT_EQ(rows.at(1).Key, u"list:today"_qs);
            ASSERT_EQ(find->SelectedIndex(), 1);
            ASSERT_EQ(rows.at(1).Due, 1);
            ASSERT_EQ(rows.at(1).Count, 1);
            shot = Shot(find);
            const QRect caption = RowWidget(find, 0)->geometry();
            const QRect hint = RowWidget(find, 2)->geometry();
            EXPECT_GE(StrongestIn(shot, caption, CommonestIn(shot, caption)), TextNeeds) << "Recent";
            EXPECT_GE(StrongestIn(shot, hint, CommonestIn(shot, hint)), TextNeeds) << "hint";

            const QWidget* today = RowWidget(find, 1);
            const QColor selection = CommonestIn(shot, today->geometry());
            for (const char* name : {"QuickFindTitle", "QuickFindCount"}) {
                const auto* label = today->findChild<QLabel*>(QString::fromLatin1(name));
                ASSERT_NE(label, nullptr) << name;
                EXPECT_GE(StrongestIn(shot, InViewport(find, label), selection), TextNeeds) << name;
            }
            // The due count: the text's box inside the round badge, against the badge's own fill.
            const auto* due = today->findChild<QLabel*>(u"QuickFindDue"_qs);
            ASSERT_NE(due, nullptr);
            const QRect badge = InViewport(find, due);
            const int pill = due->sizeHint().height();
            const QRect fill(badge.left(), badge.top() + (badge.height() - pill) / 2, badge.width(), pill);
            const QColor red = CommonestIn(shot, fill);
            EXPECT_GE(ContrastRatio(red, selection), MarkNeeds) << "badge";
            EXPECT_GE(StrongestIn(shot, fill.adjusted(pill / 2, 2, -pill / 2, -2), red), TextNeeds) << "due count";
            host.Popup()->hide();
        }
    }
}
