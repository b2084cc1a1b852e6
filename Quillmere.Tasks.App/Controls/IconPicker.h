#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace Quillmere::Tasks::App::Controls {

// The popup content that chooses an emoji as an area's icon: a search box, a category box, the recently
// used icons and a grid of results. Searches the catalogue at most once per (text, category). Writes
// nothing: Chosen carries the emoji, Escape raises Dismissed; remembering the icon is the host's.
class IconPicker : public QWidget {
    Q_OBJECT

public:
    // Grid items keep the automation id ("Emoji_" / "EmojiRecent_" + the entry's id) in this role;
    // the entry's name is the item's accessible text and tooltip.
    static constexpr int AutomationIdRole = Qt::UserRole + 1;
    static constexpr int CategoryCount = 10;

    explicit IconPicker(QWidget* parent = nullptr);

    // The recent icons (none: no recent icons), cleaned by IconCatalog::Remember.
    void Bind(const std::optional<QStringList>& recent);

    // Searches again when the search text or category changed since the last rendering.
    void Render();
    // How many catalogue searches the picker has run.
    int SearchCount() const { return m_searches; }

    QLineEdit* SearchBox() const { return m_search; }
    QComboBox* CategoryBox() const { return m_category; }
    QWidget* RecentSection() const { return m_recentSection; }
    QLabel* RecentHeader() const { return m_recentHeader; }
    QListWidget* RecentGrid() const { return m_recent; }
    QListWidget* ResultsGrid() const { return m_results; }
    QLabel* NoResultsText() const { return m_noResults; }

    // The emoji of each grid's items, in order.
    static QStringList EmojiOf(const QListWidget* grid);
    // Shows the emoji in a grid; those the catalogue knows get the automation id (prefix + id), their
    // name as accessible text and tooltip.
    static void Fill(QListWidget* grid, const QStringList& emoji, const QString& idPrefix);

Q_SIGNALS:
    void Chosen(const QString& emoji);
    void Dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static QListWidget* MakeGrid(QWidget* parent);
    void UpdateRecentSection();
    void OnItemClicked(QListWidgetItem* item);

    QString m_lastText;
    int m_lastCategory = -2;
    bool m_ready = false;
    int m_searches = 0;

    QLineEdit* m_search;
    QComboBox* m_category;
    QWidget* m_recentSection;
    QLabel* m_recentHeader;
    QListWidget* m_recent;
    QListWidget* m_results;
    QLabel* m_noResults;
};

} // namespace Quillmere::Tasks::App::Controls
