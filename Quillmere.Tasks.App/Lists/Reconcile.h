#pragma once

#include <QList>
#include <QSet>

#include <functional>
#include <variant>

namespace Quillmere::Tasks::App {

// The steps that turn a shown list into a wanted one while keeping the items that stay (so views keep
// their containers and persistent indexes): first removals, from the end towards the start, then, for
// each wanted index in order, an insertion of a new item or a move of a kept one to that index. Applying
// the steps in order to the current list gives the wanted list. Items are matched by key; keys are unique within
// each list. Pure.
struct ReconcileRemove {
    qsizetype Index;
    bool operator==(const ReconcileRemove&) const = default;
};
struct ReconcileInsert {
    qsizetype Index;  // where the new item goes
    qsizetype Wanted; // its index in the wanted list
    bool operator==(const ReconcileInsert&) const = default;
};
struct ReconcileMove {
    qsizetype From;
    qsizetype To;
    bool operator==(const ReconcileMove&) const = default;
};
using ReconcileStep = std::variant<ReconcileRemove, ReconcileInsert, ReconcileMove>;

template <typename T, typename K>
QList<ReconcileStep> Reconcile(const QList<T>& current, const QList<T>& wanted, const std::function<K(const T&)>& key)
{
    QList<ReconcileStep> steps;
    QSet<K> wantedKeys;
    for (const T& item : wanted)
        wantedKeys.insert(key(item));

    QList<K> keys;
    keys.reserve(current.size());
    for (const T& item : current)
        keys.append(key(item));
    for (qsizetype i = keys.size() - 1; i >= 0; --i) {
        if (!wantedKeys.contains(keys[i])) {
            steps.append(ReconcileRemove{i});
            keys.removeAt(i);
        }
    }
    for (qsizetype j = 0; j < wanted.size(); ++j) {
        const K wantedKey = key(wanted[j]);
        if (j < keys.size() && keys[j] == wantedKey)
            continue;
        const qsizetype at = keys.indexOf(wantedKey);
        if (at < 0) {
            steps.append(ReconcileInsert{j, j});
            keys.insert(j, wantedKey);
        } else {
            steps.append(ReconcileMove{at, j});
            keys.move(at, j);
        }
    }
    return steps;
}

} // namespace Quillmere::Tasks::App
