// Three devices make random edits over a small pool of to-dos (so that edits collide) and
// synchronise one at a time in random order against the server on a loopback port; one device's
// clock runs past the server's skew limit for the middle of the run, and the server compacts once.
// Afterwards all synchronise until nothing is pending and nothing new arrives, and every projected
// table must be equal row for row on the three. A failure names its seed and step;
// QUILLMERE_SEED=<n> runs that seed alone.
#include "tests/Quillmere.Tasks.SyncServer/SyncDeviceSupport.h"

#include "Quillmere.Foundation/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Quillmere::Testing;
using Quillmere::Foundation::FakeTimeProvider;
using Quillmere::Foundation::Instant;
using Quillmere::Tasks::Sync::Client::LocalField;

namespace {

const QString Email = QStringLiteral("sam@example.com");
const QString Password = QStringLiteral("convergent");
constexpr int Steps = 240;
// Further than the server's 300-second skew limit.
constexpr std::int64_t SkewMs = 10 * 60'000;

class Actions {
public:
    explicit Actions(unsigned seed) : m_random(seed) {}

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool Chance(int percent) { return Pick(100) < percent; }
    QString OneOf(const QStringList& items) { return items[Pick(int(items.size()))]; }

    // One field write on one of four to-dos.
    LocalField Field()
    {
        const QString todo = QStringLiteral("t%1").arg(Pick(4));
        switch (Pick(6)) {
        case 0:
        case 1:
            return {u"todo"_qs, todo, u"title"_qs,
                    OneOf({u"\"Call\""_qs, u"\"Write\""_qs, u"\"Plan\""_qs, u"\"\u00c4rger\""_qs})};
        case 2:
            return {u"todo"_qs, todo, u"notes"_qs, OneOf({u"\"a\""_qs, u"\"b\""_qs, u"null"_qs})};
        case 3:
            return {u"todo"_qs, todo, u"status"_qs, OneOf({u"\"open\""_qs, u"\"completed\""_qs, u"\"canceled\""_qs})};
        case 4:
            return {u"todo"_qs, todo, u"when_date"_qs, OneOf({u"\"2024-05-03\""_qs, u"null"_qs})};
        default:
            return {u"todo"_qs, todo, u"trashed"_qs, OneOf({u"true"_qs, u"false"_qs})};
        }
    }
    // A user action of one to three field writes.
    QList<LocalField> Action()
    {
        QList<LocalField> fields;
        const int count = 1 + Pick(3);
        for (int i = 0; i < count; ++i)
            fields.append(Field());
        return fields;
    }

private:
    std::mt19937 m_random;
};

QString Describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an unknown failure");
    }
}

class SyncConvergenceTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(SyncConvergenceTest, ThreeDevicesEndWithEqualProjections)
{
    const unsigned seed = GetParam();
    const QByteArray only = qgetenv("QUILLMERE_SEED");
    if (!only.isEmpty() && only.toUInt() != seed)
        GTEST_SKIP() << "QUILLMERE_SEED selects another seed";
    SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());

    TempFolder folder;
    LoopbackServer server(folder.Path());
    // The third device's wall clock: the system's, or ahead of it by the skew.
    auto skewedTime = std::make_shared<FakeTimeProvider>(Quillmere::Foundation::TimeProvider::System().UtcNow());
    std::vector<std::unique_ptr<SyncDevice>> devices;
    devices.push_back(std::make_unique<SyncDevice>(u"One"_qs, server.Address()));
    devices.push_back(std::make_unique<SyncDevice>(u"Two"_qs, server.Address()));
    devices.push_back(std::make_unique<SyncDevice>(u"Three"_qs, server.Address(), skewedTime));
    devices[0]->Register(Email, Password);
    for (auto& device : devices)
        device->SignIn(Email, Password);

    Actions random(seed);
    bool compacted = false;
    int realignedPushes = 0;
    const auto synchronize = [&](SyncDevice& device) {
        device.client->Synchronize(0, {});
        return device.client->Received();
    };
    std::int64_t lastMs = QDateTime::currentMSecsSinceEpoch();
    for (int step = 0; step < Steps; ++step) {
        const bool skewed = step >= Steps / 3 && step < 2 * Steps / 3;
        const std::int64_t nowMs = QDateTime::currentMSecsSinceEpoch();
        // The time that passed passes on the device too; then its wall clock is set ahead or right.
        skewedTime->Advance(std::chrono::milliseconds(std::max<std::int64_t>(nowMs - lastMs, 0)));
        lastMs = nowMs;
        skewedTime->SetUtcNow(Instant::FromUnixMilliseconds(skewed ? nowMs + SkewMs : nowMs));
        SyncDevice& device = *devices[std::size_t(random.Pick(3))];
        try {
            if (!compacted && step >= Steps / 2) {
                server.core->Compact();
                compacted = true;
                ASSERT_GT(server.store->ReadAll(server.store->AccountIds().value(0)).Cursor.CompactedThrough, 0)
                    << "step " << step << ": the compaction moved no mark";
            }
            if (random.Chance(55)) {
                device.Edit(random.Action());
            } else {
                const std::int64_t pendingBefore = device.Pending();
                synchronize(device);
                ASSERT_EQ(device.Pending(), 0) << "step " << step << ": pending left after a synchronisation";
                if (&device == devices[2].get() && skewed && pendingBefore > 0) {
                    // Its operations were stamped ahead; the push realigned its clock to the server's.
                    ++realignedPushes;
                    ASSERT_LE(device.clock->Now(), QDateTime::currentMSecsSinceEpoch() + 300'000)
                        << "step " << step << ": the clock was not realigned";
                }
            }
        } catch (...) {
            FAIL() << "seed " << seed << ", step " << step << ": " << Describe(std::current_exception()).toStdString();
        }
    }
    ASSERT_TRUE(compacted);
    ASSERT_GT(realignedPushes, 0) << "seed " << seed << ": the ahead clock never pushed";

    // Everyone synchronises until a whole round leaves nothing pending and brings nothing new.
    bool quiet = false;
    for (int round = 0; round < 10 && !quiet; ++round) {
        quiet = true;
        for (auto& device : devices) {
            try {
                quiet = synchronize(*device) == 0 && quiet;
            } catch (...) {
                FAIL() << "seed " << seed << ", final round " << round << ": "
                       << Describe(std::current_exception()).toStdString();
            }
            quiet = device->Pending() == 0 && quiet;
        }
    }
    ASSERT_TRUE(quiet) << "seed " << seed << ": the devices never settled";

    const auto first = ProjectionRows(*devices[0]->store);
    ASSERT_FALSE(first.value(u"todos"_qs).isEmpty()) << "no to-do was projected";
    for (std::size_t i = 1; i < devices.size(); ++i)
        EXPECT_EQ(ProjectionDifference(first, ProjectionRows(*devices[i]->store)), QString())
            << "seed " << seed << ": device " << i + 1 << " differs from device 1";
    // The server holds no stamp ahead of its clock, though the third device's clock ran ahead.
    const std::int64_t limit = QDateTime::currentMSecsSinceEpoch() + 300'000;
    for (const auto& stored : server.store->ReadAll(server.store->AccountIds().value(0)).Operations)
        EXPECT_LE(stored.Operation.Hlc.left(15).toLongLong(), limit) << stored.Operation.Hlc.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncConvergenceTest, ::testing::Values(11u, 29u, 4242u));

} // namespace
