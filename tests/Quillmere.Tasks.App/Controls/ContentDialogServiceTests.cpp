/*
 * Checks that a dialog request turns into the right window and that closing the window completes
 * the future its caller holds. The tests of looks and of Tab order build the dialog with Create
 * and own it themselves. The tests of the answer go through ShowAsync, pick the dialog out of the
 * application's top-level widgets, act on it and then run the event loop until the future is
 * finished. The Tab test also needs a window that can become active, because it follows the real
 * keyboard focus.
 */
#include "Quillmere.Tasks.App/Controls/ContentDialogService.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App::Controls;

namespace {

// The secondary text stays unset unless asked for, and a request without it must give a dialog
// without that button. The content carries tags so that a label reading it as rich text would be
// noticed.
ContentDialogRequest Request(ContentDialogButton defaultButton, bool secondary = false)
{
    ContentDialogRequest request;
    request.Title = u"Empty the Trash?"_qs;
    request.Content = u"<b>Gone</b> for good."_qs;
    request.PrimaryButtonText = u"Empty"_qs;
    if (secondary)
        request.SecondaryButtonText = u"Later"_qs;
    request.CloseButtonText = u"Cancel"_qs;
    request.DefaultButton = defaultButton;
    return request;
}

// ShowAsync hands back just a future, so the dialog is looked up among the visible top-level
// widgets. A closed dialog that still exists is passed over; the result is null when none shows,
// and the last one found when several do.
QDialog* OpenDialog()
{
    QDialog* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            found = dialog;
    return found;
}

// Waits at most 200 rounds of 5 ms, about a second, with the event loop running. A future still
// open then fails the test and gives None without calling result(), which would block for good.
ContentDialogResult Finish(QFuture<ContentDialogResult> future)
{
    for (int i = 0; i < 200 && !future.isFinished(); ++i)
        QTest::qWait(5);
    EXPECT_TRUE(future.isFinished());
    return future.isFinished() ? future.result() : ContentDialogResult::None;
}

} // namespace

TEST(ContentDialogService, ShowsTheRequestAsPlainTextWithItsButtons)
{
    QWidget window;
    std::unique_ptr<QDialog> dialog(ContentDialogService::Create(&window, Request(ContentDialogButton::Close, true)));
    // The unique_ptr owns the dialog, so a close must not delete it too. Being declared after the
    // window, it is also destroyed before its parent.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(dialog->parentWidget(), &window);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    auto* content = dialog->findChild<QLabel*>(u"ContentDialogContent"_qs);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->textFormat(), Qt::PlainText);
    EXPECT_EQ(content->text(), u"<b>Gone</b> for good."_qs);
    auto* primary = dialog->findChild<QPushButton*>(u"PrimaryButton"_qs);
    auto* secondary = dialog->findChild<QPushButton*>(u"SecondaryButton"_qs);
    auto* close = dialog->findChild<QPushButton*>(u"CloseButton"_qs);
    ASSERT_TRUE(primary && secondary && close);
    EXPECT_EQ(secondary->text(), u"Later"_qs);
    EXPECT_FALSE(primary->isDefault());
    EXPECT_TRUE(close->isDefault());

    // Without a parent there is no window to block, so the dialog is expected to block the whole
    // application.
    std::unique_ptr<QDialog> plain(ContentDialogService::Create(nullptr, Request(ContentDialogButton::Primary)));
    plain->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(plain->findChild<QPushButton*>(u"SecondaryButton"_qs), nullptr);
    EXPECT_TRUE(plain->findChild<QPushButton*>(u"PrimaryButton"_qs)->isDefault());
    EXPECT_EQ(plain->windowModality(), Qt::ApplicationModal);
}

