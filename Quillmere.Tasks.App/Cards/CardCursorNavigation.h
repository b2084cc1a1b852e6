#pragma once

#include "Quillmere.Tasks.App/Keyboard/KeyFocus.h"

#include <QList>

#include <cstdint>
#include <functional>
#include <memory>

class QAbstractButton;
class QPlainTextEdit;
class QTextEdit;
class QWidget;

namespace Quillmere::Tasks::App {

class CardTextNavigation;

// Arrow keys inside the open to-do card: one roving tab stop over the card's row of property buttons,
// Up/Down/Left/Right between its text fields at their edges, the chord tests the card's key handlers ask,
// and the caret of a remembered checklist line. The static operations serve the card; an instance is the
// handle of AttachText (destroying it ends the text navigation). UI thread.
class CardCursorNavigation {
public:
    ~CardCursorNavigation();
    CardCursorNavigation(const CardCursorNavigation&) = delete;
    CardCursorNavigation& operator=(const CardCursorNavigation&) = delete;

    // The roving tab stop over the buttons of the panel: only the current stop takes Tab; Left and
    // Right (mirrored right to left) move between the visible enabled buttons and stay handled at the
    // ends. The handlers live as long as the panel.
    static void AttachButtonGroup(QWidget* panel, const QList<QAbstractButton*>& buttons);

    // Text navigation over the card surface: the title, the notes, then every checklist line of the panel.
    static std::unique_ptr<CardCursorNavigation> AttachText(QWidget* surface, QPlainTextEdit* titleBox,
                                                            QTextEdit* notesBox, QWidget* checklistPanel,
                                                            std::function<void()> focusTitle,
                                                            std::function<void()> focusNotes);

    // Makes the title editable, focuses it through the card and puts the caret at its end or start.
    static void FocusEdge(QPlainTextEdit* titleBox, const std::function<void()>& focusTitle, bool atEnd);
    // The same for the notes box through the card's notes callback.
    static void FocusNotes(QTextEdit* notesBox, const std::function<void()>& focusNotes, bool atEnd);

    // The card's chord tests (virtual-key codes, the modifiers given).
    static bool StartsChecklist(std::int32_t key, bool control, bool shift);
    // Esc (not when escape is not allowed) and the save-and-close chord.
    static bool ClosesCard(std::int32_t key, bool control, bool escapeAllowed);
    // The card keeps the key (it does not reach the list).
    static bool StopsNavigation(std::int32_t key);
    // Focuses the checklist line whose title box is the given one, keeping its selection (clamped);
    // whether the box has the focus afterwards.
    static bool FocusRememberedChecklist(QWidget* checklistPanel, QWidget* titleBox);

    // The focus the card's chord tests resolve against.
    static Keyboard::KeyFocus CardKeyFocus();

    void Dispose();

private:
    explicit CardCursorNavigation(std::unique_ptr<CardTextNavigation> text);
    std::unique_ptr<CardTextNavigation> m_text;
};

} // namespace Quillmere::Tasks::App
