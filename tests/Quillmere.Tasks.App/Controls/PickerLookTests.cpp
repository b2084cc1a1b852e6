// What the pickers show at a glance: today marked in the When and deadline calendars, the repeat
// editor's interval box wide enough for its number, and a popup that goes away with its anchor.
#include "tests/Quillmere.Tasks.App/Contrast.h"
#include "tests/Quillmere.Tasks.App/Controls/PickerTestSupport.h"
#include "tests/Quillmere.Tasks.App/EventLoopWait.h"

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Tasks.App/Controls/DeadlinePicker.h"
#include "Quillmere.Tasks.App/Controls/NumberBox.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/RepeatEditor.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.App/Controls/WhenPicker.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace Quillmere::Tasks::App;
using PickerTestSupport::CultureOf;
using PickerTestSupport::UiLanguage;
using Quillmere::Foundation::Date;
using Quillmere::Testing::WaitUntil;

namespace {

bool MarkedAsToday(const QCalendarWidget* calendar, const QDate& day)
{
    const QTextCharFormat format = calendar->dateTextFormat(day);
    return format.fontWeight() == QFont::Bold && format.fontUnderline();
}

} // namespace

TEST(PickerLook, TheWhenAndDeadlineCalendarsMarkTodayAndOnlyToday)
{
    UiLanguage language(QStringLiteral("en-US"));
    const Date today = Date::FromYmd(2024, 5, 15);
    const Date nextDay = Date::FromYmd(2024, 5, 16);

    // With a date, without one, and after midnight (the next binding moves the mark).
    Controls::WhenPicker when;
    when.Bind(today, QStringLiteral("2024-05-20"), false, std::nullopt, CultureOf(u"en-US"));
    EXPECT_TRUE(MarkedAsToday(when.Calendar(), today.ToQDate()));
    EXPECT_FALSE(MarkedAsToday(when.Calendar(), QDate(2024, 5, 20)));
    when.Bind(nextDay, std::nullopt, false, std::nullopt, CultureOf(u"en-US"));
    EXPECT_TRUE(MarkedAsToday(when.Calendar(), nextDay.ToQDate()));
    EXPECT_FALSE(MarkedAsToday(when.Calendar(), today.ToQDate()));

    Controls::DeadlinePicker deadline;
    deadline.Bind(today, std::nullopt, CultureOf(u"en-US"));
    EXPECT_TRUE(MarkedAsToday(deadline.Calendar(), today.ToQDate()));
    deadline.Bind(today, QStringLiteral("2024-06-02"), CultureOf(u"en-US"));
    EXPECT_TRUE(MarkedAsToday(deadline.Calendar(), today.ToQDate()));
    EXPECT_FALSE(MarkedAsToday(deadline.Calendar(), QDate(2024, 6, 2)));
}

// Every number and head the When and deadline calendars show reads at 4.5:1 on its cell, in both
// themes: the weekend's (painted pure red by the calendar itself), today's mark and the days of the
// months around the shown one included. The colours are those the calendar's cells are painted with.
TEST(PickerLook, EveryCalendarTextReadsInBothThemes)
{
    UiLanguage language(QStringLiteral("de-DE"));
    const Date today = Date::FromYmd(2024, 5, 15); // a Wednesday; May 2024 shows April's and June's ends
    const auto colourOf = [](const QVariant& value) {
        return value.metaType() == QMetaType::fromType<QBrush>() ? value.value<QBrush>().color()
                                                                 : value.value<QColor>();
    };
    for (const ElementTheme theme : {ElementTheme::Light, ElementTheme::Dark}) {
        SCOPED_TRACE(ThemeService::Name(theme).toStdString());
        Controls::WhenPicker when;
        ThemeService::Apply(&when, theme);
        when.Bind(today, std::nullopt, false, std::nullopt, CultureOf(u"de-DE"));
        Controls::DeadlinePicker deadline;
        ThemeService::Apply(&deadline, theme);
        deadline.Bind(today, std::nullopt, CultureOf(u"de-DE"));
        for (const QCalendarWidget* calendar : {when.Calendar(), deadline.Calendar()}) {
            const auto* view = calendar->findChild<QTableView*>();
            ASSERT_NE(view, nullptr);
            const QAbstractItemModel* model = view->model();
            int heads = 0;
            for (int row = 0; row < model->rowCount(); ++row) {
                for (int column = 0; column < model->columnCount(); ++column) {
                    const QModelIndex cell = model->index(row, column);
                    const QString text = model->data(cell, Qt::DisplayRole).toString();
                    if (text.isEmpty())
                        continue;
                    const QColor ink = colourOf(model->data(cell, Qt::ForegroundRole));
                    const QColor ground = colourOf(model->data(cell, Qt::BackgroundRole));
                    ASSERT_TRUE(ink.isValid() && ground.isValid()) << text.toStdString();
                    if (row == 0)
                        ++heads;
                    EXPECT_GE(Quillmere::Testing::ContrastRatio(ink, ground), 4.5)
                        << "row " << row << " \"" << text.toStdString() << "\": " << ink.name().toStdString() << " on "
                        << ground.name().toStdString();
                }
            }
            EXPECT_EQ(heads, 7); // the first row holds the day names, the weekend's among them
        }
    }
}

