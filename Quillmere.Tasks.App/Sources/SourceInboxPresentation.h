#pragma once

#include "Quillmere.Tasks.Sources.Abstractions/SourceItem.h"
#include "Quillmere.Tasks.Sync.Client/SourceInboxSelection.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Quillmere::Tasks::App {
class AppSettings;
class SourceInboxEntry;
} // namespace Quillmere::Tasks::App

namespace Quillmere::Tasks::App::Views {

class Items;

// The model behind the incoming panel's rows: per-account grouping and collapsed groups (in the
// settings), expanded groups and the search (in memory), the selection and the row collection, which
// it owns and edits in place. UI thread only.
class SourceInboxPresentation : public QObject {
    Q_OBJECT

public:
    // Writes the settings file; failures propagate from SetGrouping and Activate.
    using SaveFunction = std::function<void()>;

    explicit SourceInboxPresentation(AppSettings& settings, SaveFunction save = {}, QObject* parent = nullptr);
    ~SourceInboxPresentation() override;

    Views::Items& Rows() const { return *m_rows; }
    Sync::Client::SourceInboxSelection& Selection() { return m_selection; }
    const QList<Sources::Abstractions::SourceItem>& Shown() const { return m_shown; }
    const QString& SourceKey() const { return m_sourceKey; }
    // True when grouping was never switched off for the current source.
    bool Grouping() const;
    bool IsSearching() const { return !m_searchText.trimmed().isEmpty(); }
    const QString& SearchText() const { return m_searchText; }
    void SetSearch(const QString& text, const QStringList& readings);

    // A new account clears the expanded groups, the selection and the rows.
    void SetSource(const QString& provider, const QString& account);
    // Stores the choice for the current source and saves.
    void SetGrouping(bool grouping);
    // Rebuilds the rows from the page's items (searched, grouped, previewed) and the selection marks.
    void Sync(const QList<Sources::Abstractions::SourceItem>& items);
    // Updates the rows' selection marks and group titles; answers the number of selected items.
    int SyncSelection();
    // Index of the item row showing the item (compared by value), or -1.
    int IndexOf(const Sources::Abstractions::SourceItem& item) const;
    // A show-more row expands its group and answers its own index; a group header toggles its
    // collapsed state (or sets it from expand), saves and answers -1; -1 while searching or for others.
    int Activate(QObject* entry, std::optional<bool> expand = std::nullopt);
    // Clears the expanded groups, the selection and the search; the rows stay until the next Sync.
    void Close();

private:
    void EnsureMaps();

    AppSettings& m_settings;
    SaveFunction m_save;
    Views::Items* m_rows;
    QSet<QString> m_expanded;
    QString m_sourceKey;
    Sync::Client::SourceInboxSelection m_selection;
    QList<Sources::Abstractions::SourceItem> m_shown;
    QString m_searchText;
    QStringList m_readings;
};

} // namespace Quillmere::Tasks::App::Views
