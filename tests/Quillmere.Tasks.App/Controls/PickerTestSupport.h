#pragma once

#include "Quillmere.Foundation/Culture.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"
#include "Quillmere.Tasks.App/Lists/Lists.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace PickerTestSupport {

// Installs one UI language for a test: its text table and its locale as the current culture. The
// built-in lists' names, kept once read, are read again in it and after it.
class UiLanguage {
public:
    explicit UiLanguage(const QString& name) : m_previous(QLocale())
    {
        QLocale::setDefault(QLocale(name));
        Quillmere::Tasks::App::Strings::Use(Quillmere::Tasks::App::Strings::EmbeddedLookup(name));
        Quillmere::Tasks::App::Lists::ResetForTesting();
    }
    ~UiLanguage()
    {
        Quillmere::Tasks::App::Strings::ResetForTesting();
        Quillmere::Tasks::App::Lists::ResetForTesting();
        QLocale::setDefault(m_previous);
    }
    UiLanguage(const UiLanguage&) = delete;
    UiLanguage& operator=(const UiLanguage&) = delete;

private:
    QLocale m_previous;
};

inline const Quillmere::Foundation::Culture* CultureOf(const char16_t* name)
{
    return Quillmere::Foundation::Culture::Find(QStringView(name));
}

// Types text the way a keyboard does, one key event per character with its text, so that any
// character arrives (QTest's key clicks take Latin letters only).
inline void Type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace PickerTestSupport
