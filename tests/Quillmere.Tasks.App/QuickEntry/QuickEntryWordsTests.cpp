// The Quick Entry window calls a thing by one word in each language: a chosen deadline's chip names it
// with the word its button shows.
#include "tests/Quillmere.Tasks.App/Controls/PickerTestSupport.h"

#include "Quillmere.Foundation/Date.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryChoices.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryWindow.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace Quillmere::Tasks::App;

TEST(QuickEntryWords, TheDeadlineChipNamesItWithItsButtonsWord)
{
    for (const char16_t* name : {u"en-US", u"de-DE", u"es-ES", u"fr-FR", u"ru-RU"}) {
        const QString language = QString::fromUtf16(name);
        SCOPED_TRACE(language.toStdString());
        // The scope is set before the window is built, so the window's words come up in this
        // language. It is also destroyed after the window, which therefore lives wholly within it.
        PickerTestSupport::UiLanguage scope(language);
        const auto time = std::make_shared<Quillmere::Foundation::FakeTimeProvider>();
        QuickEntryWindow window([](const QuickEntryWindow::Saved&) {}, time);
        window.Choices().ShiftDeadline(1, Quillmere::Foundation::Date::FromYmd(1970, 1, 1));
        // The window is never shown, so isVisible would be false here; isVisibleTo asks whether
        // the chip would show along with it.
        ASSERT_TRUE(window.DeadlineChip()->isVisibleTo(&window));
        const QString word = window.DeadlineButton()->text();
        // Any text contains an empty word, so without this check a button with no text would let
        // the comparison below pass.
        ASSERT_FALSE(word.isEmpty());
        EXPECT_TRUE(window.DeadlineChip()->text().contains(word, Qt::CaseInsensitive))
            << window.DeadlineChip()->text().toStdString() << " / " << word.toStdString();
    }
}
