// Every push button of the shown window keeps the room around its label the style gives a button: its
// label and, on each side, the style's button margin inside its frame fit in its width. Swept over the
// lists (the Trash's Empty Trash among them), every section of the settings page, the tags pane, the
// pickers of a to-do, the Empty Trash dialog and the keyboard help, in the light and the dark theme, in
// English and in German, under the program's own style.
#include "Quillmere.Tasks.App/Controls/AppStyle.h"
#include "Quillmere.Tasks.App/Controls/ContentDialogService.h"
#include "Quillmere.Tasks.App/Controls/LinkButton.h"
#include "Quillmere.Tasks.App/Controls/PopupHost.h"
#include "Quillmere.Tasks.App/Controls/ThemeService.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Lists/ListActions.h"
#include "Quillmere.Tasks.App/Lists/ListWindows.h"
#include "Quillmere.Tasks.App/Settings/KeyboardHelpWindow.h"
#include "Quillmere.Tasks.App/Settings/SettingsPage.h"

#include "tests/Quillmere.Tasks.App/Shell/ShownShellFixture.h"

#include <QDialog>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace Quillmere::Tasks::App;
using Quillmere::Testing::LanguageScope;
using Quillmere::Testing::RunUntil;

namespace {

// The text a button shows: '&' marks the next letter, "&&" shows one '&'.
QString Shown(const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i;
        shown.append(text.at(i));
    }
    return shown;
}

// The least width that holds the button's label (its icon, text and menu arrow) with the style's button
// margin and frame on each side, and the default button's indicator around them.
int LeastWidth(const QPushButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const bool isDefault = button->autoDefault() || button->isDefault();
    if (isDefault)
        option.features |= QStyleOptionButton::AutoDefaultButton;
    const QStyle* style = button->style();
    const int side = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) +
                     style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button) +
                     (isDefault ? style->pixelMetric(QStyle::PM_ButtonDefaultIndicator, &option, button) : 0);
    int label = button->fontMetrics().horizontalAdvance(Shown(button->text()));
    if (!button->icon().isNull())
        label += button->iconSize().width() + 4;
    if (button->menu())
        label += style->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button);
    return label + 2 * side;
}

using Param = std::tuple<const char16_t*, ElementTheme>;

class ButtonPadding : public Quillmere::Testing::ShownShellFixture, public ::testing::WithParamInterface<Param> {
protected:
    void SetUp() override
    {
        ShownShellFixture::SetUp();
        // The program's style, as the program installs it; the platform's again afterwards.
        previousStyle = QApplication::style()->name();
        Controls::AppStyle::Install();
    }
    void TearDown() override
    {
        AppSettings::Current().Theme.reset();
        ThemeService::Set(ElementTheme::Default);
        KeyboardHelpWindow::CloseIfOpen();
        ShownShellFixture::TearDown();
        QApplication::setStyle(previousStyle);
    }

    // Notes every shown push button of every shown window that is narrower than its label needs. A link
    // button, which draws no frame, keeps its own room.
    void Sweep(const QString& where)
    {
        QCoreApplication::processEvents();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            for (QPushButton* button : top->findChildren<QPushButton*>()) {
                if (!button->isVisible() || qobject_cast<Controls::LinkButton*>(button))
                    continue;
                swept.insert(button->objectName().isEmpty() ? button->text() : button->objectName());
                const int least = LeastWidth(button);
                if (button->width() < least)
                    faults.append(QStringLiteral("%1: \"%2\" (%3) is %4 wide, its label with the margins needs %5")
                                      .arg(where, button->text(), button->objectName())
                                      .arg(button->width())
                                      .arg(least));
            }
        }
    }

    Views::TodoListView& List() const { return *page->TodoList(); }
    Views::ListWindows& Windows() const { return List().Actions().Windows(); }

    // Opens a picker of the to-do, sweeps it, closes it.
    void SweepPicker(const QString& where, const std::function<bool()>& open)
    {
        ASSERT_TRUE(open()) << where.toStdString();
        Controls::PopupHost* popup = Windows().OpenPopup();
        ASSERT_NE(popup, nullptr) << where.toStdString();
        ASSERT_TRUE(RunUntil(nullptr, [&] { return popup->isVisible(); }));
        Sweep(where);
        popup->close();
        QCoreApplication::processEvents();
    }

    QString previousStyle;
    QStringList faults;
    QSet<QString> swept;
};

