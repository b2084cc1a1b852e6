/*
 * Runs the restore of a daily backup from a single button as a chain of futures: list the backups,
 * let the user pick one, confirm it, then call the host's restore procedure with its path. Each
 * link starts in the callback of the previous one, so the UI thread keeps running while a step
 * waits. A cancelled or declined dialog ends the chain quietly, while a failed step is logged and
 * shown in an error dialog first. Both ways meet in one closing function that makes the section
 * idle again and ends the future handed to the caller.
 */
#include "Quillmere.Tasks.App/Settings/BackupSettings.h"

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Controls/Automation.h"
#include "Quillmere.Tasks.App/Controls/ContentDialogService.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Settings/AccountFutures.h"
#include "Quillmere.Tasks.Sync.Client/StoreBackups.h"

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace Quillmere::Tasks::App {

using Controls::ContentDialogButton;
using Controls::ContentDialogRequest;
using Controls::ContentDialogResult;
using Controls::ContentDialogService;
using Sync::Client::BackupEntry;
namespace Async = Foundation::Async;

namespace {

// Each list row keeps its position in the entries under this role, so the row's text never has to
// be parsed to find the backup.
constexpr int EntryRole = Qt::UserRole;

// Opens a content dialog and answers which button closed it.
QFuture<ContentDialogResult> Open(QDialog* dialog)
{
    // Shared because two handlers below need the promise and QPromise can't be copied. It lives
    // until the dialog's connections are gone.
    auto promise = std::make_shared<QPromise<ContentDialogResult>>();
    QFuture<ContentDialogResult> answer = promise->future();
    promise->start();
    QObject::connect(dialog, &QDialog::finished, dialog, [promise](int code) {
        // Every code other than Primary, such as that of Escape, counts as None.
        promise->addResult(code == int(ContentDialogResult::Primary) ? ContentDialogResult::Primary
                                                                     : ContentDialogResult::None);
        promise->finish();
    });
    // A dialog deleted before it finished, for instance together with its parent window, still has
    // to answer, or the flow would wait for good. After a normal close the promise is already
    // finished and the check leaves it alone.
    QObject::connect(dialog, &QObject::destroyed, [promise] {
        if (!promise->future().isFinished()) {
            promise->addResult(ContentDialogResult::None);
            promise->finish();
        }
    });
    dialog->open();
    return answer;
}

// Puts the widget in place of a content dialog's text.
void ReplaceContent(QDialog* dialog, QWidget* content)
{
    // Needs a dialog that has this label and a vertical box layout; neither pointer is checked.
    // The label is hidden rather than deleted and the widget goes right behind it: with the label
    // at index 1, the content lands at index 2 and the buttons after it move down.
    auto* text = dialog->findChild<QLabel*>(QStringLiteral("ContentDialogContent"));
    auto* layout = qobject_cast<QVBoxLayout*>(dialog->layout());
    const int index = layout->indexOf(text);
    text->hide();
    content->setParent(dialog);
    layout->insertWidget(index + 1, content);
}

} // namespace

BackupSettings::BackupSettings(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BackupSettings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* title = new QLabel(Strings::Get(QStringLiteral("Backup_Title")), this);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    auto* text = new QLabel(Strings::Get(QStringLiteral("Backup_Description")), this);
    text->setWordWrap(true);
    m_button = new QPushButton(Strings::Get(QStringLiteral("Backup_RestoreButton")), this);
    m_button->setObjectName(QStringLiteral("RestoreBackupButton"));
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(m_button, 0, Qt::AlignLeft);
    // The returned future is dropped here; a click has nothing to wait for, and OnRestore guards
    // itself against a second run.
    connect(m_button, &QPushButton::clicked, this, [this] { OnRestore(); });
}

QString BackupSettings::LongDate(const BackupEntry& entry)
{
    return QLocale().toString(entry.Date.ToQDate(), QLocale::LongFormat);
}

// Builds the whole chain and returns before the listing is dealt with. The returned future ends
// when the chain does, whatever the outcome, and carries no error: failures are reported in the
// section itself. When busy or without a restore procedure it is already completed.
QFuture<void> BackupSettings::OnRestore()
{
    if (m_busy || !m_restore)
        return Async::Completed();
    // Set before anything asynchronous starts, so a second call made while a dialog is open
    // returns at once.
    m_busy = true;
    m_button->setEnabled(false);
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> idle = promise->future();
    promise->start();
    // The promise ends last, so whoever waits on the future already finds IsBusy false and the
    // button enabled. The guarded pointer lets the promise end even when the section has been
    // deleted meanwhile.
    const auto finish = [self = QPointer<BackupSettings>(this), promise] {
        if (self) {
            self->m_busy = false;
            self->m_button->setEnabled(true);
        }
        promise->finish();
    };
    // Without a section there is no window to show the error over, so the flow just ends.
    const auto fail = [self = QPointer<BackupSettings>(this), finish](std::exception_ptr error) {
        if (self)
            self->Fail(error, finish);
        else
            finish();
    };
    // Every step's failure lands in fail; the chain goes on only through the steps' own answers.
    // Running out of memory is not reported, but the section still becomes idle.
    const auto step = [fail, finish](const std::function<void()>& body) {
        try {
            body();
        } catch (const std::bad_alloc&) {
            finish();
            throw;
        } catch (...) {
            fail(std::current_exception());
        }
    };

    // The default list looks up the open store when it runs, not here.
    BackupList list = m_list ? m_list : BackupList([] { return OpenData::Current().Backups().List(); });
    QFuture<QList<BackupEntry>> listing;
    try {
        listing = Async::Run<QList<BackupEntry>>(std::move(list));
    } catch (...) {
        // A listing that can't even be started becomes a failed future, so it takes the same path
        // to the error dialog as one that fails while running.
        listing = Async::FromException<QList<BackupEntry>>(std::current_exception());
    }
    // Callbacks capture by value because they run after this method has returned; the bodies given
    // to step capture by reference because step calls them at once. Each callback needs its own
    // step, since the try block of the outer one has long been left when the inner callback runs.
    SettingsFutures::OnFinished(this, listing, [this, step, finish](const QFuture<QList<BackupEntry>>& listed) {
        step([&] {
            const QList<BackupEntry> entries = Async::Await(listed); // a failure throws here
            SettingsFutures::OnFinished(this, ChooseAsync(entries), [this, step, finish](const auto& chosenFuture) {
                const std::optional<BackupEntry> chosen =
                    SettingsFutures::ResultOf(chosenFuture).value_or(std::nullopt);
                // A cancelled choice and a missing result both arrive as none and end the flow
                // without a message.
                if (!chosen) {
                    finish();
                    return;
                }
                step([&] {
                    SettingsFutures::OnFinished(
                        this, ConfirmAsync(*chosen), [this, step, finish, chosen](const QFuture<bool>& answer) {
                            // A missing answer counts as no: nothing is restored without an
                            // explicit yes.
                            if (!SettingsFutures::ResultOf(answer).value_or(false)) {
                                finish();
                                return;
                            }
                            step([&] {
                                // Inside step, so a restore procedure that throws right away is
                                // reported like one whose future fails.
                                SettingsFutures::OnFinished(this, m_restore(chosen->Path),
                                                            [step, finish](const QFuture<void>& restored) {
                                                                step([&] {
                                                                    // Rethrows the failure of the restore, which step
                                                                    // hands to fail; finish is then reached through the
                                                                    // error dialog instead of the next line.
                                                                    Async::Await(restored);
                                                                    finish();
                                                                });
                                                            });
                            });
                        });
                });
            });
        });
    });
    return idle;
}

// Logs the type of the error only and shows a general message. finish waits for that dialog to
// close, so the restore button stays disabled while it is open.
void BackupSettings::Fail(std::exception_ptr error, const std::function<void()>& finish)
{
    Logging::AppLog::RestoreFailed(Logging::AppLog::For(QStringLiteral("Store")), Foundation::ErrorTypeName(error));
    SettingsFutures::OnFinished(this, ShowErrorAsync(this, Strings::Get(QStringLiteral("Backup_CatalogError"))),
                                [finish](const QFuture<void>&) { finish(); });
}

// Shows the entries in a list inside a content dialog. The selection is copied into shared storage
// when the dialog finishes and handed out only if the primary button closed it.
QFuture<std::optional<BackupEntry>> BackupSettings::ChooseAsync(const QList<BackupEntry>& entries)
{
    auto* list = new QListWidget;
    Controls::Automation::SetId(list, QStringLiteral("BackupList"));
    Controls::Automation::SetName(list, Strings::Get(QStringLiteral("Backup_Title")));
    list->setMaximumHeight(280);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int i = 0; i < entries.size(); ++i) {
        const BackupEntry& entry = entries[i];
        auto* item = new QListWidgetItem(
            Strings::Format(QStringLiteral("Backup_Entry"),
                            {LongDate(entry), Strings::Plural(QStringLiteral("Backup_Count"), entry.TodoCount)}),
            list);
        // The second of three entries stores 1 and is later read back as entries[1].
        item->setData(EntryRole, i);
    }
    auto* stack = new QWidget;
    stack->setMinimumWidth(320);
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // With no backups the dialog still opens, with a text saying so; nothing can be selected, so
    // the restore button stays disabled and only cancelling is left.
    auto* text = new QLabel(
        Strings::Get(entries.isEmpty() ? QStringLiteral("Backup_Empty") : QStringLiteral("Backup_Select")), stack);
    text->setObjectName(QStringLiteral("BackupChoiceText"));
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(list);

    ContentDialogRequest request;
    request.Title = Strings::Get(QStringLiteral("Backup_Title"));
    request.PrimaryButtonText = Strings::Get(QStringLiteral("Backup_Restore"));
    request.CloseButtonText = Strings::Get(QStringLiteral("Dialog_Cancel"));
    // Makes cancelling the default answer rather than restoring.
    request.DefaultButton = ContentDialogButton::Close;
    QDialog* dialog = ContentDialogService::Create(this, request);
    dialog->setObjectName(QStringLiteral("BackupChoice"));
    ReplaceContent(dialog, stack);
    auto* primary = dialog->findChild<QPushButton*>(QStringLiteral("PrimaryButton"));
    // Nothing is selected yet; the handler below enables the button once exactly one row is.
    primary->setEnabled(false);
    QObject::connect(list, &QListWidget::itemSelectionChanged, dialog, [list, primary] {
        const QList<QListWidgetItem*> selected = list->selectedItems();
        primary->setEnabled(selected.size() == 1 && selected.front()->data(EntryRole).isValid());
    });
    // The selection is read when the dialog finishes, before it is deleted.
    auto chosen = std::make_shared<std::optional<BackupEntry>>();
    // Must be connected before Open connects its own handler: Qt calls them in the order of
    // connection, and Open's ends the future, which runs the continuation below at once. The other
    // way round, that would read an empty choice.
    QObject::connect(dialog, &QDialog::finished, dialog, [list, entries, chosen] {
        const QList<QListWidgetItem*> selected = list->selectedItems();
        if (selected.size() == 1) {
            const QVariant index = selected.front()->data(EntryRole);
            if (index.isValid() && index.toInt() >= 0 && index.toInt() < entries.size())
                *chosen = entries[index.toInt()];
        }
    });
    // A row may be selected when the user cancels, so the stored choice counts only together with
    // Primary.
    return Open(dialog).then([chosen](ContentDialogResult result) {
        return result == ContentDialogResult::Primary ? *chosen : std::optional<BackupEntry>();
    });
}

