/*
 * Keeps the general settings and their controls in step in both directions. Attach hooks up the
 * theme and Quick Entry signals and the shortcut box's keys, then copies the stored values into
 * the controls; the choice handlers carry a user's change the other way. The reflecting flags
 * separate the two directions, because setting a control from code raises the same signal as a
 * click. Key presses reach ReadShortcutPress through the event filter or the dispatcher's router,
 * and m_held gathers modifiers until another key completes a chord. Detach undoes Attach and needs
 * the page to be still there.
 */
#include "Quillmere.Tasks.App/Settings/SettingsControls.h"

#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Lists/OpenData.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Controls/InfoBar.h"
#include "Quillmere.Tasks.App/Keyboard/KeyDispatcher.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Platform/VirtualKeys.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryHost.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Controls/UiActionFailure.h"
#include "Quillmere.Tasks.App/Settings/SettingsPage.h"
#include "Quillmere.Tasks.Core/HotKey.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QLineEdit>

namespace Quillmere::Tasks::App {

namespace {

// Checks the first button whose tag equals the given one. With no match the whole group is
// cleared, so an unknown stored value does not show as some other choice.
void SelectByTag(QButtonGroup* group, const QString& tag)
{
    QAbstractButton* match = nullptr;
    for (QAbstractButton* button : group->buttons()) {
        if (button->property("tag").toString() == tag) {
            match = button;
            break;
        }
    }
    if (match != nullptr) {
        match->setChecked(true);
        return;
    }
    // None matches: no button is selected.
    const bool exclusive = group->exclusive();
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for the
    // loop and put back after it.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(false);
    group->setExclusive(exclusive);
}

// Both kinds of failure arrive through done: a throw while starting calls it before this function
// returns, a later one calls it from the finished signal. The bool result is not read; only an
// exception counts as failure.
void DefaultLogbookMode(const QString& mode, std::function<void(std::exception_ptr)> done)
{
    QFuture<bool> future;
    try {
        future = OpenData::Current().SetLogbookModeAsync(mode);
    } catch (...) {
        done(std::current_exception());
        return;
    }
    auto* watcher = new QFutureWatcher<bool>();
    // Connected before setFuture, since a future that has already finished could otherwise signal
    // with nobody listening. The watcher has no parent and so deletes itself here.
    QObject::connect(watcher, &QFutureWatcher<bool>::finished, watcher, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        try {
            // The future is finished by now, so this does not block; it is called to rethrow an
            // exception stored in the future.
            watcher->future().waitForFinished();
            done(nullptr);
        } catch (...) {
            done(std::current_exception());
        }
    });
    watcher->setFuture(future);
}

} // namespace

SettingsControls::SettingsControls(SettingsPage* page)
    : QObject(nullptr), m_page(page), m_setLogbookMode(&DefaultLogbookMode)
{
}

SettingsControls::~SettingsControls()
{
    Detach();
}

void SettingsControls::Attach()
{
    if (m_attached)
        return;
    m_attached = true;
    m_themeConnection = connect(&ThemeService::Instance(), &ThemeService::Changed, this,
                                [this](ElementTheme theme) { ReflectTheme(theme); });
    m_stateConnection = connect(&QuickEntryHost::Instance(), &QuickEntryHost::StateChanged, this,
                                &SettingsControls::ShowQuickEntryShortcut);
    QLineEdit* box = m_page->ShortcutBox();
    box->installEventFilter(this);
    // In a window of the key dispatcher, chords never reach a text box: the box's own router reads them.
    m_routerId = Keyboard::KeyDispatcher::Instance().AddPreview(box, [this, box](const Keyboard::KeyInput& input) {
        if (input.Event == nullptr || input.Focus != box)
            return false;
        return ReadShortcutPress(*input.Event, input.Event->type() == QEvent::KeyPress);
    });
    // The settings may have changed while detached, when no signal was heard, so every control is
    // filled afresh.
    ReflectTheme(ThemeService::Current());
    ReflectLogbookMode();
    ReflectGroupToday();
    ShowQuickEntryShortcut();
}

