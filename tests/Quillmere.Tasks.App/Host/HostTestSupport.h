#pragma once

// Shared by the sync host and source lifetime tests: an open AppData store in a temporary folder,
// the application log in that folder, and waits that keep a dispatcher's queue running.

#include "Quillmere.Foundation/Async.h"
#include "Quillmere.Tasks.App/Host/AppData.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Platform/FakeUiDispatcher.h"

#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace Quillmere::Testing {

// Runs the fake UI queue and the Qt event loop until the condition holds (false after 20 seconds).
inline bool RunUntil(Tasks::App::Platform::FakeUiDispatcher* ui, const std::function<bool()>& condition,
                     std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (ui)
            ui->RunPending();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::msleep(2);
    }
    return true;
}

// Waits for the future while the UI queue runs, then answers its result (or rethrows its failure).
template <typename T> T Pumped(Tasks::App::Platform::FakeUiDispatcher* ui, const QFuture<T>& future)
{
    EXPECT_TRUE(RunUntil(ui, [&] { return future.isFinished(); }));
    return Foundation::Async::Await(future);
}

// The store opened through AppData in a temporary folder, the log started in it.
class OpenStoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Tasks::App::Logging::AppLog::Start(folder.File(QStringLiteral("logs")));
        const QFuture<void> opened = Tasks::App::AppData::OpenAsync(folder.File(QStringLiteral("tasks.db")), &settings);
        ASSERT_TRUE(RunUntil(nullptr, [&] { return opened.isFinished(); }));
        Foundation::Async::Await(opened);
    }
    void TearDown() override
    {
        Tasks::App::AppData::SetSources(nullptr);
        Tasks::App::AppData::Close();
        Tasks::App::Logging::AppLog::ResetForTesting();
    }

    // Every log line written so far.
    QString Log() const
    {
        Tasks::App::Logging::AppLog::Flush();
        QString all;
        const QDir dir(folder.File(QStringLiteral("logs")));
        for (const QString& name : dir.entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll());
        }
        return all;
    }
    // Whether the log holds the text, waiting briefly (the log writes in the background).
    bool LogHas(const QString& text) const
    {
        return RunUntil(
            nullptr, [&] { return Log().contains(text); }, std::chrono::seconds(5));
    }

    TempFolder folder;
    Tasks::App::AppSettings settings;
};

} // namespace Quillmere::Testing
