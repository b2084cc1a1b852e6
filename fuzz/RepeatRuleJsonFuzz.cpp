// links: QuillmereTasksSyncClient
// A stored repeat rule is outside data: any text must read to a rule within the scheduler's ranges or
// to none, never fail, and a rule that was read must write and read back to an equal rule.
#include "Quillmere.Tasks.Sync.Client/Commands/RepeatRuleCodec.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using Quillmere::Tasks::Sync::Client::Commands::RepeatRuleCodec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto rule = RepeatRuleCodec::Parse(text);
    if (!rule)
        return 0;
    if (rule->Interval < 1)
        std::abort();
    if (rule->MonthDay && *rule->MonthDay != -1 && (*rule->MonthDay < 1 || *rule->MonthDay > 31))
        std::abort();
    if (rule->WeekOfMonth && (!rule->Weekday || (*rule->WeekOfMonth != -1 && (*rule->WeekOfMonth < 1 || *rule->WeekOfMonth > 5))))
        std::abort();
    if (rule->EndAfter && (*rule->EndAfter < 1 || rule->EndOn))
        std::abort();
    for (int day : rule->Weekdays) {
        if (day < 0 || day > 6)
            std::abort();
    }
    const QString written = RepeatRuleCodec::ToJson(*rule);
    const auto again = RepeatRuleCodec::Parse(written);
    if (!again || !(*again == *rule) || RepeatRuleCodec::ToJson(*again) != written)
        std::abort();
    return 0;
}
