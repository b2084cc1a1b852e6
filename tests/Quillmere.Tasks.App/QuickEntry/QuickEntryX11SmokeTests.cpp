/*
 * Tests the global shortcut end to end with one test that plays two roles, told apart by an
 * environment variable. The outer role looks for the tools, starts this program again with a
 * filter for the same test, and judges it by its exit and its merged output. The inner role starts
 * the Quick Entry host, sends the chord and waits for the window.
 */
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Platform/X11HotKeyBackend.h"
#include "Quillmere.Tasks.App/QuickEntry/QuickEntryHost.h"

#include "tests/Quillmere.Tasks.App/Controls/XcbRun.h"
#include "tests/Quillmere.Tasks.App/QuickEntry/QuickEntryTestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <gtest/gtest.h>

using namespace Quillmere::Tasks::App;
using namespace Quillmere::Testing;

namespace {

// The real X11 grab: this test runs the same test program again under a virtual X server, where the
// inner run (marked by QUILLMERE_X11_SMOKE) grabs Ctrl+Space on the root window, has xdotool press
// it and waits for the Quick Entry window. Skipped without xvfb-run or xdotool.
TEST(QuickEntryX11Smoke, TheGrabbedChordOpensTheWindow)
{
    // Has to come before anything else: the inner run would otherwise start a further run of
    // itself.
    if (qEnvironmentVariableIsSet("QUILLMERE_X11_SMOKE")) {
        ASSERT_TRUE(Platform::X11HotKeyBackend::Available()) << "the inner run is on X11";
        // The shortcut and the seams are in place before Start, as the registration is asserted
        // right after it.
        AppSettings::Current().QuickEntryShortcut = QStringLiteral("Ctrl+Space");
        QuickEntryHost::Seams seams;
        seams.StoreReady = [] { return true; };
        QuickEntryHost::SetSeams(seams);
        QWidget mainWindow;
        QuickEntryHost::Start(&mainWindow);
        ASSERT_TRUE(QuickEntryHost::IsRegistered());
        ASSERT_TRUE(QuickEntryHost::CanRegister());
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+space")});
        ASSERT_TRUE(xdotool.waitForFinished(10000));
        // xdotool having ended does not mean that the window is up, so this waits on. The window
        // may not exist yet, hence the null test first.
        EXPECT_TRUE(WaitFor([] { return QuickEntryHost::Window() != nullptr && QuickEntryHost::Window()->isVisible(); },
                            10000));
        QuickEntryHost::ResetForTesting();
        return;
    }
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfb.isEmpty() || xdotool.isEmpty())
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLMERE_X11_SMOKE"), QStringLiteral("1"));
    // Declared out here because a temporary file is removed with its object, and the inner run
    // needs it until it ends.
    QTemporaryFile suppressions;
    ASSERT_TRUE(PrepareXcbRun(environment, suppressions));
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(xvfb, {QStringLiteral("-a"), QCoreApplication::applicationFilePath(),
                       QStringLiteral("--gtest_filter=QuickEntryX11Smoke.TheGrabbedChordOpensTheWindow")});
    ASSERT_TRUE(inner.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(inner.readAll());
    EXPECT_EQ(inner.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
    // An exit code of 0 also comes from a run that matched or ran no test; this line shows that
    // one really passed.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace
