// A push body's size is known from its operations' sizes, each measured once.
#include "Quillmere.Tasks.Sync.Client/PushBodySizes.h"
#include "Quillmere.Tasks.Sync.Core/SyncJsonContext.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QMap>

#include <limits>

using Quillmere::Tasks::Sync::Client::PushBodySizes;
using Quillmere::Tasks::Sync::Core::Operation;
using Quillmere::Tasks::Sync::Core::OperationDto;
using Quillmere::Tasks::Sync::Core::PushRequest;
using Quillmere::Tasks::Sync::Core::SyncJsonContext;

namespace {

// Builds an operation, on the title by default, whose id, stamp and entity all follow from n. For
// n = 7 the counter is padded to 00000007 and the entity is t7, so different n give different op
// ids.
Operation Op(int n, const QString& value, const QString& field = QStringLiteral("title"))
{
    Operation op;
    op.Hlc = QStringLiteral("0000018f2a3b4c5d-%1-0c0ffee0beef").arg(n, 8, 10, QChar(u'0'));
    op.OpId = op.Hlc + u':' + field;
    op.Device = QStringLiteral("0c0ffee0beef");
    op.EntityType = QStringLiteral("todo");
    op.EntityId = QStringLiteral("t%1").arg(n);
    op.Field = field;
    op.Value = value;
    return op;
}

// The reference size: it serializes the whole request afresh, so the expected numbers do not come
// from the class under test.
std::int64_t Encoded(const QList<Operation>& batch, std::int32_t schemaVersion)
{
    PushRequest request;
    request.SchemaVersion = schemaVersion;
    QList<OperationDto> operations;
    for (const Operation& op : batch)
        operations.append(OperationDto::From(op));
    request.Operations = operations;
    return SyncJsonContext::SerializeUtf8(request).size();
}

} // namespace

TEST(PushBodySizesTest, FittingTakesTheLongestPrefixWhoseEncodedRequestIsWithinTheLimit)
{
    // Values the writer escapes (quotes, controls, non-ASCII, a lone surrogate, HTML-sensitive
    // characters), an absent value and a long one.
    const QList<Operation> ops = {
        Op(1, QStringLiteral("\"plain\"")),
        Op(2, QStringLiteral("\"quote \\\" and tab \\t\"")),
        Op(3, QStringLiteral("\"caf\u00e9 \u65e5\u672c \U0001F600\"")),
        Op(4, QString(QChar(0xD800)) + QStringLiteral("<&>'")),
        Op(5, QString()),
        Op(6, QStringLiteral("\"") + QString(5000, u'n') + QStringLiteral("\""), QStringLiteral("notes")),
        Op(7, QStringLiteral("{\"project_id\":null,\"rank\":\"a0\"}"), QStringLiteral("placement")),
    };
    // The version is part of the request, and 12345 takes four digits more than 1, so a fixed
    // allowance for the envelope would fail one of the two.
    for (const std::int32_t version : {1, 12345}) {
        PushBodySizes sizes(version);
        // A limit of exactly a prefix's encoded size takes that prefix, one byte less one operation
        // less: the sums are the encoded sizes, to the byte.
        for (qsizetype count = 1; count <= ops.size(); ++count) {
            const std::int64_t body = Encoded(ops.first(count), version);
            EXPECT_EQ(sizes.Fitting(ops, body), count) << version << " " << count;
            // For count 1 this expects 0: an operation that misses by one byte is left out whole.
            EXPECT_EQ(sizes.Fitting(ops, body - 1), count - 1) << version << " " << count;
            EXPECT_EQ(sizes.Body(ops.first(count)), body) << version << " " << count;
        }
        // Alone includes the surrounding request, since it must equal the encoding of a
        // one-operation batch.
        for (const Operation& op : ops)
            EXPECT_EQ(sizes.Alone(op), Encoded({op}, version));
        // Not even one operation fits in 0 bytes, and an empty list gives 0 without needing room
        // for the request around it.
        EXPECT_EQ(sizes.Fitting(ops, 0), 0);
        EXPECT_EQ(sizes.Fitting({}, 0), 0);
    }
}

TEST(PushBodySizesTest, EachOperationIsMeasuredOnceHoweverOftenItsBatchIsSized)
{
    // Declared before sizes, whose callback holds a reference to it.
    QMap<QString, int> measured;
    PushBodySizes sizes(1, [&measured](const Operation& op) { ++measured[op.OpId]; });
    QList<Operation> ops;
    for (int i = 0; i < 40; ++i)
        ops.append(Op(i, QStringLiteral("\"v%1\"").arg(i)));
    // Runs for 40, 20, 10, 5, 2 and 1, so later rounds ask again about operations the first round
    // has sized.
    for (qsizetype count = ops.size(); count > 0; count /= 2) {
        // No limit can cut this short, so the first round has to measure all 40.
        sizes.Fitting(ops.first(count), std::numeric_limits<std::int64_t>::max());
        sizes.Fitting(ops, 1000);
        sizes.Alone(ops.front());
    }
    EXPECT_EQ(measured.size(), ops.size());
    for (auto it = measured.cbegin(); it != measured.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
}