TEST_P(ButtonPadding, EveryPushButtonKeepsTheStylesMarginAroundItsLabel)
{
    const auto [language, theme] = GetParam();
    const LanguageScope scope(QString::fromUtf16(language));
    Project(u"p1"_qs, u"Garden"_qs);
    Todo(u"t1"_qs, u"Buy milk"_qs, u"2024-05-01"_qs, std::nullopt, u"p1"_qs);
    Todo(u"t2"_qs, u"Old plan"_qs);
    Set(u"todo"_qs, u"t2"_qs, u"trashed"_qs, u"true"_qs);
    Todo(u"t3"_qs, u"Rake leaves"_qs, std::nullopt, std::nullopt, u"p1"_qs);
    Complete(u"t3"_qs);
    Show();
    AppSettings::Current().Theme = ThemeService::Name(theme);
    ThemeService::Attach(window);
    Settle();

    for (const QString& key : {u"list:inbox"_qs, u"list:today"_qs, u"list:upcoming"_qs, u"list:anytime"_qs,
                               u"list:someday"_qs, u"list:logbook"_qs, u"list:trash"_qs, u"project:p1"_qs}) {
        page->Select(key);
        Settle();
        Sweep(key);
    }

    // The Trash's Empty Trash and the dialog it opens.
    page->Select(u"list:trash"_qs);
    Settle();
    QPushButton* empty = List().HeaderCommandButton();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return empty->isVisible(); }));
    List().Actions().SetDialogs(std::make_shared<Controls::ContentDialogService>());
    empty->click();
    QDialog* confirm = nullptr;
    ASSERT_TRUE(RunUntil(nullptr, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
                confirm = dialog;
        return confirm != nullptr;
    }));
    Sweep(u"the Empty Trash dialog"_qs);
    confirm->reject();
    QCoreApplication::processEvents();

    // The pickers of a to-do.
    page->Select(u"list:today"_qs);
    Settle();
    TodoItem* milk = ShownTodo(u"t1"_qs);
    ASSERT_NE(milk, nullptr);
    List().SelectOnly(milk);
    SweepPicker(u"When picker"_qs, [&] { return Windows().When({milk}, nullptr); });
    SweepPicker(u"deadline picker"_qs, [&] { return Windows().Deadline({milk}, nullptr); });

    // The settings page, every section, and the tags pane it opens.
    page->Select(u"settings"_qs);
    Settle();
    SettingsPage* settings = page->Settings();
    for (int section = 0; section < settings->SectionBar()->count(); ++section) {
        settings->SelectSection(static_cast<SettingsPage::Section>(section));
        QCoreApplication::processEvents();
        Sweep(u"settings "_qs + settings->SectionBar()->tabText(section));
    }
    settings->SelectSection(SettingsPage::Section::General);
    ASSERT_TRUE(page->OnTagsAccelerator());
    ASSERT_TRUE(RunUntil(nullptr, [&] { return settings->TagsFlyout()->isVisible(); }));
    Sweep(u"tags pane"_qs);
    settings->TagsFlyout()->close();
    QCoreApplication::processEvents();

    KeyboardHelpWindow::Show();
    Sweep(u"keyboard help"_qs);
    KeyboardHelpWindow::CloseIfOpen();

    for (const QString& name : {u"KeyboardHelpButton"_qs, u"TagsButton"_qs, u"LogFolderButton"_qs,
                                u"UpdateCheckButton"_qs, u"ListHeaderCommand"_qs})
        EXPECT_TRUE(swept.contains(name)) << name.toStdString() << " was never shown";
    faults.removeDuplicates();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndThemes, ButtonPadding,
                         ::testing::Combine(::testing::Values(u"en-US", u"de-DE"),
                                            ::testing::Values(ElementTheme::Light, ElementTheme::Dark)),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return QString::fromUtf16(std::get<0>(info.param)).remove(u'-').toStdString() +
                                    ThemeService::Name(std::get<1>(info.param)).toStdString();
                         });

} // namespace
