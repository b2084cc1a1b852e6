#pragma once

#include <QApplication>
#include <QSet>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace Quillmere::Testing {

// Clicks the key at the focused widget as a keyboard does: for the click, `held` (what a test's
// KeyState override reads) holds the virtual keys of its modifiers (Ctrl 17, Shift 16, Alt 18).
inline void ClickWithKeysHeld(QSet<int>& held, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    held.clear();
    if (modifiers & Qt::ControlModifier)
        held.insert(17);
    if (modifiers & Qt::ShiftModifier)
        held.insert(16);
    if (modifiers & Qt::AltModifier)
        held.insert(18);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "no widget has focus for the key";
    QTest::keyClick(focus, key, modifiers);
    held.clear();
}

} // namespace Quillmere::Testing
