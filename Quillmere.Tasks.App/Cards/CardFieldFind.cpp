/*
 * A find and replace bar for one card text field, worked through the field's CardFieldEditor.
 * TryHandleKey decides which of the card's two bars a key belongs to and opens it or passes the
 * key on to the open one. While open, m_current holds the position of the current match, or a
 * negative value for none, and Find and Replace both start from it and update it. Open saves the
 * field's unfocused highlight and Close puts it back, so the two belong together.
 */
#include "Quillmere.Tasks.App/Cards/CardFieldFind.h"

#include "Quillmere.Navigation/KeyState.h"
#include "Quillmere.Tasks.App/Controls/Glyphs.h"
#include "Quillmere.Tasks.App/Keyboard/Shortcuts.h"
#include "Quillmere.Tasks.App/Platform/VirtualKeys.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.Core/FieldTextSearch.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace Quillmere::Tasks::App::Controls {

using Keyboard::ShortcutCommand;
using Keyboard::Shortcuts;
using Navigation::KeyState;

namespace {

// The tip is also the accessible name, since a button's text may be just an arrow or empty.
QToolButton* Button(QWidget* parent, const QString& name, const QString& text, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    return button;
}

} // namespace

CardFieldFind::CardFieldFind(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CardFieldFind"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(2);

    auto* findRow = new QHBoxLayout();
    findRow->setSpacing(2);
    m_query = new QLineEdit(this);
    m_query->setObjectName(QStringLiteral("CardFindQuery"));
    m_query->setPlaceholderText(Strings::Get(QStringLiteral("CardFind_Query")));
    m_query->setAccessibleName(m_query->placeholderText());
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("CardFindStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_previous = Button(this, QStringLiteral("CardFindPrevious"), QStringLiteral("\u25B2"),
                        Strings::Get(QStringLiteral("CardFind_Previous")));
    m_next = Button(this, QStringLiteral("CardFindNext"), QStringLiteral("\u25BC"),
                    Strings::Get(QStringLiteral("CardFind_Next")));
    m_close = Button(this, QStringLiteral("CardFindClose"), QString(), Strings::Get(QStringLiteral("CardFind_Close")));
    // Gives the close button its icon in place of a text, so it must come after the button is
    // made.
    TintClose();
    findRow->addWidget(m_query, 1);
    findRow->addWidget(m_status);
    findRow->addWidget(m_previous);
    findRow->addWidget(m_next);
    findRow->addWidget(m_close);
    layout->addLayout(findRow);

    m_replaceRow = new QWidget(this);
    m_replaceRow->setObjectName(QStringLiteral("CardFindReplaceRow"));
    auto* replaceRow = new QHBoxLayout(m_replaceRow);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    replaceRow->setSpacing(2);
    m_replacement = new QLineEdit(m_replaceRow);
    m_replacement->setObjectName(QStringLiteral("CardFindReplacement"));
    m_replacement->setPlaceholderText(Strings::Get(QStringLiteral("CardFind_Replacement")));
    m_replacement->setAccessibleName(m_replacement->placeholderText());
    m_replace =
        Button(m_replaceRow, QStringLiteral("CardFindReplace"), Strings::Get(QStringLiteral("CardFind_Replace")),
               Strings::Get(QStringLiteral("CardFind_Replace")));
    m_replaceAll =
        Button(m_replaceRow, QStringLiteral("CardFindReplaceAll"), Strings::Get(QStringLiteral("CardFind_ReplaceAll")),
               Strings::Get(QStringLiteral("CardFind_ReplaceAll")));
    replaceRow->addWidget(m_replacement, 1);
    replaceRow->addWidget(m_replace);
    replaceRow->addWidget(m_replaceAll);
    layout->addWidget(m_replaceRow);
    m_replaceRow->hide();

    // Typing searches from the start of the selection, not past it, so a match can grow with the
    // query: with "ca" found at 0, typing "car" looks from 0 again.
    connect(m_query, &QLineEdit::textChanged, this, [this] { Find(false, true); });
    connect(m_previous, &QToolButton::clicked, this, [this] { Find(true, false); });
    connect(m_next, &QToolButton::clicked, this, [this] { Find(false, false); });
    connect(m_close, &QToolButton::clicked, this, [this] { Close(true); });
    connect(m_replace, &QToolButton::clicked, this, [this] { Replace(false); });
    connect(m_replaceAll, &QToolButton::clicked, this, [this] { Replace(true); });

    // An explicit hide keeps the bar closed when its parent is shown. The isHidden tests below use
    // this state to tell open from closed.
    QWidget::setVisible(false);
}