TEST(PickerLook, TheRepeatIntervalBoxShowsItsWholeNumber)
{
    UiLanguage language(QStringLiteral("de-DE"));
    for (const double interval : {7.0, 12.0, 365.0, 1000.0, 123456.0}) {
        SCOPED_TRACE(interval);
        Controls::RepeatEditor editor;
        editor.Bind(std::nullopt, Date::FromYmd(2024, 5, 29), Date::FromYmd(2024, 5, 29), CultureOf(u"de-DE"));
        editor.IntervalBox()->SetValue(interval);
        editor.resize(editor.sizeHint());
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        QCoreApplication::processEvents();
        const QLineEdit* edit = editor.IntervalBox()->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        const QString text = edit->text();
        ASSERT_FALSE(text.isEmpty());
        // The edit keeps a small margin on either side of its text.
        const int room = edit->contentsRect().width() - edit->textMargins().left() - edit->textMargins().right() - 4;
        EXPECT_GE(room, edit->fontMetrics().horizontalAdvance(text)) << text.toStdString();
    }
}

// The repeat editor's chosen weekdays stand apart from the others at 3:1, and every weekday's name
// reads at 4.5:1 on its button, chosen or not, in both themes.
TEST(PickerLook, ChosenWeekdaysStandOutAndEveryDayNameReads)
{
    UiLanguage language(QStringLiteral("en-US"));
    for (const ElementTheme theme : {ElementTheme::Light, ElementTheme::Dark}) {
        SCOPED_TRACE(ThemeService::Name(theme).toStdString());
        Controls::RepeatEditor editor;
        ThemeService::Apply(&editor, theme);
        Quillmere::Tasks::Core::RepeatRule rule =
            Quillmere::Tasks::Core::RepeatRule::Weekly(Date::FromYmd(2024, 5, 29), {1, 3});
        editor.Bind(rule, Date::FromYmd(2024, 5, 29), Date::FromYmd(2024, 5, 29), CultureOf(u"en-US"));
        editor.resize(editor.sizeHint());
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        QCoreApplication::processEvents();
        const QImage shot = editor.grab().toImage();

        const auto where = [&editor](const QWidget* button) {
            return QRect(button->mapTo(&editor, QPoint(0, 0)), button->size());
        };
        // A button's ground: its face just inside its left edge, beside the name.
        const auto ground = [&](const QWidget* button) {
            const QRect box = where(button);
            return Quillmere::Testing::CommonestIn(shot, QRect(box.left() + 4, box.top() + 5, 4, box.height() - 10));
        };
        QList<QColor> chosen;
        QList<QColor> others;
        for (const QToolButton* button : editor.WeekdayButtons()) {
            SCOPED_TRACE(button->text().toStdString());
            const QColor face = ground(button);
            (button->isChecked() ? chosen : others).append(face);
            const QRect box = where(button);
            const QRect name(box.center().x() - button->fontMetrics().horizontalAdvance(button->text()) / 2,
                             box.center().y() - button->fontMetrics().height() / 2,
                             button->fontMetrics().horizontalAdvance(button->text()), button->fontMetrics().height());
            EXPECT_GE(Quillmere::Testing::StrongestIn(shot, name, face), 4.5);
        }
        ASSERT_EQ(chosen.size(), 2);
        ASSERT_EQ(others.size(), 5);
        for (const QColor& on : chosen)
            for (const QColor& off : others)
                EXPECT_GE(Quillmere::Testing::ContrastRatio(on, off), 3.0)
                    << on.name().toStdString() << " against " << off.name().toStdString();
    }
}

