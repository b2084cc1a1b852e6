#pragma once

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Tasks.Sync.Client/Commands/FieldChange.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"

#include <QString>

#include <functional>
#include <ostream>

namespace Quillmere::Tasks::Sync::Client::Commands {

// Lets GoogleTest print planned changes in failure messages.
inline void PrintTo(const FieldChange& change, std::ostream* out) { *out << change.ToString().toStdString(); }

} // namespace Quillmere::Tasks::Sync::Client::Commands

namespace Quillmere::Testing {

// Four rank keys in rising order, each the first after the one before (digit '1').
namespace RankKeys {
inline const QString K1 = Tasks::Sync::Core::Rank::Between(QString(), QString(), u'1');
inline const QString K2 = Tasks::Sync::Core::Rank::Between(K1, QString(), u'1');
inline const QString K3 = Tasks::Sync::Core::Rank::Between(K2, QString(), u'1');
inline const QString K4 = Tasks::Sync::Core::Rank::Between(K3, QString(), u'1');
} // namespace RankKeys

// The parameter named by the ArgumentNullException the call throws, or "(no error)".
inline QString NullParamOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Quillmere::Foundation::ArgumentNullException& e) {
        return e.ParamName();
    }
    return QStringLiteral("(no error)");
}

} // namespace Quillmere::Testing