// Answers whether the key was handled. Find and replace chords go to the bar of the field with the
// focus; other keys are offered to an open bar only while that bar or its field has the focus.
bool CardFieldFind::TryHandleKey(CardFieldFind* titleBar, CardFieldFind* notesBar, QWidget* titleBox, QWidget* notesBox,
                                 QKeyEvent* event)
{
    if (!event)
        return false;
    const QWidget* focused = QApplication::focusWidget();
    CardFieldFind* open = titleBar && !titleBar->isHidden()   ? titleBar
                          : notesBar && !notesBar->isHidden() ? notesBar
                                                              : nullptr;
    const bool control = KeyState::IsDown(17);
    const bool alt = KeyState::IsDown(18);
    const bool shift = KeyState::IsDown(16);
    const bool windows = KeyState::IsDown(91) || KeyState::IsDown(92);
    const int key = Platform::VirtualKeys::FromEvent(*event).Key;
    const bool find = Shortcuts::Is(ShortcutCommand::FindText, key, control, alt, shift, windows);
    const bool replace = Shortcuts::Is(ShortcutCommand::ReplaceText, key, control, alt, shift, windows);

    if (!find && !replace) {
        if (open && open->OwnsFocus(focused))
            return open->HandleOpen(key, shift, control, alt, windows);
        return false;
    }

    const auto inside = [focused](const QWidget* box) {
        return box && focused && (focused == box || box->isAncestorOf(focused));
    };
    // The field with the focus decides first. If the focus is in the open bar itself, that bar is
    // the target, so the chords can switch its replace row on or off.
    CardFieldFind* target = inside(titleBox)                   ? titleBar
                            : inside(notesBox)                 ? notesBar
                            : open && open->OwnsFocus(focused) ? open
                                                               : nullptr;
    if (!target)
        return false;
    // At most one bar stays open after a chord. The focus is not handed back to the old field, as
    // the target takes it next.
    if (open && open != target)
        open->Close(false);
    target->Open(replace);
    return true;
}

bool CardFieldFind::HandleOpen(int key, bool shift, bool control, bool alt, bool windows)
{
    // While the focus is in the bar or its field, the CloseCard chord closes the bar and is
    // reported as handled.
    if (Shortcuts::Is(ShortcutCommand::CloseCard, key, control, alt, shift, windows)) {
        Close(true);
        return true;
    }
    const bool previous = Shortcuts::Is(ShortcutCommand::FindPrevious, key, control, alt, shift, windows);
    if (previous || Shortcuts::Is(ShortcutCommand::FindNext, key, control, alt, shift, windows)) {
        Find(previous, false);
        return true;
    }
    // Only the query box confirms a search; in the field or the replacement box the same key is
    // left unhandled. Shift searches backward.
    if (Shortcuts::Is(ShortcutCommand::ConfirmFieldFind, key, control, alt, shift, windows) &&
        QApplication::focusWidget() == m_query) {
        Find(shift, false);
        return true;
    }
    return false;
}

// The edited field counts as part of the bar, so the find chords keep working after the user
// clicks back into the text.
bool CardFieldFind::OwnsFocus(const QWidget* element) const
{
    if (!element)
        return false;
    if (m_editor && element == m_editor->Element())
        return true;
    return element == this || isAncestorOf(element);
}

