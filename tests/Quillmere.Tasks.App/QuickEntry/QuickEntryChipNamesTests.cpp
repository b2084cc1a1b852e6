// The Quick Entry chips are read by the choice they show. A screen reader that read them before the
// choice (by what they are for: "When", "Deadline", "Tags: ") is told each new name as it comes, in
// every language, and a chip whose choice stayed as it was tells nothing.
#include "Quillmere.Tasks.App/Controls/DeadlineText.h"
#include "Quillmere.Tasks.App/Controls/FilterList.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/WhenPicker.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Lists/TagPicker.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryChoices.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryHost.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryWindow.h"

#include "tests/Quillmere.Tasks.App/Controls/AccessibilityBus.h"
#include "tests/Quillmere.Tasks.App/Host/HostTestSupport.h"
#include "tests/Quillmere.Tasks.App/QuickEntry/QuickEntryTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::Date;
using namespace Quillmere::Testing;

namespace {

class QuickEntryChipNames : public OpenStoreFixture {
protected:
    void TearDown() override
    {
        QuickEntryHost::ResetForTesting();
        Strings::ResetForTesting();
        OpenStoreFixture::TearDown();
    }
};

// Told, and never with the name it had before (a reader would speak the stale one).
void ExpectAnnounced(const QStringList& announced, const QString& name)
{
    EXPECT_FALSE(announced.isEmpty()) << "no name change told for " << name.toStdString();
    for (const QString& told : announced)
        EXPECT_EQ(told, name);
}

TEST_F(QuickEntryChipNames, EachChosenValueIsAnnouncedOnItsChipInBothLanguages)
{
    if (!InsideAccessibilityBus())
        return RunInsideAccessibilityBus();
    ASSERT_TRUE(NameEvents::WaitActive()) << "accessibility never came on";
    for (const QString& language : {u"en-US"_qs, u"de-DE"_qs}) {
        SCOPED_TRACE(language.toStdString());
        Strings::Use(Strings::EmbeddedLookup(language));
        auto backend = std::make_shared<FakeHotKeyBackend>();
        QuickEntryHost::Seams seams;
        seams.Backend = [backend] { return backend; };
        QuickEntryHost::SetSeams(seams);
        QWidget mainWindow;
        QuickEntryHost::Start(&mainWindow);
        backend->Deliver(786, 20805);
        QuickEntryWindow* window = QuickEntryHost::Window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        const QString whenUnset = Strings::Get(u"QuickEntry_When"_qs);
        const QString deadlineUnset = Strings::Get(u"QuickEntry_Deadline"_qs);
        ASSERT_EQ(window->WhenChip()->accessibleName(), whenUnset);
        ASSERT_EQ(window->DeadlineChip()->accessibleName(), deadlineUnset);
        const Date today = DeadlineText::Today(AppData::Time());
        NameEvents events;

        // When, from its picker
        window->WhenButton()->click();
        ASSERT_NE(window->OpenPopup(), nullptr);
        auto* when = qobject_cast<Controls::WhenPicker*>(window->OpenPopup()->Content());
        ASSERT_NE(when, nullptr);
        Q_EMIT when->Chosen(Controls::WhenChoice{Quillmere::Tasks::Core::WhenValue::OnDate(today.AddDays(1)), {}});
        const QString whenName = window->WhenChip()->accessibleName();
        EXPECT_NE(whenName, whenUnset);
        ExpectAnnounced(events.For(window->WhenChip()), whenName);
        EXPECT_TRUE(events.For(window->DeadlineChip()).isEmpty()) << "the deadline stayed as it was";

        // the deadline
        events.Clear();
        window->Choices().ShiftDeadline(2, today);
        const QString deadlineName = window->DeadlineChip()->accessibleName();
        EXPECT_NE(deadlineName, deadlineUnset);
        ExpectAnnounced(events.For(window->DeadlineChip()), deadlineName);
        EXPECT_TRUE(events.For(window->WhenChip()).isEmpty()) << "the When value stayed as it was";

        // a tag, typed into its picker; the chip follows once the writer has stored the new tag
        events.Clear();
        window->TagsButton()->click();
        ASSERT_NE(window->OpenPopup(), nullptr);
        auto* tags = qobject_cast<Controls::TagPicker*>(window->OpenPopup()->Content());
        ASSERT_NE(tags, nullptr);
        QTest::keyClicks(tags->Filter()->FilterBox(), u"phone"_qs);
        QTest::keyClick(tags->Filter()->FilterBox(), Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return window->TagsChip()->isVisibleTo(window); }));
        const QString tagsName = Strings::Format(u"Card_TagsList"_qs, {u"phone"_qs});
        EXPECT_EQ(window->TagsChip()->accessibleName(), tagsName);
        ExpectAnnounced(events.For(window->TagsChip()), tagsName);
        if (Controls::PopupHost* popup = window->OpenPopup())
            popup->close();
        window->close();
        QuickEntryHost::ResetForTesting();
    }
}

} // namespace
