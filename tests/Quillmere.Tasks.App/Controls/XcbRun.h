#pragma once

// What a second run of the test program on the X11 platform of a virtual X server needs beside the
// caller's environment: the platform chosen, and the sanitizer settings such a run needs.

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryFile>

namespace Quillmere::Testing {

// Adds the X11 platform to the environment; false when the suppressions file cannot be written. The
// file must live as long as the run.
inline bool PrepareXcbRun(QProcessEnvironment& environment, QTemporaryFile& suppressions)
{
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // libxkbcommon-x11 (Qt's xcb start) copies atom names with strndup over unterminated buffers,
    // which the strict string check reports; the inner run keeps every other check.
    QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    asan.replace(QStringLiteral("strict_string_checks=1"), QStringLiteral("strict_string_checks=0"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), asan);
    // The platform's bus connections leave libdbus buffers at exit.
    if (!suppressions.open())
        return false;
    suppressions.write("leak:libdbus-1.so\n");
    suppressions.flush();
    environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + suppressions.fileName());
    return true;
}

} // namespace Quillmere::Testing
