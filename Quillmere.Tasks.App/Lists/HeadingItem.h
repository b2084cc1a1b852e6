#pragma once

#include "Quillmere.Tasks.Sync.Client/HeadingRow.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace Quillmere::Tasks::App {

// The row model of a project heading. Notifies only on a real change. UI thread only.
class HeadingItem : public QObject {
    Q_OBJECT

public:
    // An empty id fails with ArgumentException ("id").
    explicit HeadingItem(const QString& id, QObject* parent = nullptr);

    // A heading being written: a new entity id, no title, no rank, in editing state.
    static std::unique_ptr<HeadingItem> Draft(QObject* parent = nullptr);

    const QString& Id() const { return m_id; }
    const QString& Title() const { return m_title; }
    void SetTitle(const QString& value);
    // None for a draft that was never saved.
    const std::optional<QString>& Rank() const { return m_rank; }
    void SetRank(const std::optional<QString>& value);
    bool IsEditing() const { return m_isEditing; }
    void SetIsEditing(bool value);

    // Title (empty when none), then Rank.
    void Update(const Sync::Client::HeadingRow& row);

    // The edit ended with this (non-blank) title.
    void RaiseCommitted(const QString& title) { Q_EMIT Committed(title); }
    void CancelEdit() { Q_EMIT EditCanceled(); }

Q_SIGNALS:
    void propertyChanged(const QString& name);
    void Committed(const QString& title);
    void EditCanceled();

private:
    template <typename T> void Set(T& field, const T& value, const char* name);

    QString m_id;
    QString m_title;
    std::optional<QString> m_rank;
    bool m_isEditing = false;
};

} // namespace Quillmere::Tasks::App
