// Quick Entry keeps its width whatever the language, so its controls must fit it in each of the five:
// none overlaps another or passes the window's edge, and each button's text shows whole or, where it
// cannot, cut at its end with "…", the whole text then its tooltip and told by its accessible name.
// (The theme sets colours only: the geometry is the same in both.)
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Controls/AppLanguage.h"
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/Controls/TagChip.h"
#include "Quillmere.Tasks.App/Controls/TagsPaneStore.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryChoices.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryWindow.h"
#include "Quillmere.Tasks.Sync.Client/DeviceClock.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/StoreWriter.h"

#include "tests/Quillmere.Tasks.App/Host/HostTestSupport.h"
#include "tests/Quillmere.Tasks.App/Lists/ListTestSupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Sync::Client::Commands::QuickEntryPlace;
using namespace Quillmere::Testing;

namespace {

// The width a push button of the bar asks for to show the text whole: that of a button like it (its
// parent's style sheet, its name, font and icon) with that text.
int WidthFor(const QPushButton* button, const QString& text)
{
    QPushButton twin(button->parentWidget());
    twin.setObjectName(button->objectName());
    twin.setFont(button->font());
    twin.setIcon(button->icon());
    twin.setIconSize(button->iconSize());
    twin.setText(text);
    twin.ensurePolished();
    return twin.sizeHint().width();
}

// The text a button paints: its shown text where it cuts its text, else its text.
QString ShownText(const QPushButton* button)
{
    const QVariant shown = button->property("shownText");
    return shown.isValid() ? shown.toString() : button->text();
}

bool IsControl(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const Controls::TagChip*>(widget);
}

class QuickEntryFit : public OpenStoreFixture {
protected:
    void SetUp() override
    {
        OpenStoreFixture::SetUp();
        for (const auto& [id, title] : {std::pair{u"tag-home"_qs, u"home"_qs}, {u"tag-errands"_qs, u"errands"_qs}})
            Pumped(nullptr, AppData::Writer()->Run<void>(
                                [clock = AppData::Clock(), id, title](Quillmere::Tasks::Sync::Client::LocalStore& store) {
                                    Controls::TagsPaneStore::Create(store, *clock, id, title);
                                }));
    }

    // Every control the window shows, measured; at least the number of buttons given cut their text.
    void ExpectFits(const QString& what, QuickEntryWindow* window, int cutAtLeast)
    {
        SCOPED_TRACE(what.toStdString());
        ASSERT_EQ(window->width(), QuickEntryWindow::Width);
        QList<QWidget*> controls;
        for (QWidget* widget : window->findChildren<QWidget*>())
            if (widget->isVisible() && !widget->isWindow() && IsControl(widget))
                controls.append(widget);
        ASSERT_GE(controls.size(), 5);
        const auto at = [window](const QWidget* widget) {
            return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
        };
        int cut = 0;
        for (QWidget* control : controls) {
            const QString name = control->objectName() + u" \""_qs + control->accessibleName() + u'"';
            SCOPED_TRACE(name.toStdString());
            const QRect rect = at(control);
            EXPECT_TRUE(window->rect().contains(rect))
                << rect.left() << ".." << rect.right() << " x " << rect.top() << ".." << rect.bottom()
                << " in a window of " << window->width() << " x " << window->height();
            EXPECT_GE(control->height(), control->minimumSizeHint().height()) << "squeezed in height";
            for (QWidget* other : controls) {
                if (other == control || other->isAncestorOf(control) || control->isAncestorOf(other))
                    continue;
                EXPECT_FALSE(rect.intersects(at(other)))
                    << "overlaps " << other->objectName().toStdString() << " \""
                    << other->accessibleName().toStdString() << '"';
            }
            auto* button = qobject_cast<QPushButton*>(control);
            if (!button || button->text().isEmpty())
                continue;
            const QString text = button->text();
            const QString shown = ShownText(button);
            if (shown == text) {
                EXPECT_GE(button->width(), WidthFor(button, text))
                    << "\"" << text.toStdString() << "\" is cut without an ellipsis";
                continue;
            }
            ++cut;
            EXPECT_TRUE(shown.endsWith(u"…"_qs)) << shown.toStdString();
            EXPECT_TRUE(text.startsWith(shown.chopped(1).trimmed())) << shown.toStdString() << " of " << text.toStdString();
            EXPECT_GT(shown.chopped(1).trimmed().size(), 0) << "nothing of \"" << text.toStdString() << "\" shows";
            EXPECT_GE(button->width(), WidthFor(button, shown)) << "\"" << shown.toStdString() << "\" is cut again";
            EXPECT_EQ(button->toolTip(), text);
            for (const QString& word : text.split(QRegularExpression(u"\\s+"_qs), Qt::SkipEmptyParts))
                EXPECT_TRUE(button->accessibleName().contains(word))
                    << "\"" << button->accessibleName().toStdString() << "\" misses " << word.toStdString();
        }
        EXPECT_GE(cut, cutAtLeast);
    }

    std::shared_ptr<Quillmere::Foundation::FakeTimeProvider> time = std::make_shared<Quillmere::Foundation::FakeTimeProvider>(
        Quillmere::Foundation::Instant::FromDateAndTime(Date::FromYmd(2024, 5, 1), 12, 0, 0), QTimeZone("UTC"));
};

// In each language, Quick Entry as it opens (the Inbox, every button) and with everything chosen: a
// project whose title is wider than the window as its destination, this evening with a reminder, a
// deadline, two tags and a checklist item.
TEST_F(QuickEntryFit, EveryControlFitsTheWindowInEveryLanguage)
{
    for (const QString& language : AppLanguage::Supported()) {
        const LanguageScope scope(language);
        struct State {
            const char* What;
            bool Chosen;
        };
        for (const State state : {State{"as it opens", false}, State{"with everything chosen", true}}) {
            QuickEntryWindow window([](const QuickEntryWindow::Saved&) {}, time);
            window.setAttribute(Qt::WA_DeleteOnClose, false);
            if (state.Chosen) {
                const Date today = Date::FromYmd(2024, 5, 1);
                QuickEntryWindow::Saved saved;
                saved.Draft.Title = u"Plan"_qs;
                saved.Draft.Place = QuickEntryPlace::Project;
                saved.Draft.PlaceId = u"project-1"_qs;
                saved.Draft.WhenDate = today.ToIso();
                saved.Draft.WhenEvening = true;
                saved.Draft.Reminder = u"18:30"_qs;
                saved.Draft.Deadline = today.AddDays(3).ToIso();
                saved.Draft.Tags = {u"tag-home"_qs, u"tag-errands"_qs};
                saved.Draft.Checklist = {{u"Tickets"_qs, false}};
                saved.Today = today;
                saved.DestinationTitle = u"Renovate the old greenhouse behind the barn before spring, then paint "
                                         u"the fence along the orchard and mend the gate by the lower meadow"_qs;
                window.Restore(saved);
            }
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            // the project's title cannot stand whole
            ExpectFits(language + u' ' + QString::fromLatin1(state.What), &window, state.Chosen ? 1 : 0);
            window.close();
        }
    }
}

} // namespace
