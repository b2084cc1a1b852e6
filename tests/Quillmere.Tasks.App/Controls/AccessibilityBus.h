#pragma once

// Tests of what assistive technology is told. Qt hands its accessibility events on (to an update
// handler as to the AT-SPI bridge) only while accessibility is active, which it never is on the
// offscreen platform. Such a test runs its own body again in a second run of the test program, on the
// X11 platform of a virtual X server, inside a session bus whose accessibility bus is switched on (as a
// screen reader switches it on), where the events flow. Skipped without those programs.

#include "tests/Quillmere.Tasks.App/Controls/XcbRun.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

namespace Quillmere::Testing {

// This run is the inner one, with accessibility on.
inline bool InsideAccessibilityBus()
{
    return qEnvironmentVariableIsSet("QUILLMERE_ACCESSIBILITY_BUS");
}

// Runs the current test again inside an accessibility bus and expects it to pass there. Skips the test
// when a program it needs is missing.
inline void RunInsideAccessibilityBus()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QString::fromLatin1(test->test_suite_name()) + u'.' + QString::fromLatin1(test->name());
    for (const char* program : {"dbus-run-session", "dbus-send", "xvfb-run"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            GTEST_SKIP() << program << " is not installed";
    if (QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                               QStringLiteral("dbus-1/services/org.a11y.Bus.service"))
            .isEmpty())
        GTEST_SKIP() << "no accessibility bus (at-spi2-core) is installed";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLMERE_ACCESSIBILITY_BUS"), QStringLiteral("1"));
    QTemporaryFile suppressions;
    ASSERT_TRUE(PrepareXcbRun(environment, suppressions));
    // A runtime folder of its own: the accessibility bus's socket lives there, and inner runs of tests
    // run side by side must not share one.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

    // A screen reader's way in: the accessibility bus's status switched on, then the program started.
    const QString script = QStringLiteral(
        "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set "
        "string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null && exec xvfb-run -a \"$@\"");
    QProcess inner;
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(QStringLiteral("dbus-run-session"),
                {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                 QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + filter});
    ASSERT_TRUE(inner.waitForFinished(180000));
    const std::string output = QString::fromLocal8Bit(inner.readAll()).toStdString();
    EXPECT_EQ(inner.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(inner.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// The name-change events sent while it lives, each with the name the control reported when it was sent
// (what a listening screen reader reads then). One at a time.
class NameEvents {
public:
    struct Event {
        QPointer<QObject> Object;
        QString Name;
    };

    NameEvents()
    {
        Current() = this;
        QAccessible::installUpdateHandler(&Record);
    }
    ~NameEvents()
    {
        QAccessible::installUpdateHandler(nullptr);
        Current() = nullptr;
    }
    NameEvents(const NameEvents&) = delete;
    NameEvents& operator=(const NameEvents&) = delete;

    // Waits until the platform has switched accessibility on.
    static bool WaitActive()
    {
        for (int i = 0; i < 500 && !QAccessible::isActive(); ++i)
            QTest::qWait(20);
        return QAccessible::isActive();
    }

    // The names announced for the object, in order.
    QStringList For(const QObject* object) const
    {
        QStringList names;
        for (const Event& event : m_events)
            if (event.Object == object)
                names.append(event.Name);
        return names;
    }
    void Clear() { m_events.clear(); }

private:
    static NameEvents*& Current()
    {
        static NameEvents* current = nullptr;
        return current;
    }
    static void Record(QAccessibleEvent* event)
    {
        if (!Current() || event->type() != QAccessible::NameChanged)
            return;
        QAccessibleInterface* element = event->accessibleInterface();
        Current()->m_events.append({event->object(), element ? element->text(QAccessible::Name) : QString()});
    }

    QList<Event> m_events;
};

} // namespace Quillmere::Testing
