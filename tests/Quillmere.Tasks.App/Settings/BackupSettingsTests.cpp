/*
 * Exercises the backup restore section of the settings against an open store, driving real Qt
 * dialogs with simulated clicks and keys. The path under test runs from the restore button or
 * OnRestore to a choice dialog, then a confirmation, then the restore callback, with an error
 * dialog when the list or the restore fails. The fixture builds the section and records the paths
 * handed to the callback, and the tests vary the backup list, the dialog service and the
 * callback's answer. Because the flow is asynchronous, tests pump events until a dialog appears or
 * the flow ends, and they close each opened dialog before finishing.
 */
#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Settings/BackupSettings.h"

#include "tests/Quillmere.Tasks.App/Host/HostTestSupport.h"
#include "tests/Quillmere.Tasks.App/Controls/ScriptedDialogs.h"

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using Quillmere::Foundation::Date;
using Quillmere::Tasks::Sync::Client::BackupEntry;
using Quillmere::Testing::RunUntil;
using Quillmere::Testing::ScriptedDialogs;
using Result = Quillmere::Tasks::App::Controls::ContentDialogResult;
using Quillmere::Tasks::App::Controls::ContentDialogButton;
namespace Async = Quillmere::Foundation::Async;

namespace {

// Owns the section under test and supplies its restore callback, so a test sees which backup would
// be restored without replacing the store.
class BackupTest : public Quillmere::Testing::OpenStoreFixture {
protected:
    void SetUp() override
    {
        // The embedded en-US texts go in before the section is built, since the tests compare
        // against literal English such as "to-dos" as well as Strings::Get.
        Strings::Use(Strings::EmbeddedLookup(QStringLiteral("en-US")));
        OpenStoreFixture::SetUp();
        section = new BackupSettings;
        section->resize(400, 200);
        // The callback reads restoreAnswer when it is called, so a test can swap in a failing
        // future after SetUp has run.
        section->SetRestore([this](const QString& path) {
            restored.append(path);
            return restoreAnswer;
        });
        section->show();
    }
    void TearDown() override
    {
        // The section goes first, while the store and the strings it was built on are still in
        // place.
        delete section;
        OpenStoreFixture::TearDown();
        Strings::ResetForTesting();
    }

    // Pumps events until a visible dialog below the section carries this automation id, and
    // returns nullptr after five seconds without one. Callers assert on the pointer before using
    // it.
    QDialog* Dialog(const QString& name)
    {
        QDialog* found = nullptr;
        RunUntil(
            nullptr,
            [&] {
                for (QDialog* dialog : section->findChildren<QDialog*>())
                    if (Controls::Automation::Id(dialog) == name && dialog->isVisible())
                        found = dialog;
                return found != nullptr;
            },
            std::chrono::seconds(5));
        return found;
    }
    int VisibleDialogs() const
    {
        int count = 0;
        // Each bool adds 0 or 1, so hidden dialogs that are still children of the section are not
        // counted.
        for (QDialog* dialog : section->findChildren<QDialog*>())
            count += dialog->isVisible();
        return count;
    }
    static QPushButton* Button(QDialog* dialog, const QString& name) { return dialog->findChild<QPushButton*>(name); }
    // Waits for the whole flow, including its dialogs, and returns false if it is still running
    // after ten seconds.
    bool Idle(const QFuture<void>& flow)
    {
        return RunUntil(
            nullptr, [&] { return flow.isFinished(); }, std::chrono::seconds(10));
    }

    // Newest first, with counts 3 and 1 so that both the plural and the singular wording get
    // checked.
    const QList<BackupEntry> entries{{u"/b/tasks-2026-12-12.db"_qs, Date::FromYmd(2026, 12, 12), 3},
                                     {u"/b/tasks-2026-12-11.db"_qs, Date::FromYmd(2026, 12, 11), 1}};
    BackupSettings* section = nullptr;
    QStringList restored;
    // Succeeds at once unless a test replaces it.
    QFuture<void> restoreAnswer = Async::Completed();
};

TEST_F(BackupTest, TwoQuickClicksOpenOneChoiceAndCancelSkipsTheConfirmation)
{
    ScriptedDialogs confirmations;
    section->SetDialogService(&confirmations);
    section->SetBackupList([this] { return entries; });
    QTest::mouseClick(section->RestoreButton(), Qt::LeftButton);
    QTest::mouseClick(section->RestoreButton(), Qt::LeftButton);
    const QFuture<void> again = section->OnRestore();
    EXPECT_TRUE(again.isFinished()); // ignored while busy
    EXPECT_FALSE(section->RestoreButton()->isEnabled());
    QDialog* choice = Dialog(u"BackupChoice"_qs);
    ASSERT_NE(choice, nullptr);
    // Gives a dialog queued by the second click the chance to appear before the count is taken.
    QCoreApplication::processEvents();
    EXPECT_EQ(VisibleDialogs(), 1);

    QTest::keyClick(choice, Qt::Key_Escape);
    // The flow was started by a click, so there is no future to wait on and the busy flag is
    // polled instead.
    ASSERT_TRUE(RunUntil(nullptr, [&] { return !section->IsBusy(); }));
    EXPECT_TRUE(confirmations.Asked.isEmpty());
    EXPECT_TRUE(restored.isEmpty());
    EXPECT_TRUE(section->RestoreButton()->isEnabled());
}

TEST_F(BackupTest, TheChoiceListsTheEntriesAndRestoresOnlyASelectedConfirmedOne)
{
    // The scripted service answers only the confirmation here; the choice is still a real dialog
    // that the test must operate.
    ScriptedDialogs confirmations({Result::Primary});
    section->SetDialogService(&confirmations);
    section->SetBackupList([this] { return entries; });
    const QFuture<void> flow = section->OnRestore();
    QDialog* choice = Dialog(u"BackupChoice"_qs);
    ASSERT_NE(choice, nullptr);
    auto* list = choice->findChild<QListWidget*>(u"BackupList"_qs);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->maximumHeight(), 280);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list->accessibleName(), Strings::Get(u"Backup_Title"_qs));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), BackupSettings::LongDate(entries[0]) + u" (3 to-dos)"_qs);
    EXPECT_EQ(list->item(1)->text(), BackupSettings::LongDate(entries[1]) + u" (1 to-do)"_qs);
    EXPECT_EQ(choice->findChild<QLabel*>(u"BackupChoiceText"_qs)->text(), Strings::Get(u"Backup_Select"_qs));
    QPushButton* primary = Button(choice, u"PrimaryButton"_qs);
    // Nothing is selected at first, so the primary button stays disabled until a row is chosen.
    EXPECT_FALSE(primary->isEnabled());
    EXPECT_TRUE(Button(choice, u"CloseButton"_qs)->isDefault());
    // Picks the second row, so a flow that always took the first entry would fail: the path
    // expected below is the one for 2026-12-11.
    list->setCurrentRow(1);
    EXPECT_TRUE(primary->isEnabled());
    QTest::mouseClick(primary, Qt::LeftButton);

    ASSERT_TRUE(Idle(flow));
    ASSERT_EQ(confirmations.Asked.size(), 1);
    EXPECT_EQ(confirmations.Asked[0].DefaultButton, ContentDialogButton::Close);
    EXPECT_TRUE(confirmations.Asked[0].Content.contains(BackupSettings::LongDate(entries[1])));
    EXPECT_TRUE(confirmations.Asked[0].Content.endsWith(u"\r\n\r\n"_qs + Strings::Get(u"Backup_SyncContent"_qs)));
    EXPECT_EQ(restored, QStringList{u"/b/tasks-2026-12-11.db"_qs});
    EXPECT_TRUE(section->RestoreButton()->isEnabled());
}

TEST_F(BackupTest, AnEmptyListSaysSoAndCannotRestore)
{
    section->SetBackupList([] { return QList<BackupEntry>{}; });
    section->OnRestore();
    QDialog* choice = Dialog(u"BackupChoice"_qs);
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->findChild<QLabel*>(u"BackupChoiceText"_qs)->text(), Strings::Get(u"Backup_Empty"_qs));
    EXPECT_EQ(choice->findChild<QListWidget*>(u"BackupList"_qs)->count(), 0);
    EXPECT_FALSE(Button(choice, u"PrimaryButton"_qs)->isEnabled());
    choice->reject();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return !section->IsBusy(); }));
}

TEST_F(BackupTest, EnterInTheConfirmationCancels)
{
    // No dialog service is set, so the confirmation appears as a real dialog that can receive the
    // key press.
    section->SetBackupList([this] { return entries; });
    const QFuture<void> flow = section->OnRestore();
    QDialog* choice = Dialog(u"BackupChoice"_qs);
    ASSERT_NE(choice, nullptr);
    choice->findChild<QListWidget*>(u"BackupList"_qs)->setCurrentRow(0);
    QTest::mouseClick(Button(choice, u"PrimaryButton"_qs), Qt::LeftButton);
    QDialog* confirmation = Dialog(u"BackupConfirmation"_qs);
    ASSERT_NE(confirmation, nullptr);
    // Return triggers the default button, which is Close, so a stray Enter restores nothing.
    QTest::keyClick(confirmation, Qt::Key_Return);
    ASSERT_TRUE(Idle(flow));
    EXPECT_TRUE(restored.isEmpty());
    EXPECT_TRUE(section->RestoreButton()->isEnabled());
}

TEST_F(BackupTest, AnUnreadableListLogsAndShowsTheErrorThenEnablesTheButton)
{
    // The return type is spelled out because a lambda that only throws would otherwise be deduced
    // as returning void.
    section->SetBackupList([]() -> QList<BackupEntry> { throw Quillmere::Foundation::IOException(u"disk gone"_qs); });
    const QFuture<void> flow = section->OnRestore();
    QDialog* error = nullptr;
    ASSERT_TRUE(RunUntil(nullptr, [&] {
        error = section->findChild<QDialog*>(u"BackupErrorDialog"_qs);
        return error && error->isVisible();
    }));
    EXPECT_EQ(error->findChild<QLabel*>(u"ContentDialogContent"_qs)->text(), Strings::Get(u"Backup_CatalogError"_qs));
    // isVisibleTo asks whether the button itself was hidden within the dialog, regardless of
    // whether the windows above it are shown.
    EXPECT_FALSE(Button(error, u"PrimaryButton"_qs)->isVisibleTo(error));
    EXPECT_EQ(Button(error, u"CloseButton"_qs)->text(), Strings::Get(u"Dialog_OK"_qs));
    EXPECT_FALSE(section->RestoreButton()->isEnabled()); // until the dialog is closed
    EXPECT_TRUE(LogHas(u"Restore failed: IOException"_qs));
    QTest::mouseClick(Button(error, u"CloseButton"_qs), Qt::LeftButton);
    ASSERT_TRUE(Idle(flow));
    EXPECT_TRUE(section->RestoreButton()->isEnabled());
}