QFuture<bool> BackupSettings::ConfirmAsync(const BackupEntry& entry)
{
    ContentDialogRequest request;
    request.Title = Strings::Get(QStringLiteral("Backup_ConfirmTitle"));
    request.Content = Strings::Format(QStringLiteral("Backup_ConfirmContent"), {LongDate(entry)}) +
                      QStringLiteral("\r\n\r\n") + Strings::Get(QStringLiteral("Backup_SyncContent"));
    request.PrimaryButtonText = Strings::Get(QStringLiteral("Backup_Restore"));
    request.CloseButtonText = Strings::Get(QStringLiteral("Dialog_Cancel"));
    request.DefaultButton = ContentDialogButton::Close;
    QFuture<ContentDialogResult> shown;
    // The replaceable dialog service serves this confirmation alone; the choice and the error
    // message always open a real dialog.
    if (m_dialogs) {
        shown = m_dialogs->ShowAsync(this, request);
    } else {
        QDialog* dialog = ContentDialogService::Create(this, request);
        Controls::Automation::SetId(dialog, QStringLiteral("BackupConfirmation"));
        shown = Open(dialog);
    }
    // Closing the dialog in any other way than by the primary button is a no.
    return shown.then([](ContentDialogResult result) { return result == ContentDialogResult::Primary; });
}

QFuture<void> BackupSettings::ShowErrorAsync(QWidget* root, const QString& message)
{
    ContentDialogRequest request;
    request.Title = Strings::Get(QStringLiteral("Backup_Title"));
    request.Content = message;
    request.CloseButtonText = Strings::Get(QStringLiteral("Dialog_OK"));
    request.DefaultButton = ContentDialogButton::Close;
    QDialog* dialog = ContentDialogService::Create(root, request);
    dialog->setObjectName(QStringLiteral("BackupErrorDialog"));
    // The close button is the only one.
    if (auto* primary = dialog->findChild<QPushButton*>(QStringLiteral("PrimaryButton")))
        primary->hide();
    // Which button closed the dialog doesn't matter, so the result is dropped and the future only
    // tells that it is closed.
    return Open(dialog).then([](ContentDialogResult) {});
}

} // namespace Quillmere::Tasks::App
