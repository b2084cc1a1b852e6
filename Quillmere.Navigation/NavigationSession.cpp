/*
 * Runs keyboard navigation for one root widget while it is shown. Show and hide events of the root
 * switch it on and off; while it is active, focus changes reach OnFocusChanged, which registers a
 * focused text box and keeps its field session in m_fields. Keys arrive through a field session's
 * leave callback or through OnRootKey, and both paths end in TryNavigate. Field sessions are
 * disposed at once but deleted later, because the request can come from inside their own handlers.
 */
#include "Quillmere.Navigation/NavigationSession.h"

#include "Quillmere.Navigation/CursorNavigation.h"
#include "Quillmere.Navigation/FieldGeometry.h"
#include "Quillmere.Navigation/FieldSession.h"
#include "Quillmere.Navigation/FocusReason.h"
#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Navigation/PopupOwnership.h"
#include "Quillmere.Navigation/TextFieldAdapter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace Quillmere::Navigation {

// Construction does not activate the session. A root that is already visible gets no new Show
// event and needs a call to Activate.
NavigationSession::NavigationSession(QWidget* root, std::shared_ptr<CursorNavigationOptions> options)
    : m_root(root), m_options(std::move(options))
{
    if (!root)
        throw ArgumentNullError(QStringLiteral("root"));
    if (!m_options)
        throw ArgumentNullError(QStringLiteral("options"));
    // Installed before any field is entered, since EnterFocus depends on the recorded reason.
    FocusReason::Install();
    // shown and hidden stand for the root entering and leaving the window
    root->installEventFilter(this);
}

NavigationSession::~NavigationSession()
{
    Dispose();
}

bool NavigationSession::Enabled() const
{
    return m_options && m_options->Enabled;
}

bool NavigationSession::IsActive() const
{
    return m_active;
}

bool NavigationSession::IsDisposed() const
{
    return m_disposed;
}

QWidget* NavigationSession::Root() const
{
    return m_root;
}

bool NavigationSession::InWindow() const
{
    // A window has no handle until its native window is created, so a root that was built but not
    // yet shown counts as outside.
    return m_root && m_root->window()->windowHandle() != nullptr;
}

QWidget* NavigationSession::FocusedElement() const
{
    // This is the window's own focus widget, which Qt remembers even while the window is inactive.
    return m_root ? m_root->window()->focusWidget() : nullptr;
}

void NavigationSession::Activate()
{
    if (m_disposed || m_active || !Enabled() || !m_root)
        return;
    m_active = true;
    m_focusChanged =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
    // A box focused before activation causes no further focus change, so it is picked up here.
    RegisterFocusedField(false);
}

void NavigationSession::Deactivate()
{
    if (!m_active)
        return;
    // Cleared first, so that a callback running during the teardown meets an inactive session and
    // TryNavigate refuses it.
    m_active = false;
    disconnect(m_focusChanged);
    // The map is emptied before the loop, so a RemoveField call made during disposal finds nothing
    // and cannot disturb the iteration.
    auto fields = std::move(m_fields);
    m_fields.clear();
    // a field session may be inside its own event handler (a Navigate callback that ends the session)
    for (auto& [box, field] : fields) {
        field->Dispose();
        field.release()->deleteLater();
    }
    m_pending = nullptr;
}

void NavigationSession::Dispose()
{
    if (m_disposed)
        return;
    Deactivate();
    // Set before Release, so that a nested Dispose call would return at once, and Activate refuses
    // from here on.
    m_disposed = true;
    if (m_root) {
        CursorNavigation::Release(m_root, this);
        m_root->removeEventFilter(this);
    }
}

bool NavigationSession::IsExcluded(const QWidget* element) const
{
    if (!m_options)
        return false;
    // An excluded widget takes everything inside it along. Entries whose widget has been destroyed
    // are null and are skipped.
    for (const QPointer<QWidget>& excluded : m_options->Excluded)
        if (excluded && Contains(excluded, element))
            return true;
    return false;
}

bool NavigationSession::Contains(const QWidget* root, const QWidget* element)
{
    return root && element && (root == element || root->isAncestorOf(element));
}

bool NavigationSession::MayLeaveField(const TextFieldAdapter& textBox, int virtualKey)
{
    return FieldGeometry::Decide(textBox, NavigationPolicy::ArrowInput(virtualKey)) == NavigationOutcome::Leave;
}

bool NavigationSession::HasModifiers()
{
    return KeyState::IsDown(17) || KeyState::IsDown(16) || KeyState::IsDown(18);
}

FieldSession* NavigationSession::FieldOf(const QWidget* textBox) const
{
    const auto it = m_fields.find(textBox);
    return it == m_fields.end() ? nullptr : it->second.get();
}

bool NavigationSession::TryNavigate(QWidget* element, int virtualKey)
{
    // Tested for each key and not remembered from registration: the options can be disabled, an
    // exclusion added or a popup opened while a field session lives on.
    if (m_disposed || !m_active || !Enabled() || !InWindow() || !Contains(m_root, element) || IsExcluded(element) ||
        PopupOwnership::BlocksInput(m_root))
        return false;
    return m_options->Navigate && m_options->Navigate(element, virtualKey);
}

