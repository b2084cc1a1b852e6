#include "Quillmere.Tasks.App/Controls/ContentDialogService.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App::Controls;

namespace {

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

QDialog* OpenDialog()
{
    QDialog* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            found = dialog;
    return found;
}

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
    const Case cases[] = {{"PrimaryButton", ContentDialogResult::Primary},
                          {"SecondaryButton", ContentDialogResult::Secondary},
                          {"CloseButton", ContentDialogResult::None},
                          {"Escape", ContentDialogResult::None},
                          {"Enter", ContentDialogResult::Primary}};
    for (const Case& c : cases) {
        QFuture<ContentDialogResult> future = service.ShowAsync(&window, Request(ContentDialogButton::Primary, true));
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
    window.reset();
    EXPECT_EQ(Finish(future), ContentDialogResult::None);
}