void CardFieldFind::Open(bool replace)
{
    if (!m_editor)
        return;
    // Only a closed bar goes through this setup. On an open one it would save the copied highlight
    // as if it were the field's own, and Close could not restore the real one.
    if (isHidden()) {
        Q_EMIT CommitRequested();
        setVisible(true);
        // The order matters: the highlight is saved before UpdateHighlight overwrites it, and the
        // bar is shown before that because UpdateHighlight does nothing while hidden.
        m_savedHighlight = m_editor->UnfocusedHighlight();
        UpdateHighlight();
        // A position from an earlier opening may no longer fit the text, so the search begins at
        // the selection.
        m_current = -1;
        Find(false, true);
    }
    m_replaceRow->setVisible(replace);
    m_query->setFocus(Qt::ShortcutFocusReason);
    m_query->selectAll();
}

void CardFieldFind::Close(bool returnFocus)
{
    // Must run before setVisible(false), since a hidden bar no longer restores the colours.
    if (!isHidden() && m_editor && m_savedHighlight)
        m_editor->SetUnfocusedHighlight(*m_savedHighlight);
    m_savedHighlight.reset();
    setVisible(false);
    if (returnFocus && m_editor && m_editor->Element())
        m_editor->Element()->setFocus(Qt::ShortcutFocusReason);
}

void CardFieldFind::UpdateHighlight()
{
    if (!isHidden() && m_editor)
        m_editor->SetUnfocusedHighlight(m_editor->FocusedHighlight());
}

void CardFieldFind::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        UpdateHighlight();
    // The cross is a picture tinted in the palette it was drawn in: a new one draws it again.
    if (event->type() == QEvent::PaletteChange)
        TintClose();
}

void CardFieldFind::TintClose()
{
    // in the enabled colour, also when a closed (disabled) card takes a new palette
    m_close->setIcon(
        QIcon(Glyphs::Pixmap(Glyphs::Text(Glyphs::Cancel), 12, palette().color(QPalette::Active, QPalette::Text))));
}

// Searches for the query and selects the match in the field; without one the selection stays and
// m_current turns negative. An empty query never shows the no-match text.
void CardFieldFind::Find(bool backward, bool fromSelection)
{
    if (!m_editor)
        return;
    const QString query = m_query->text();
    // Starts next to the current match: with a two-unit query at 4, the next search starts from 6
    // and the previous one from 3. Without a current match the field's selection start is used.
    qsizetype start = backward ? m_current - 1 : m_current + query.size();
    if (fromSelection || m_current < 0)
        start = m_editor->SelectionStart();
    m_current = static_cast<int>(Core::FieldTextSearch::Find(m_editor->Text(), query, start, backward));
    if (m_current >= 0)
        m_editor->Select(m_current, static_cast<int>(query.size()));
    m_status->setText(!query.isEmpty() && m_current < 0 ? Strings::Get(QStringLiteral("CardFind_NoMatch")) : QString());
}

// Replaces the current match or all of them and then searches on. If the text comes out unchanged,
// the field is not touched and no commit is requested.
void CardFieldFind::Replace(bool all)
{
    if (!m_editor)
        return;
    const QString text = m_editor->Text();
    const QString query = m_query->text();
    const QString replacement = m_replacement->text();
    const QString changed = all ? Core::FieldTextSearch::ReplaceAll(text, query, replacement)
                                : Core::FieldTextSearch::ReplaceCurrent(text, query, replacement, m_current);
    if (changed != text) {
        // The whole text is swapped in a single replacement, so even a replace of many matches is
        // one edit of the field.
        m_editor->Select(0, static_cast<int>(text.size()));
        m_editor->ReplaceSelection(changed);
        Q_EMIT CommitRequested();
        if (!all)
            m_current += static_cast<int>(replacement.size() - query.size());
    }
    Find(false, false);
}

QString CardFieldFind::StatusText() const
{
    return m_status->text();
}

} // namespace Quillmere::Tasks::App::Controls