TEST(ContentDialogService, AnswersWhichButtonClosedIt)
{
    QWidget window;
    window.show();
    ContentDialogService service;
    struct Case {
        const char* How;
        ContentDialogResult Expected;
    };
    // Escape and Enter are keys; the other names are the object names of the buttons to click.
    // Enter expects Primary because the request makes that the default button.
    const Case cases[] = {{"PrimaryButton", ContentDialogResult::Primary},
                          {"SecondaryButton", ContentDialogResult::Secondary},
                          {"CloseButton", ContentDialogResult::None},
                          {"Escape", ContentDialogResult::None},
                          {"Enter", ContentDialogResult::Primary}};
    for (const Case& c : cases) {
        QFuture<ContentDialogResult> future = service.ShowAsync(&window, Request(ContentDialogButton::Primary, true));
        // No event loop runs between the two calls, so the dialog must already be visible when
        // ShowAsync returns.
        QDialog* dialog = OpenDialog();
        ASSERT_NE(dialog, nullptr) << c.How;
        const QString how = QString::fromLatin1(c.How);
        if (how == u"Escape")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (how == u"Enter")
            QTest::keyClick(dialog, Qt::Key_Return);
        else
            QTest::mouseClick(dialog->findChild<QPushButton*>(how), Qt::LeftButton);
        EXPECT_EQ(Finish(future), c.Expected) << c.How;
    }
}

TEST(ContentDialogService, ADialogDestroyedWithItsWindowAnswersNone)
{
    auto window = std::make_unique<QWidget>();
    window->show();
    ContentDialogService service;
    QFuture<ContentDialogResult> future = service.ShowAsync(window.get(), Request(ContentDialogButton::Primary));
    // Deleting the window deletes its child dialog before a button was pressed. The future must
    // finish all the same, or Finish reports the timeout.
    window.reset();
    EXPECT_EQ(Finish(future), ContentDialogResult::None);
}

// The keyboard starts on the default button (else Cancel) and the first Tab goes on to the body's first
// field, then through the body, the other buttons and back: every control is reached once a round, and
// Shift+Tab walks the same ring backwards. Without a body, Tab walks the buttons.
TEST(ContentDialogService, TheFirstTabGoesFromTheStartingButtonToTheBodysFirstField)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    const struct {
        const char* Name;
        ContentDialogButton Default;
        bool Body;
        bool Secondary;
        const char* Ring; // from the widget focused at the opening
    } cases[] = {
        {"default OK", ContentDialogButton::Primary, true, true,
         "PrimaryButton Title Kind SecondaryButton CloseButton"},
        {"no secondary", ContentDialogButton::Primary, true, false, "PrimaryButton Title Kind CloseButton"},
        {"no default", ContentDialogButton::None, true, true, "CloseButton Title Kind PrimaryButton SecondaryButton"},
        {"no body", ContentDialogButton::Primary, false, true, "PrimaryButton SecondaryButton CloseButton"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The body is made in the window and borrowed by the dialog, as the lists' editors are.
        auto* body = new QWidget(&window);
        auto* layout = new QVBoxLayout(body);
        auto* title = new QLineEdit(body);
        title->setObjectName(u"Title"_qs);
        layout->addWidget(title);
        auto* kind = new QComboBox(body);
        kind->setObjectName(u"Kind"_qs);
        kind->addItems({u"daily"_qs, u"weekly"_qs});
        layout->addWidget(kind);
        // Hidden explicitly, the body would stay hidden when its parent shows, yet Title and Kind
        // must take the focus: the dialog has to show it.
        body->hide();
        ContentDialogRequest request = Request(c.Default, c.Secondary);
        request.Body = c.Body ? body : nullptr;
        std::unique_ptr<QDialog> dialog(ContentDialogService::Create(&window, request));
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->show();
        // Focus is settled once the window is active; reading it earlier could find no focus
        // widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        const QStringList ring = QString::fromLatin1(c.Ring).split(u' ');
        const auto focused = [] {
            return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        };
        QStringList forwards{focused()};
        // As many Tabs as the ring has stops lead back to the start, so three buttons give four
        // names, the first one twice.
        for (qsizetype i = 0; i < ring.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forwards.append(focused());
        }
        EXPECT_EQ(forwards, QStringList(ring) << ring.first());
        QStringList backwards{focused()};
        for (qsizetype i = 0; i < ring.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backwards.append(focused());
        }
        // The ring read backwards from the same start: "PrimaryButton Title Kind CloseButton"
        // becomes Primary, Close, Kind, Title, Primary.
        QStringList expected{ring.first()};
        for (qsizetype i = ring.size() - 1; i > 0; --i)
            expected.append(ring[i]);
        expected.append(ring.first());
        EXPECT_EQ(backwards, expected);
        // The dialog goes first and must leave the borrowed body alive, since the body is deleted
        // by hand here. In the case without a body it was never handed over and is still the
        // window's child.
        dialog->done(0);
        dialog.reset();
        delete body;
    }
}
