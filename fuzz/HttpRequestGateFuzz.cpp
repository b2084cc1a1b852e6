// links: QuillmereTasksSyncServer
// The bytes of a connection, as any client may send them, go through the listening socket's gate in
// chunks of any size, and a head it finds is turned into a request for the core the way the HTTP
// layer does. The gate must account for every byte, never let a request past its budget, and agree
// with itself however the bytes were cut.
#include "Quillmere.Tasks.SyncServer/HttpRequestGate.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>

using namespace Quillmere::Tasks::SyncServer;

namespace {

constexpr HttpRequestGate::Limits Limits{2048, 8192, 1024};

struct Outcome {
    HttpRequestGate::Verdict Verdict = HttpRequestGate::Verdict::Reading;
    bool HeadComplete = false;
    bool BodyComplete = false;
    std::int64_t Read = 0;
    QByteArray Method;
    QByteArray Path;
};

// Feeds the bytes as the socket does: looked at while the head is incomplete, counted after it.
Outcome Run(QByteArrayView bytes, const std::uint8_t* cuts, std::size_t cutCount)
{
    HttpRequestGate gate(Limits);
    Outcome out;
    qsizetype at = 0;
    std::size_t next = 0;
    while (at < bytes.size() && out.Verdict == HttpRequestGate::Verdict::Reading) {
        const qsizetype chunk =
            std::min<qsizetype>(bytes.size() - at, cutCount == 0 ? bytes.size() : 1 + cuts[next++ % cutCount]);
        const QByteArrayView piece = bytes.sliced(at, chunk);
        if (!gate.HeadComplete()) {
            const qsizetype looked = std::min<qsizetype>(piece.size(), qsizetype(gate.HeadWanted()));
            out.Verdict = gate.Feed(piece.first(looked));
            if (out.Verdict == HttpRequestGate::Verdict::Reading && looked < piece.size())
                out.Verdict = gate.Count(piece.size() - looked);
        } else {
            out.Verdict = gate.Count(piece.size());
        }
        at += chunk;
        // Every byte is counted once (a refusal stops the reading, as the socket does).
        if (out.Verdict == HttpRequestGate::Verdict::Reading && gate.BytesRead() != at)
            __builtin_trap();
    }
    out.HeadComplete = gate.HeadComplete();
    out.BodyComplete = gate.BodyComplete();
    out.Read = gate.BytesRead();
    out.Method = gate.Method();
    out.Path = gate.Path();
    if (out.Verdict == HttpRequestGate::Verdict::Reading) {
        // Within the budget: never more than the largest body and the head allowance.
        if (out.Read > Limits.PushBody + Limits.HeadBytes)
            __builtin_trap();
        if (!out.HeadComplete && out.Read > Limits.HeadBytes)
            __builtin_trap();
    }
    if (out.Path.contains('?') || out.Path.size() > 256 || out.Method.size() > 64)
        __builtin_trap();
    gate.Reset();
    if (gate.Started() || gate.HeadComplete() || gate.BytesRead() != 0)
        __builtin_trap();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first bytes give the chunk sizes, the rest is the stream.
    const std::size_t cutCount = size > 0 ? std::min<std::size_t>(data[0] % 8, size - 1) : 0;
    const std::uint8_t* cuts = data + (size > 0 ? 1 : 0);
    const std::size_t skip = size > 0 ? 1 + cutCount : 0;
    const QByteArrayView stream(reinterpret_cast<const char*>(data + skip), qsizetype(size - skip));

    const Outcome whole = Run(stream, nullptr, 0);
    const Outcome cut = Run(stream, cuts, cutCount);
    // The cut does not change what the gate decides once the whole stream is in (a refusal may come
    // earlier in the stream for one than for the other, so only a stream read whole is compared).
    if (whole.Verdict == HttpRequestGate::Verdict::Reading && cut.Verdict == HttpRequestGate::Verdict::Reading &&
        (whole.HeadComplete != cut.HeadComplete || whole.BodyComplete != cut.BodyComplete ||
         whole.Method != cut.Method || whole.Path != cut.Path))
        __builtin_trap();
    if (whole.Verdict != cut.Verdict && whole.Read == stream.size() && cut.Read == stream.size())
        __builtin_trap();

    // The request the core would get, from the target as the HTTP parser reads it.
    const qsizetype lineEnd = stream.indexOf(QByteArrayView("\r\n"));
    const QList<QByteArray> line = (lineEnd < 0 ? stream : stream.first(lineEnd)).toByteArray().split(' ');
    const QUrl url = QUrl::fromEncoded(line.value(1));
    const SyncServerRequest request =
        MakeServerRequest(line.value(0), url, {{"Host", "x"}}, stream.toByteArray(), QStringLiteral("127.0.0.1"));
    if (request.Path.contains('?') || request.Query.contains('#'))
        __builtin_trap();
    return 0;
}
