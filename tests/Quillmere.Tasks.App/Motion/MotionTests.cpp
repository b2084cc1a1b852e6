/*
 * Runs the card and list animations on real widgets and real time, with a fake for the system's
 * animation setting. Show starts an opening or closing animation, or jumps to the end when
 * animations are off. A close finishes through its own animation, through a deadline that logs
 * event 473, or at once when the setting is turned off or Reset is called. The tests turn the Qt
 * event loop to let time pass, so the waits are chosen around the 200, 250 and 500 ms timings.
 */
#include "Quillmere.Tasks.App/Motion/CardSizeMotion.h"
#include "Quillmere.Tasks.App/Motion/FakeMotionSettings.h"
#include "Quillmere.Tasks.App/Motion/ListMotion.h"
#include "Quillmere.Tasks.App/Motion/MotionPreference.h"
#include "Quillmere.Tasks.App/Motion/MotionTiming.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Quillmere::Tasks::App::Motion;
using namespace std::chrono_literals;

namespace {

class Recorder final : public Quillmere::Foundation::ILogger {
public:
    void Log(const Quillmere::Foundation::LogEvent& e) override { Events.append(e); }
    QList<Quillmere::Foundation::LogEvent> Events;
};

// A card stand-in: as high as it is told.
class Surface final : public QWidget {
public:
    using QWidget::QWidget;
    int Height = 120;
    // Qt does not notice a changed Height by itself; a test has to call updateGeometry afterwards.
    QSize sizeHint() const override { return {100, Height}; }
};

// Turns the event loop in 5 ms steps, since animations and timers stand still without it. The
// condition is tested first, so one that already holds returns without waiting; false means that
// the time ran out.
bool WaitFor(const std::function<bool()>& condition, int milliseconds = 2000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// A hidden host of height 0 in a 300 by 400 row, with the surface inside it. Qt's parent ownership
// deletes host and surface with the row. The settings and the logger are declared before the row,
// so they are destroyed after it and outlive those widgets.
struct CardFixture {
    FakeMotionSettings settings;
    std::shared_ptr<Recorder> logger = std::make_shared<Recorder>();
    QWidget row;
    QWidget* host;
    Surface* surface;
    CardSizeMotion* motion;

    explicit CardFixture(bool animations) : settings(animations)
    {
        row.resize(300, 400);
        host = new QWidget(&row);
        host->setGeometry(0, 0, 300, 0);
        host->hide();
        surface = new Surface(host);
        motion = new CardSizeMotion(host, surface, &settings, logger);
        row.show();
    }

    // Counts the entries written when a close was ended by the deadline and not by its animation.
    int DeadlineLines() const
    {
        int n = 0;
        for (const auto& e : logger->Events)
            n += e.EventId == 473 ? 1 : 0;
        return n;
    }
};

} // namespace

TEST(MotionTiming, CardTimingsAndTheEasingCurve)
{
    EXPECT_EQ(MotionTiming::CardOpening, 200ms);
    EXPECT_EQ(MotionTiming::CardClosing, 250ms);
    EXPECT_EQ(MotionTiming::ClosingDeadline, 500ms);
    const QEasingCurve curve = MotionTiming::Easing();
    EXPECT_EQ(curve.type(), QEasingCurve::BezierSpline);
    EXPECT_NEAR(curve.valueForProgress(0.0), 0.0, 1e-6);
    EXPECT_NEAR(curve.valueForProgress(1.0), 1.0, 1e-6);
    // (0.2, 0) and (0, 1): most of the way there by half time
    EXPECT_NEAR(curve.valueForProgress(0.5), 0.876, 0.02);
    // The curve starts slowly: 5 % of the time falls at a curve parameter of about 0.1, where the
    // value is only about 0.03.
    EXPECT_LT(curve.valueForProgress(0.05), 0.2);
}

TEST(CardSizeMotion, WithAnimationsOffOpeningResizesAtOnceAndClosingCollapses)
{
    CardFixture f(false);
    f.motion->Show(true, 40);
    EXPECT_TRUE(f.host->isVisibleTo(&f.row));
    EXPECT_EQ(f.host->height(), 120);
    EXPECT_EQ(f.surface->width(), 300);
    EXPECT_EQ(f.motion->HeightAnimation(), nullptr);

    f.surface->Height = 150; // the card grows: the host follows at once
    f.surface->updateGeometry();
    // updateGeometry only posts a layout request to the parent, so the host can follow once events
    // are processed.
    QApplication::processEvents();
    EXPECT_EQ(f.host->height(), 150);

    f.motion->Show(false, 40);
    EXPECT_FALSE(f.host->isVisibleTo(&f.row));
    // A collapsed host is hidden but keeps the row height passed to Show, ready for the next
    // opening to start from.
    EXPECT_EQ(f.host->height(), 40);
    EXPECT_EQ(f.motion->ClosingBatch(), nullptr);
    EXPECT_EQ(f.DeadlineLines(), 0);
}

TEST(CardSizeMotion, OpeningAnimatesFromTheRowHeightAndClosingCollapsesAtTheEnd)
{
    CardFixture f(true);
    f.motion->Show(true, 40);
    EXPECT_TRUE(f.host->isVisibleTo(&f.row));
    // The animation begins at the row height, not at 0, and runs from 40 to the surface's hint of
    // 120.
    EXPECT_EQ(f.host->height(), 40);
    ASSERT_NE(f.motion->HeightAnimation(), nullptr);
    EXPECT_EQ(f.motion->HeightAnimation()->duration(), 200);
    EXPECT_TRUE(WaitFor([&] { return f.host->height() == 120; }));

    f.motion->Show(false, 40);
    ASSERT_NE(f.motion->ClosingBatch(), nullptr);
    EXPECT_EQ(f.motion->ClosingBatch()->duration(), 250);
    // The generation counts closes: the opening before this one did not raise it.
    EXPECT_EQ(f.motion->BatchGeneration(), 1);
    EXPECT_TRUE(f.host->isVisibleTo(&f.row)); // still closing
    EXPECT_TRUE(WaitFor([&] { return !f.host->isVisibleTo(&f.row); }));
    EXPECT_EQ(f.host->height(), 40);
    EXPECT_EQ(f.DeadlineLines(), 0);
}

TEST(CardSizeMotion, ReopeningWhileClosingKeepsTheCardAndAStaleFinishIsIgnored)
{
    CardFixture f(true);
    f.motion->Show(true, 40);
    ASSERT_TRUE(WaitFor([&] { return f.host->height() == 120; }));

    f.motion->Show(false, 40);
    QPointer<QVariantAnimation> first = f.motion->ClosingBatch();
    ASSERT_TRUE(first);
    f.motion->Show(true, 40);
    // Reopening drops the running close at once, before any event is processed.
    EXPECT_EQ(f.motion->ClosingBatch(), nullptr);
    EXPECT_TRUE(f.motion->IsOpen());

    f.motion->Show(false, 40);
    QPointer<QVariantAnimation> second = f.motion->ClosingBatch();
    ASSERT_TRUE(second);
    EXPECT_EQ(f.motion->BatchGeneration(), 2);
    ASSERT_TRUE(first); // not yet deleted: its late end must change nothing
    // Emitted by hand to imitate an end signal arriving late. The first close is no longer the
    // current batch, so neither the visible card nor the second batch may be touched.
    Q_EMIT first->finished();
    EXPECT_TRUE(f.host->isVisibleTo(&f.row));
    EXPECT_EQ(f.motion->ClosingBatch(), second.data());

    f.motion->Show(true, 40); // reopened again: nothing collapses it
    // Longer than the 500 ms deadline, so a timer left over from either close would have fired by
    // now.
    QTest::qWait(650);
    EXPECT_TRUE(f.host->isVisibleTo(&f.row));
    EXPECT_EQ(f.host->height(), 120);
    EXPECT_EQ(f.DeadlineLines(), 0);
}

TEST(CardSizeMotion, TheDeadlineFinishesABatchThatNeverEndsAndLogsIt)
{
    CardFixture f(true);
    f.motion->Show(true, 40);
    f.motion->Show(false, 40);
    ASSERT_NE(f.motion->ClosingBatch(), nullptr);
    // A paused animation does not emit finished, which leaves the deadline as the only way to end
    // this close.
    f.motion->ClosingBatch()->pause(); // the platform never reports the end
    // 300 ms lies between the normal end at 250 ms and the deadline at 500 ms, so the card must
    // still be visible.
    QTest::qWait(300);
    EXPECT_TRUE(f.host->isVisibleTo(&f.row));
    EXPECT_TRUE(WaitFor([&] { return !f.host->isVisibleTo(&f.row); }, 1000));
    ASSERT_EQ(f.DeadlineLines(), 1);
    const auto& line = f.logger->Events.back();
    EXPECT_EQ(line.EventId, 473);
    // The first value of the event is the generation of the close that was cut off, here the
    // first.
    EXPECT_EQ(line.Values.value(0).toLongLong(), 1);
    EXPECT_EQ(f.motion->ClosingBatch(), nullptr);
}

TEST(CardSizeMotion, TurningAnimationsOffWhileClosingCollapsesAtOnce)
{
    CardFixture f(true);
    f.motion->Show(true, 40);
    f.motion->Show(false, 40);
    ASSERT_TRUE(f.host->isVisibleTo(&f.row));
    f.settings.Set(false);
    // Checked without turning the event loop, so the collapse has to happen inside the change
    // notification itself.
    EXPECT_FALSE(f.host->isVisibleTo(&f.row));
    EXPECT_EQ(f.motion->ClosingBatch(), nullptr);

    f.settings.Set(true); // the next open animates again
    f.motion->Show(true, 40);
    EXPECT_NE(f.motion->HeightAnimation(), nullptr);
}

TEST(CardSizeMotion, AHostWithoutWidthTakesTheParentsWidthLessItsMargins)
{
    CardFixture f(false);
    f.host->setGeometry(0, 0, 0, 0);
    f.motion->SetHostMargins(10, 20);
    f.motion->Show(true, 40);
    // The row is 300 wide, and 300 - 10 - 20 leaves 270.
    EXPECT_EQ(f.surface->width(), 270);
    EXPECT_EQ(f.host->height(), 120);
}

TEST(CardSizeMotion, ResetClosesAndCollapsesAtHeightZero)
{
    CardFixture f(true);
    f.motion->Show(true, 40);
    f.motion->Show(false, 40);
    f.motion->Reset();
    EXPECT_FALSE(f.motion->IsOpen());
    EXPECT_FALSE(f.host->isVisibleTo(&f.row));
    // Reset ends at height 0, whereas a normal close leaves the row height of 40.
    EXPECT_EQ(f.host->height(), 0);
    EXPECT_EQ(f.motion->ClosingBatch(), nullptr);
    // Waits past the 500 ms deadline to show that Reset also cancelled it; otherwise a line would
    // be logged here.
    QTest::qWait(600);
    EXPECT_EQ(f.DeadlineLines(), 0);
}

TEST(MotionPreference, RaisesChangedOnlyOnARealChange)
{
    FakeMotionSettings settings(true);
    MotionPreference preference(&settings);
    QSignalSpy changed(&preference, &MotionPreference::Changed);
    EXPECT_TRUE(preference.AnimationsEnabled());
    settings.Set(true);
    EXPECT_EQ(changed.count(), 0);
    settings.Set(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(preference.AnimationsEnabled());
    settings.Set(false);
    EXPECT_EQ(changed.count(), 1);
    settings.Set(true);
    EXPECT_EQ(changed.count(), 2);
    preference.Dispose();
    settings.Set(false);
    EXPECT_EQ(changed.count(), 2);
    // After Dispose the preference no longer follows the settings and keeps its last value, true,
    // although they now say false.
    EXPECT_TRUE(preference.AnimationsEnabled());
}

TEST(ListMotion, RowsGlideWithTheCardTimingOnlyWhileMotionIsOn)
{
    FakeMotionSettings settings(false);
    QWidget list;
    list.resize(300, 300);
    auto* motion = new ListMotion(&list, &settings);
    auto* row = new QWidget(&list);
    row->setGeometry(0, 0, 300, 30);
    list.show();

    // A row is tracked even while animations are off, so that it can glide as soon as they are
    // turned on. Glides needs both: a tracked row and motion switched on.
    motion->PrepareContainer(row);
    EXPECT_TRUE(motion->IsTracked(row));
    EXPECT_FALSE(motion->Glides(row));
    motion->Move(row, QPoint(0, 40)); // off: the row jumps
    EXPECT_EQ(row->pos(), QPoint(0, 40));
    EXPECT_EQ(motion->GlideOf(row), nullptr);

    settings.Set(true);
    EXPECT_TRUE(motion->Glides(row));
    motion->Move(row, QPoint(0, 100));
    ASSERT_NE(motion->GlideOf(row), nullptr);
    EXPECT_EQ(motion->GlideOf(row)->duration(), 200);
    // The move has only started a glide; the row gets to its target as the event loop runs.
    EXPECT_NE(row->pos(), QPoint(0, 100));
    EXPECT_TRUE(WaitFor([&] { return row->pos() == QPoint(0, 100); }));

    // False selects the closing time of 250 ms, so that rows move in step with a closing card; the
    // 200 ms before was the opening time.
    motion->SetCardDuration(false);
    EXPECT_EQ(motion->CardDuration(), 250ms);
    motion->Move(row, QPoint(0, 10));
    ASSERT_NE(motion->GlideOf(row), nullptr);
    EXPECT_EQ(motion->GlideOf(row)->duration(), 250);

    settings.Set(false); // ends the glide at its place
    // The glide had barely begun, so the row must be put at its target and not left where it was.
    EXPECT_EQ(row->pos(), QPoint(0, 10));
    EXPECT_FALSE(motion->Glides(row));

    motion->ClearContainer(row);
    EXPECT_FALSE(motion->IsTracked(row));
    settings.Set(true);
    EXPECT_FALSE(motion->Glides(row)); // cleared containers are not tracked again
    // An untracked row is still moved, but without a glide.
    motion->Move(row, QPoint(0, 70));
    EXPECT_EQ(row->pos(), QPoint(0, 70));

    auto* other = new QWidget(&list);
    motion->PrepareContainer(other);
    EXPECT_TRUE(motion->Glides(other));
    delete other; // a destroyed container is forgotten
    EXPECT_FALSE(motion->IsTracked(other));
    motion->Dispose();
    EXPECT_FALSE(motion->IsTracked(row));
}
