/*
 * Checks that opening and closing a popup each write a journal line naming its source, phase and
 * widget class. The tests attach the journal to a dialog, a menu or a popup host, show and hide
 * it, and compare the lines a recording logger collected, in order. Attaching twice has a
 * different effect on dialogs than on menus, and both outcomes are fixed here. The last test goes
 * through the theme service, whose hook is shared state and has to be cleared afterwards.
 */
#include "Quillmere.Foundation/LogRenderer.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/FocusPopupJournal.h"
#include "Quillmere.Tasks.App/Logging/LogEvents.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Quillmere::Tasks::App;
using Logging::FocusPopupJournal;

namespace {

// Renders each event to its final text on arrival, so the tests compare whole lines and thereby
// the order of events. An event with another id fails the running test but is still recorded.
class Recorder final : public Quillmere::Foundation::ILogger {
public:
    void Log(const Quillmere::Foundation::LogEvent& e) override
    {
        EXPECT_EQ(e.EventId, 466);
        Lines << Quillmere::Foundation::FormatLogTemplate(e.MessageTemplate, e.Values);
    }
    QStringList Lines;
};

} // namespace

TEST(FocusPopupJournal, ADialogAttachedTwiceIsJournaledOncePerOpening)
{
    auto logger = std::make_shared<Recorder>();
    QDialog dialog;
    FocusPopupJournal::Attach(&dialog, QStringLiteral("ContentDialog"), logger);
    FocusPopupJournal::Attach(&dialog, QStringLiteral("Other"), logger);
    // The second round shows that the attachment outlives a close. The first source name wins: the
    // later attach as Other adds no lines and does not rename the dialog.
    for (int opening = 0; opening < 2; ++opening) {
        dialog.show();
        dialog.accept();
    }
    EXPECT_EQ(logger->Lines, (QStringList{QStringLiteral("Popup ContentDialog opened: QDialog"),
                                          QStringLiteral("Popup ContentDialog closed: QDialog"),
                                          QStringLiteral("Popup ContentDialog opened: QDialog"),
                                          QStringLiteral("Popup ContentDialog closed: QDialog")}));
}

TEST(FocusPopupJournal, AMenuAttachedTwiceLogsEveryOpeningTwice)
{
    auto logger = std::make_shared<Recorder>();
    QMenu menu;
    menu.addAction(QStringLiteral("One"));
    FocusPopupJournal::Attach(&menu, QStringLiteral("ViewSwitcher"), logger);
    FocusPopupJournal::Attach(&menu, QStringLiteral("ViewSwitcher"), logger);
    menu.popup(QPoint(10, 10));
    menu.hide();
    const QString opened = QStringLiteral("Popup ViewSwitcher opened: QMenu");
    const QString closed = QStringLiteral("Popup ViewSwitcher closed: QMenu");
    // Both attachments hear the opening before the menu is hidden, so the lines come in pairs
    // instead of alternating.
    EXPECT_EQ(logger->Lines, (QStringList{opened, opened, closed, closed}));
}

TEST(FocusPopupJournal, APopupHostReportsEachShowingOnce)
{
    auto logger = std::make_shared<Recorder>();
    QWidget anchor;
    anchor.resize(100, 20);
    anchor.show();
    Controls::PopupHost popup;
    popup.SetContent(new QLabel(QStringLiteral("content")));
    FocusPopupJournal::Attach(&popup, QStringLiteral("IconPicker"), logger);
    popup.ShowAt(&anchor);
    EXPECT_TRUE(popup.IsOpen());
    popup.ShowAt(&anchor); // already open: no second line
    popup.close();
    EXPECT_FALSE(popup.IsOpen());
    // The kind is the class name without its namespace, although the type is Controls::PopupHost.
    EXPECT_EQ(logger->Lines, (QStringList{QStringLiteral("Popup IconPicker opened: PopupHost"),
                                          QStringLiteral("Popup IconPicker closed: PopupHost")}));
}

TEST(FocusPopupJournal, TheEventGoesToTheFocusRingWithItsTemplate)
{
    const auto& event = Logging::LogEvents::Get(466);
    // The placeholders are filled by name; with ContentDialog, opened and QDialog the line reads
    // "Popup ContentDialog opened: QDialog".
    EXPECT_EQ(event.Template, u"Popup {Source} {Phase}: {Kind}");
    EXPECT_EQ(event.Category, u"Focus");
    EXPECT_TRUE(Logging::LogEvents::IsRing(466));
    EXPECT_EQ(FocusPopupJournal::KindOf(nullptr), QString());
}

TEST(FocusPopupJournal, TheThemeHookJournalsThemedDialogsOnly)
{
    FocusPopupJournal::InstallThemeHook();
    QDialog dialog;
    QWidget plain;
    ThemeService::Themed(&dialog);
    ThemeService::Themed(&dialog);
    ThemeService::Themed(&plain);
    EXPECT_TRUE(dialog.property("quillmereFocusJournaled").toBool());
    // An invalid property means it was not set at all, which is stricter than finding it false.
    EXPECT_FALSE(plain.property("quillmereFocusJournaled").isValid());
    // Clearing the hook keeps dialogs themed by later tests in this process from being journaled.
    // The checks above use EXPECT, so a failure there still reaches this line.
    ThemeService::SetFocusJournalHook({});
}