TEST(PopupHost, ClosesWithItsAnchor)
{
    // The ways an anchor leaves the screen: it hides, its parent hides (a card closing), it is deleted.
    const std::function<void(QWidget & window, QPointer<QLabel> & anchor)> departures[] = {
        [](QWidget&, QPointer<QLabel>& anchor) { anchor->hide(); },
        [](QWidget& window, QPointer<QLabel>&) { window.findChild<QWidget*>(QStringLiteral("Card"))->hide(); },
        [](QWidget&, QPointer<QLabel>& anchor) { delete anchor.data(); },
    };
    int index = 0;
    for (const auto& depart : departures) {
        SCOPED_TRACE(index++);
        QWidget window;
        auto* card = new QWidget(&window);
        card->setObjectName(QStringLiteral("Card"));
        QPointer<QLabel> anchor = new QLabel(QStringLiteral("Add tag"), card);
        new QVBoxLayout(card);
        card->layout()->addWidget(anchor);
        window.resize(300, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        Controls::PopupHost popup;
        int closed = 0;
        QObject::connect(&popup, &Controls::PopupHost::closed, [&closed] { ++closed; });
        popup.SetContent(new QLabel(QStringLiteral("tags")));
        popup.ShowAt(anchor);
        ASSERT_TRUE(popup.IsOpen());

        depart(window, anchor);
        EXPECT_TRUE(WaitUntil([&] { return !popup.isVisible(); }));
        EXPECT_FALSE(popup.IsOpen());
        EXPECT_EQ(closed, 1);
    }
}

// A popup is a window of its own: it takes the theme of the window it opens from, and follows it.
TEST(PopupHost, WearsTheThemeOfTheWindowItOpensFrom)
{
    QWidget window;
    auto* anchor = new QLabel(QStringLiteral("Add tag"), &window);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    for (const ElementTheme theme : {ElementTheme::Dark, ElementTheme::Light}) {
        SCOPED_TRACE(ThemeService::Name(theme).toStdString());
        ThemeService::Apply(&window, theme);
        const QPalette wanted = ThemeService::PaletteOf(theme);
        Controls::PopupHost popup(QString(), &window);
        auto* box = new QLineEdit();
        popup.SetContent(box);
        popup.ShowAt(anchor);
        ASSERT_TRUE(popup.IsOpen());
        EXPECT_EQ(popup.palette().color(QPalette::Window), wanted.color(QPalette::Window));
        EXPECT_EQ(box->palette().color(QPalette::Base), wanted.color(QPalette::Base));
        EXPECT_EQ(box->palette().color(QPalette::Text), wanted.color(QPalette::Text));
        popup.close();
    }
}

TEST(PopupHost, StaysWhileItsAnchorStaysAndFollowsOnlyTheNewestAnchor)
{
    QWidget window;
    auto* first = new QLabel(QStringLiteral("first"), &window);
    auto* second = new QLabel(QStringLiteral("second"), &window);
    second->move(0, 40);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    Controls::PopupHost popup;
    popup.SetContent(new QLabel(QStringLiteral("content")));
    popup.ShowAt(first);
    popup.close();
    popup.ShowAt(second);
    // The anchor of an earlier showing hides: the popup, shown at another anchor now, stays.
    first->hide();
    QTest::qWait(20);
    EXPECT_TRUE(popup.isVisible());
    second->hide();
    EXPECT_TRUE(WaitUntil([&] { return !popup.isVisible(); }));
}

// A popup stays at its anchor while open: below it as it grows, moves, or the widget it sits in moves;
// one shown under a point of its anchor stays under that point; one shown above stays above as its own
// content grows.
TEST(PopupHost, StaysAtItsAnchorAsTheAnchorGrowsAndMoves)
{
    QWidget window;
    window.resize(500, 400);
    auto* list = new QWidget(&window);
    list->setGeometry(20, 10, 300, 380);
    auto* card = new QLabel(QStringLiteral("card"), list);
    card->setGeometry(10, 20, 200, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto cardRect = [card] { return QRect(card->mapToGlobal(QPoint(0, 0)), card->size()); };

    Controls::PopupHost popup;
    popup.SetContent(new QLabel(QStringLiteral("tags")));
    popup.ShowAt(card);
    ASSERT_TRUE(popup.IsOpen());
    // The popup's corner where it should be. The offscreen platform frames a popup once it shows, which
    // shifts its client area by up to the frame's width; on the desktop a popup has no frame.
    const auto near = [&popup](const QPoint& got, const QPoint& wanted) {
        const int slack = popup.windowHandle() ? popup.windowHandle()->frameMargins().top() : 0;
        return std::abs(got.x() - wanted.x()) <= slack && std::abs(got.y() - wanted.y()) <= slack;
    };
    const auto below = [&] { return near(popup.geometry().topLeft(), cardRect().bottomLeft() + QPoint(0, 1)); };
    EXPECT_TRUE(below());

    const std::function<void()> changes[] = {
        [card] { card->resize(200, 110); }, // grows
        [card] { card->move(40, 30); },     // moves in its parent
        [list] { list->move(60, 0); },      // its parent moves (a list scrolling)
        [card] { card->resize(160, 40); },  // shrinks
    };
    int index = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE(index++);
        change();
        EXPECT_TRUE(WaitUntil(below)) << popup.geometry().top() << " under " << cardRect().bottom();
        EXPECT_FALSE(popup.geometry().intersects(cardRect()));
    }
    popup.close();

    // Under a point of the anchor, centred.
    popup.ShowUnder(list, QPoint(150, 8));
    const auto underPoint = [&] {
        const QPoint point = list->mapToGlobal(QPoint(150, 8));
        return near(popup.geometry().topLeft() + QPoint(popup.width() / 2, 0), point);
    };
    EXPECT_TRUE(underPoint());
    list->move(80, 20);
    EXPECT_TRUE(WaitUntil(underPoint));
    popup.close();

    // Above: content that grows keeps the popup's bottom on the anchor's top.
    card->move(40, 300);
    popup.ShowAt(card, Controls::PopupHost::Placement::Above);
    const auto above = [&] { return near(popup.geometry().bottomLeft() + QPoint(0, 1), cardRect().topLeft()); };
    EXPECT_TRUE(above());
    popup.Content()->setMinimumHeight(popup.Content()->height() + 60);
    popup.adjustSize();
    EXPECT_TRUE(WaitUntil(above)) << popup.geometry().bottom() << " over " << cardRect().top();
    EXPECT_FALSE(popup.geometry().intersects(cardRect()));
    popup.close();
}

// A popup asked for below its anchor opens above it when only that fits inside the anchor's window (a
// picker for the window's last row); when neither side fits in the window it stays inside it, over its anchor.
TEST(PopupHost, OpensOnTheSideThatFitsInsideItsWindow)
{
    QWidget window;
    window.resize(400, 300);
    auto* row = new QLabel(QStringLiteral("row"), &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto rowRect = [row] { return QRect(row->mapToGlobal(QPoint(0, 0)), row->size()); };

    struct Case {
        const char* name;
        QRect rowGeometry;
        int contentHeight;
        bool above;
        bool over = false; // fits on neither side: inside the window, over its anchor
    };
    const Case cases[] = {
        {"room below", {10, 20, 200, 30}, 100, false},
        {"the window's last row", {10, 260, 200, 30}, 100, true},
        {"fits on neither side of the window", {10, 140, 200, 30}, 200, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row->setGeometry(c.rowGeometry);
        Controls::PopupHost popup;
        auto* content = new QLabel(QStringLiteral("tags"));
        content->setFixedHeight(c.contentHeight);
        popup.SetContent(content);
        popup.ShowAt(row);
        ASSERT_TRUE(popup.IsOpen());
        const int slack = popup.windowHandle() ? popup.windowHandle()->frameMargins().top() : 0;
        const QRect got = popup.geometry();
        if (c.over) {
            const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
            EXPECT_TRUE(inside.adjusted(-slack, -slack, slack, slack).contains(got)) << "outside the window";
            popup.close();
            continue;
        }
        EXPECT_FALSE(got.adjusted(slack, slack, -slack, -slack).intersects(rowRect()));
        if (c.above)
            EXPECT_LE(got.bottom(), rowRect().top() + slack) << got.bottom() << " over " << rowRect().top();
        else
            EXPECT_GE(got.top(), rowRect().bottom() - slack) << got.top() << " under " << rowRect().bottom();
        popup.close();
    }
}

// The widgets an anchor sits in are those of the showing: an anchor that moved into another container
// since the popup last showed at it is followed as that container moves.
TEST(PopupHost, FollowsTheContainersItsAnchorSitsInAtEachShowing)
{
    QWidget window;
    window.resize(500, 400);
    auto* before = new QWidget(&window);
    before->setGeometry(10, 10, 200, 100);
    auto* after = new QWidget(&window);
    after->setGeometry(10, 150, 200, 100);
    auto* anchor = new QLabel(QStringLiteral("anchor"), before);
    anchor->setGeometry(10, 10, 100, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    Controls::PopupHost popup;
    popup.SetContent(new QLabel(QStringLiteral("content")));
    popup.ShowAt(anchor);
    popup.close();
    anchor->setParent(after);
    anchor->setGeometry(10, 10, 100, 20);
    anchor->show();
    popup.ShowAt(anchor);
    ASSERT_TRUE(popup.IsOpen());
    const auto below = [&] {
        const QPoint wanted = anchor->mapToGlobal(QPoint(0, anchor->height()));
        const int slack = popup.windowHandle() ? popup.windowHandle()->frameMargins().top() : 0;
        return std::abs(popup.geometry().left() - wanted.x()) <= slack &&
               std::abs(popup.geometry().top() - wanted.y()) <= slack;
    };
    EXPECT_TRUE(below());
    after->move(120, 200);
    EXPECT_TRUE(WaitUntil(below)) << popup.geometry().top() << " under " << anchor->mapToGlobal(QPoint(0, 0)).y();
    popup.close();
}

// The drop-down list of a choice box is a window of its own, which takes no palette from the box
// unless the box hands it one: its rows must wear the theme the program runs in, also when the
// theme was switched after the list was first opened.
TEST(PickerLook, ChoiceBoxListsWearTheThemeAlsoAfterASwitch)
{
    UiLanguage language(QStringLiteral("en-US"));
    const QList<QList<ElementTheme>> orders = {{ElementTheme::Dark},
                                               {ElementTheme::Light, ElementTheme::Dark},
                                               {ElementTheme::Dark, ElementTheme::Light}};
    for (const QList<ElementTheme>& order : orders) {
        QWidget window;
        auto* editor = new Controls::RepeatEditor(&window);
        editor->Bind(Quillmere::Tasks::Core::RepeatRule::Weekly(Date::FromYmd(2024, 5, 29), {1, 3}),
                     Date::FromYmd(2024, 5, 29), Date::FromYmd(2024, 5, 29), CultureOf(u"en-US"));
        window.resize(editor->sizeHint());
        for (const ElementTheme theme : order) {
            SCOPED_TRACE(ThemeService::Name(theme).toStdString());
            // As the settings page switches it: the application's palette, then the main window's.
            ThemeService::Set(theme);
            ThemeService::Apply(&window, theme);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            for (QComboBox* box : {editor->KindBox(), editor->EndBox()}) {
                SCOPED_TRACE(box->objectName().toStdString());
                box->showPopup();
                QAbstractItemView* list = box->view();
                ASSERT_TRUE(WaitUntil([list] { return list->isVisible() && list->window()->isVisible(); }));
                QCoreApplication::processEvents();
                const QImage shot = list->viewport()->grab().toImage();
                // The commonest colour of the list is the ground of its unchosen rows.
                const QColor ground = Quillmere::Testing::CommonestIn(shot, shot.rect());
                const double luminance = Quillmere::Testing::Luminance(ground);
                if (theme == ElementTheme::Dark)
                    EXPECT_LT(luminance, 0.1) << ground.name().toStdString();
                else
                    EXPECT_GT(luminance, 0.6) << ground.name().toStdString();
                // The rows' text reads on that ground.
                EXPECT_GE(Quillmere::Testing::StrongestIn(shot, shot.rect(), ground), 4.5);
                box->hidePopup();
                QCoreApplication::processEvents();
            }
        }
    }
    ThemeService::Set(ElementTheme::Default);
}