void SettingsControls::Detach()
{
    if (!m_attached)
        return;
    m_attached = false;
    disconnect(m_themeConnection);
    disconnect(m_stateConnection);
    if (QLineEdit* box = m_page->ShortcutBox())
        box->removeEventFilter(this);
    Keyboard::KeyDispatcher::Instance().Remove(m_routerId);
    m_routerId = 0;
    // Releases are no longer seen once the filter and the router are gone; a modifier left here
    // would still count as held after the next Attach.
    m_held.clear();
}

void SettingsControls::ReportFailure(const QString& action, std::exception_ptr error)
{
    UiActionFailure::Report(action, error, UiActionFailure::OnInfoBar(m_page->FailureBar()));
}

// ---- theme ----

std::optional<ElementTheme> SettingsControls::ParseThemeTag(const QString& tag)
{
    if (tag == QLatin1String("Default") || tag == QLatin1String("0"))
        return ElementTheme::Default;
    if (tag == QLatin1String("Light") || tag == QLatin1String("1"))
        return ElementTheme::Light;
    if (tag == QLatin1String("Dark") || tag == QLatin1String("2"))
        return ElementTheme::Dark;
    return std::nullopt;
}

void SettingsControls::ReflectTheme(ElementTheme theme)
{
    // setChecked emits its signals before it returns, so the flag has to cover no more than this
    // call.
    m_reflectingTheme = true;
    SelectByTag(m_page->ThemeChoice(), ThemeService::Name(theme));
    m_reflectingTheme = false;
}

void SettingsControls::OnThemeChoiceChanged()
{
    if (m_reflectingTheme)
        return;
    QAbstractButton* button = m_page->ThemeChoice()->checkedButton();
    if (button == nullptr || !button->property("tag").canConvert<QString>())
        return;
    const std::optional<ElementTheme> theme = ParseThemeTag(button->property("tag").toString());
    if (!theme)
        return;
    UiActionFailure::Guard(
        QStringLiteral("SetTheme"), [&] { ThemeService::Set(*theme); },
        UiActionFailure::OnInfoBar(m_page->FailureBar()));
}

// ---- logbook ----

void SettingsControls::ReflectLogbookMode()
{
    m_reflectingLogbook = true;
    SelectByTag(m_page->LogbookChoice(), AppSettings::Current().LogbookMoveCompleted());
    m_reflectingLogbook = false;
}

void SettingsControls::OnLogbookChoiceChanged()
{
    if (!m_attached || m_reflectingLogbook)
        return;
    QAbstractButton* button = m_page->LogbookChoice()->checkedButton();
    if (button == nullptr)
        return;
    const QString mode = button->property("tag").toString();
    if (mode.isEmpty())
        return;
    // The setter may answer after this object is gone; the pointer then reads null and the answer
    // is dropped.
    QPointer<SettingsControls> self(this);
    m_setLogbookMode(mode, [self](std::exception_ptr error) {
        if (!self || !error)
            return;
        self->ReportFailure(QStringLiteral("SetLogbookMode"), error);
        // The button already shows the user's pick, so a failure has to put the stored mode back;
        // a success leaves nothing to do.
        self->ReflectLogbookMode();
    });
}

// ---- group Today ----

void SettingsControls::ReflectGroupToday()
{
    m_reflectingGroup = true;
    m_page->GroupTodayBox()->setChecked(AppSettings::Current().GroupTodayByProjectOrArea);
    m_reflectingGroup = false;
}

void SettingsControls::OnGroupTodayChanged()
{
    if (!m_attached || m_reflectingGroup)
        return;
    AppSettings& settings = AppSettings::Current();
    const bool wanted = m_page->GroupTodayBox()->checkState() == Qt::Checked;
    if (wanted == settings.GroupTodayByProjectOrArea)
        return;
    // Save takes no argument, so the new value has to be in the settings object first. If it
    // throws, the old value must return there before ReflectGroupToday reads it, or the box would
    // keep the unsaved state.
    settings.GroupTodayByProjectOrArea = wanted;
    try {
        settings.Save();
    } catch (...) {
        settings.GroupTodayByProjectOrArea = !wanted;
        ReportFailure(QStringLiteral("SetGroupToday"), std::current_exception());
        ReflectGroupToday();
        return;
    }
    // Reached only after a successful save, so whoever hears the page's signal finds the new value
    // in the settings.
    m_page->NotifyGroupTodayChanged();
}

