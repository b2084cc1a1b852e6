// Ways of writing a QFuture<void> from a typed future, each of which the build must refuse, and
// ways of handing on a future of the same type, which it must keep compiling. check_forms.py
// compiles each FAILS_ case alone, against Qt's own header (where it must compile: it is a real
// hand-off, not a typo) and against the build's (where it must fail on the deleted conversion),
// and the COMPILES_ cases together against both. What is made is left unused: warnings are not
// what is checked.
#include <QFuture>
#include <QList>
#include <QPromise>

#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace {

QFuture<int> Typed()
{
    QPromise<int> promise;
    promise.start();
    promise.addResult(7);
    promise.finish();
    return promise.future();
}

struct Holder {
    explicit Holder(const QFuture<int> &typed);
    QFuture<void> Untyped;
};

template <typename To, typename From> To Convert(const From &from) { return To(from); }

} // namespace

void Case()
{
    QFuture<int> typed = Typed();
    QFuture<void> untyped;
    QList<QFuture<int>> typedList{typed};

#ifdef FAILS_functional_cast
    auto made = QFuture<void>(typed);
#endif
#ifdef FAILS_brace_construction
    auto made = QFuture<void>{typed};
#endif
#ifdef FAILS_static_cast
    auto made = static_cast<QFuture<void>>(typed);
#endif
#ifdef FAILS_declaration
    QFuture<void> made(typed);
#endif
#ifdef FAILS_optional
    std::optional<QFuture<void>> made(std::in_place, typed);
#endif
#ifdef FAILS_make_optional_shared_unique
    auto a = std::make_optional<QFuture<void>>(typed);
    auto b = std::make_shared<QFuture<void>>(typed);
    auto made = std::make_unique<QFuture<void>>(typed);
#endif
#ifdef FAILS_emplace
    std::vector<QFuture<void>> made;
    made.emplace_back(typed);
#endif
#ifdef FAILS_assignment
    untyped = typed;
    auto &made = untyped;
#endif
#ifdef FAILS_exchange
    auto made = std::exchange(untyped, typed);
#endif
#ifdef FAILS_pair
    std::pair<QFuture<void>, int> made(typed, 1);
#endif
#ifdef FAILS_tuple
    std::tuple<QFuture<void>> made(typed);
#endif
#ifdef FAILS_alias
    using Untyped = QFuture<void>;
    Untyped made(typed);
#endif
#ifdef FAILS_decltype
    decltype(untyped) made(typed);
#endif
#ifdef FAILS_range_constructor
    std::vector<QFuture<void>> made(typedList.begin(), typedList.end());
#endif
#ifdef FAILS_variant_in_place
    std::variant<int, QFuture<void>> made(std::in_place_type<QFuture<void>>, typed);
#endif
#ifdef FAILS_template
    auto made = Convert<QFuture<void>>(typed);
#endif
#ifdef FAILS_member_initialiser
    Holder made(typed);
#endif

#ifdef COMPILES_same_type
    QFuture<void> copy(untyped);
    QFuture<void> braced{untyped};
    copy = untyped;
    auto exchanged = std::exchange(copy, untyped);
    std::pair<QFuture<void>, int> pair(untyped, 1);
    std::tuple<QFuture<void>> tuple(untyped);
    std::optional<QFuture<void>> optional(std::in_place, untyped);
    std::vector<QFuture<void>> list{untyped};
    list.emplace_back(untyped);
    std::vector<QFuture<void>> range(list.begin(), list.end());
    std::variant<int, QFuture<void>> variant(std::in_place_type<QFuture<void>>, untyped);
    QFuture<int> typedCopy = Convert<QFuture<int>>(typed);
    typedCopy = typed;
    // A continuation's future is a new one, not the typed future seen untyped.
    QFuture<void> continued = typed.then([](int) {});
#endif
}

#ifdef FAILS_member_initialiser
Holder::Holder(const QFuture<int> &typed) : Untyped(typed) {}
#else
Holder::Holder(const QFuture<int> &) {}
#endif