TEST_F(BackupTest, AFailingRestoreIsLoggedAndReported)
{
    ScriptedDialogs confirmations({Result::Primary});
    section->SetDialogService(&confirmations);
    section->SetBackupList([this] { return entries; });
    // The failure travels inside the returned future rather than being thrown by the callback, so
    // the flow meets it only when it takes the result.
    restoreAnswer =
        Async::FromException<void>(std::make_exception_ptr(Quillmere::Foundation::InvalidOperationException(u"no"_qs)));
    const QFuture<void> flow = section->OnRestore();
    QDialog* choice = Dialog(u"BackupChoice"_qs);
    ASSERT_NE(choice, nullptr);
    choice->findChild<QListWidget*>(u"BackupList"_qs)->setCurrentRow(0);
    QTest::mouseClick(Button(choice, u"PrimaryButton"_qs), Qt::LeftButton);
    QDialog* error = nullptr;
    ASSERT_TRUE(RunUntil(nullptr, [&] {
        error = section->findChild<QDialog*>(u"BackupErrorDialog"_qs);
        return error && error->isVisible();
    }));
    // The path is recorded before the failing future is returned, which shows the error came from
    // the restore and not from an earlier step.
    EXPECT_EQ(restored.size(), 1);
    EXPECT_TRUE(LogHas(u"Restore failed: InvalidOperationException"_qs));
    error->reject();
    ASSERT_TRUE(Idle(flow));
    EXPECT_TRUE(section->RestoreButton()->isEnabled());
}

TEST_F(BackupTest, WithoutARestoreProcedureNothingHappens)
{
    // Replaces the callback from SetUp; the flow must then finish at once, with no events pumped.
    section->SetRestore(nullptr);
    const QFuture<void> flow = section->OnRestore();
    EXPECT_TRUE(flow.isFinished());
    EXPECT_FALSE(section->IsBusy());
    EXPECT_TRUE(section->RestoreButton()->isEnabled());
}

TEST_F(BackupTest, TheStoresDailyBackupsAreListedFromTheBackupsFolder)
{
    // Opening the store already made today's backup by the store's clock; a second call for today adds none.
    const Date today = AppData::Time()->LocalToday();
    ASSERT_TRUE(Quillmere::Testing::Pumped(nullptr, AppData::BackupDailyAsync(today)));
    // Yesterday's backup brings the total to two: one from opening the store and one from this
    // call.
    ASSERT_TRUE(Quillmere::Testing::Pumped(nullptr, AppData::BackupDailyAsync(today.AddDays(-1))));
    // No backup list is set, so the entries come from the section's default source.
    section->OnRestore();
    QDialog* choice = Dialog(u"BackupChoice"_qs);
    ASSERT_NE(choice, nullptr);
    auto* list = choice->findChild<QListWidget*>(u"BackupList"_qs);
    ASSERT_EQ(list->count(), 2);
    // Only the date text is compared, so the path stays empty; today's entry is expected in row 0,
    // ahead of yesterday's.
    const BackupEntry newest{{}, today, 0};
    EXPECT_EQ(list->item(0)->text(), BackupSettings::LongDate(newest) + u" (0 to-dos)"_qs);
    choice->reject();
    ASSERT_TRUE(RunUntil(nullptr, [&] { return !section->IsBusy(); }));
}

TEST_F(BackupTest, TheErrorDialogShowsTheMessageAsPlainText)
{
    QWidget window;
    window.show();
    // The markup and the {0} must both come through untouched, neither rendered nor treated as a
    // placeholder.
    const QFuture<void> closed = BackupSettings::ShowErrorAsync(&window, u"<b>failed</b> {0}"_qs);
    auto* dialog = window.findChild<QDialog*>(u"BackupErrorDialog"_qs);
    ASSERT_NE(dialog, nullptr);
    auto* text = dialog->findChild<QLabel*>(u"ContentDialogContent"_qs);
    EXPECT_EQ(text->text(), u"<b>failed</b> {0}"_qs);
    // A QLabel left on its default format would detect the tags and show bold text.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog->windowTitle(), Strings::Get(u"Backup_Title"_qs));
    QTest::keyClick(dialog, Qt::Key_Return);
    // Waits for the close to complete while the parent window, a local, still exists.
    EXPECT_TRUE(RunUntil(nullptr, [&] { return closed.isFinished(); }));
}

} // namespace