// ---- Quick Entry shortcut ----

void SettingsControls::ShowQuickEntryShortcut()
{
    const Core::HotKey shortcut =
        Keyboard::Shortcuts::QuickEntry(AppSettings::Current().QuickEntryShortcut.value_or(QString()));
    m_page->ShortcutBox()->setText(shortcut.ToString());
    Controls::InfoBar* notice = m_page->ShortcutNotice();
    // Tested before IsRegistered, so a refused chord is named in the notice while the box goes on
    // showing the chord from the setting.
    const std::optional<Core::HotKey> refused = QuickEntryHost::LastRefused();
    if (!QuickEntryHost::CanRegister()) {
        notice->SetMessage(Strings::Get(QStringLiteral("Settings_ShortcutNotRegistered")));
        notice->Open();
    } else if (refused) {
        notice->SetMessage(Strings::Format(QStringLiteral("Settings_ShortcutTaken"), {refused->ToString()}));
        notice->Open();
    } else if (!QuickEntryHost::IsRegistered()) {
        notice->SetMessage(Strings::Format(QStringLiteral("Settings_ShortcutTaken"), {shortcut.ToString()}));
        notice->Open();
    } else {
        notice->Close();
    }
}

// Folds left and right keys together, so m_held has one entry per modifier: 162 and 163 both
// become 17. Releasing one of two held Shift keys therefore removes the shared 16, and
// ReadShortcutPress then relies on KeyState for the other.
std::int32_t SettingsControls::NormalizeKey(std::int32_t key)
{
    switch (key) {
    case 160:
    case 161:
        return 16;
    case 162:
    case 163:
        return 17;
    case 164:
    case 165:
        return 18;
    case 92:
        return 91;
    default:
        return key;
    }
}

bool SettingsControls::ReadShortcutPress(const QKeyEvent& event, bool down)
{
    if (event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab)
        return false;
    const std::int32_t key = NormalizeKey(Platform::VirtualKeys::FromEvent(event).Key);
    // A modifier alone is taken but does not end the recording; it only updates the set that the
    // next ordinary key is combined with.
    if (key == 16 || key == 17 || key == 18 || key == 91) {
        if (down)
            m_held.insert(key);
        else
            m_held.remove(key);
        return true;
    }
    if (!down)
        return true;
    // A modifier pressed before the box had the focus is missing from m_held, so the live key
    // state is asked as well.
    const auto held = [this](std::int32_t normalised, std::initializer_list<int> keys) {
        if (m_held.contains(normalised))
            return true;
        for (const int k : keys) {
            if (Navigation::KeyState::IsDown(k))
                return true;
        }
        return false;
    };
    // The flags go in as Control, Alt, Shift, Windows. For example, 162 and 164 held down are
    // stored as 17 and 18, and key 65 then gives FromPress(true, true, false, false, 65).
    const std::optional<Core::HotKey> hotKey =
        Core::HotKey::FromPress(held(17, {17}), held(18, {18}), held(16, {16}), held(91, {91, 92}), key);
    // A press that makes no hot key is still taken, so it types nothing into the box and leaves
    // the setting alone.
    if (!hotKey)
        return true;
    UiActionFailure::Guard(
        QStringLiteral("SetQuickEntryShortcut"), [&] { QuickEntryHost::SetShortcut(hotKey); },
        UiActionFailure::OnInfoBar(m_page->FailureBar()));
    return true;
}

bool SettingsControls::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_page->ShortcutBox()) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (ReadShortcutPress(*static_cast<QKeyEvent*>(event), event->type() == QEvent::KeyPress)) {
                event->accept();
                return true;
            }
            break;
        case QEvent::ShortcutOverride:
            // Every key but Tab belongs to the recorder, before any window shortcut sees it.
            if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Tab) {
                event->accept();
                return true;
            }
            break;
        case QEvent::FocusOut:
            // After the focus has left, a release goes to another widget; without this the
            // modifier would stay in the set and join the next chord.
            m_held.clear();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Quillmere::Tasks::App
