#pragma once

#include "Quillmere.Tasks.App/Logging/AppLog.h"
#include "Quillmere.Tasks.App/Shell/QuickFindResults.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QListWidget;

namespace Quillmere::Foundation {
class TimeProvider;
}
namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App {
class TodoItem;
}

namespace Quillmere::Tasks::App::Controls {

// The content of the quick-find popup: a query box over the result list. Every change of the query
// asks the row function for the rows (once per distinct text); to-do rows show as list rows of their
// own row model; a query that finds nothing says so in a line over the way on to a full search. Enter
// chooses the selected row, Escape (or Back in an empty box) dismisses, Up and Down step over the rows
// that cannot be chosen. UI thread only.
class QuickFind : public QWidget {
    Q_OBJECT

public:
    using Results = std::function<QList<QuickFindEntry>(const QString& query)>;

    // The store reads the repeat series of to-do rows (none: no series); the time provider (the system
    // clock when none) gives today for their dates. Without a logger the "Focus" logger.
    QuickFind(std::shared_ptr<Sync::Client::LocalStore> store, std::shared_ptr<Foundation::TimeProvider> time,
              QWidget* parent = nullptr, Logging::Logger logger = {});
    ~QuickFind() override;

    // Takes the row function, limits the list's height (0: no limit), puts the text in the query box
    // with the caret after it, shows its rows and focuses the box. A null text or an empty row
    // function: ArgumentNullException ("text", "results").
    void Open(const QString& text, Results results, int maxHeight);

    // Shows the rows of the query unless they are shown already, selecting the first row that can be
    // chosen.
    void ShowFor(const QString& query);
    // The rows shown now.
    const QList<QuickFindEntry>& Shown() const { return m_rows; }
    // The selected row's index, or -1.
    int SelectedIndex() const;
    // Moves the selection by delta to the next row that can be chosen; stays when there is none.
    void Step(int delta);
    // Raises Chosen for a row that can be chosen.
    void Choose(const std::optional<QuickFindEntry>& entry);

    // "QuickFind_" + the kind for the caption, separators and hint; "QuickFind_heading_" + title;
    // "QuickFind_todo_" + id; "QuickFind_ContinueSearch"; "QuickFind_" + key for every other row.
    static QString AutomationIdOf(const QuickFindEntry& entry);

    QLineEdit* QueryBox() const { return m_query; }
    QListWidget* ResultList() const { return m_list; }

Q_SIGNALS:
    void Chosen(const Quillmere::Tasks::App::QuickFindEntry& entry);
    void Dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Select(int index);
    QWidget* MakeRowWidget(const QuickFindEntry& entry);
    void LogKey(const QString& key, bool handled);

    std::shared_ptr<Sync::Client::LocalStore> m_store;
    std::shared_ptr<Foundation::TimeProvider> m_time;
    Logging::Logger m_logger;
    Results m_results;
    std::optional<QString> m_shownQuery;
    QList<QuickFindEntry> m_rows;
    std::vector<std::unique_ptr<TodoItem>> m_items;
    QLineEdit* m_query = nullptr;
    QListWidget* m_list = nullptr;
};

} // namespace Quillmere::Tasks::App::Controls