void NavigationSession::RegisterFocusedField(bool beginEdit)
{
    if (m_disposed || !Enabled() || !InWindow())
        return;
    QWidget* focused = FocusedElement();
    auto box = TextFieldAdapter::Of(focused);
    // One box must not be managed twice, or two field sessions would each change its read-only
    // state and its visual property.
    if (!box || !Contains(m_root, focused) || IsExcluded(focused) ||
        CursorNavigation::HasNestedSession(m_root, focused))
        return;
    FieldSession* field = FieldOf(focused);
    // The read-only test below is for new boxes only: one already managed is read-only whenever it
    // navigates.
    if (!field) {
        // a box that is read-only by its own design is never managed
        if (box->IsReadOnly())
            return;
        auto created = std::make_unique<FieldSession>(
            focused, [this](QWidget* textBox, int key) { return TryNavigate(textBox, key); },
            [this](QWidget* textBox) { RemoveField(textBox); });
        // the session's child: one released to deleteLater still goes with the session
        created->setParent(this);
        // The map owns the field session besides its parent. A QObject leaves its parent when
        // deleted, so it is not deleted twice.
        field = created.get();
        m_fields.emplace(focused, std::move(created));
        // a destroyed box is forgotten with its field session
        connect(focused, &QObject::destroyed, this, [this, focused] { RemoveField(focused); });
    }
    if (beginEdit)
        field->BeginEdit();
    else
        field->EnterFocus();
}

void NavigationSession::RemoveField(QWidget* textBox)
{
    // The pointer serves as a lookup key and is not dereferenced, which allows calls from the
    // destroyed signal. By then the guarded pointer in the field session is null, and its Dispose
    // leaves the box alone.
    const auto it = m_fields.find(textBox);
    if (it == m_fields.end())
        return;
    std::unique_ptr<FieldSession> field = std::move(it->second);
    m_fields.erase(it);
    field->Dispose();
    // the removal may come from inside the field session's own event handler
    field.release()->deleteLater();
}

bool NavigationSession::FocusForEditing(QWidget* field)
{
    if (!field)
        throw ArgumentNullError(QStringLiteral("field"));
    if (m_disposed || !m_active || !InWindow() || IsExcluded(field))
        return CursorNavigation::FocusProgrammatically(field);
    // Read before focusing. A field that already has the focus causes no focus change to use up
    // m_pending, so it is cleared below; left set, it could make a later visit start in editing.
    const bool alreadyFocused = FocusedElement() == field;
    // Set before the focus call, because the focus change can be signalled inside it:
    // OnFocusChanged then begins editing instead of entering the field as keyboard navigation.
    m_pending = field;
    if (!CursorNavigation::FocusProgrammatically(field)) {
        m_pending = nullptr;
        return false;
    }
    // If OnFocusChanged has already registered the field, this reuses its field session; if the
    // focus did not move, this call is what begins the editing.
    RegisterFocusedField(true);
    if (alreadyFocused)
        m_pending = nullptr;
    return true;
}

void NavigationSession::OnFocusChanged(QWidget* now)
{
    try {
        // Changes that do not concern this root return before m_pending is taken, so a pending
        // request survives them, for instance a null widget when the application loses focus.
        if (!m_active || !now || now != FocusedElement() || !Contains(m_root, now))
            return;
        QWidget* pending = m_pending;
        m_pending = nullptr;
        RegisterFocusedField(pending == now);
    } catch (...) {
        CursorNavigation::ReportFailure("NavigationSession focus", std::current_exception());
    }
}

bool NavigationSession::OnRootKey(QKeyEvent* event)
{
    if (m_disposed || !m_active || !Enabled() || HasModifiers() || !InWindow() || PopupOwnership::BlocksInput(m_root))
        return false;
    QWidget* focused = FocusedElement();
    if (!focused || !Contains(m_root, focused) || IsExcluded(focused))
        return false;
    const int key = CursorNavigation::VirtualKeyOf(*event);
    // An unmanaged box asks about its key as an arrow, and other keys count as Down: Enter in a
    // read-only box gives Leave and goes on to the Navigate callback.
    if (auto box = TextFieldAdapter::Of(focused)) {
        // a managed box decides its keys itself
        if (FieldOf(focused) || !MayLeaveField(*box, key))
            return false;
    }
    const bool handled = TryNavigate(focused, key);
    if (handled)
        event->accept();
    return handled;
}

bool NavigationSession::eventFilter(QObject* watched, QEvent* event)
{
    try {
        if (watched != m_root)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            return OnRootKey(static_cast<QKeyEvent*>(event));
        case QEvent::Show:
            // Spontaneous show and hide events come from the window system, as when minimizing,
            // and leave the session as it is.
            if (!event->spontaneous())
                Activate();
            break;
        case QEvent::Hide:
            if (!event->spontaneous())
                Deactivate();
            break;
        default:
            break;
        }
    } catch (...) {
        CursorNavigation::ReportFailure("NavigationSession key", std::current_exception());
    }
    return false;
}

} // namespace Quillmere::Navigation
