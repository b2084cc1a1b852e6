#pragma once

#include "Quillmere.Tasks.App/Cards/CardFieldEditor.h"
#include "Quillmere.Tasks.App/Platform/ShortcutModifiers.h"

#include <QList>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

namespace Quillmere::Tasks::App {

// One text field of the open card: its editor and how to focus it with the caret at its end (true) or
// its start.
struct CardTextField {
    Controls::CardFieldEditor Editor;
    std::function<void(bool atEnd)> Focus;
};

// Up, Down, Left and Right between the card's text fields (title, notes, checklist lines) when the caret
// stands at a field's edge: moving back lands at the end of the previous field, forward at the start of
// the next. The field list is built anew on every key. A router of the key dispatcher on the card's root
// while it lives. UI thread.
class CardTextNavigation {
public:
    using FieldFactory = std::function<QList<CardTextField>()>;

    CardTextNavigation(QWidget* root, FieldFactory fields);
    ~CardTextNavigation();
    CardTextNavigation(const CardTextNavigation&) = delete;
    CardTextNavigation& operator=(const CardTextNavigation&) = delete;

    void Dispose();
    // The key handling: answers whether it moved the focus (the key is then handled).
    bool HandleKey(QKeyEvent* event, QWidget* focused);

    // The modifiers held now: Control 17, Shift 16, Alt 18, Windows 91 or 92.
    static Keyboard::ShortcutModifiers Modifiers();

private:
    QPointer<QWidget> m_root;
    FieldFactory m_fields;
    int m_router = 0;
};

} // namespace Quillmere::Tasks::App
