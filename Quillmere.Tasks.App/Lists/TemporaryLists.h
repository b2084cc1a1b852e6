#pragma once

#include "Quillmere.Tasks.App/Lists/ListDefinition.h"

#include <functional>
#include <memory>

namespace Quillmere::Foundation {
class TimeProvider;
}
namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App {
struct ListDescriptor;
}

namespace Quillmere::Tasks::App::Views {

// The to-dos matching a search text, open ones first, grouped by project and area. The shell keeps
// one while the user types and hands it each new text.
class SearchList final : public ListDefinition {
    Q_OBJECT

public:
    static constexpr int MaxRows = 1000;

    // A null store: ArgumentNullException ("store").
    explicit SearchList(std::shared_ptr<Sync::Client::LocalStore> store, const QString& text = QString(),
                        QObject* parent = nullptr);

    static TodoListOptions DefaultOptions();

    TodoListOptions Options() const override { return DefaultOptions(); }
    Views::RowView RowView() const override { return Views::RowView::Search; }
    bool CanReorder() const override { return false; }
    bool SupportsTagFilter() const override { return true; }
    // The trimmed text, none when blank.
    std::optional<QString> Highlight() const override;
    ListEntries Build(Foundation::Date today, const Foundation::Culture* culture) override;

    const QString& Query() const { return m_text; }
    // A new text raises Changed; the same text does nothing; a null one fails ("text").
    void SetQuery(const QString* text);
    void SetQuery(const QString& text) { SetQuery(&text); }

private:
    std::shared_ptr<Sync::Client::LocalStore> m_store;
    QString m_text;
};

// The current to-dos carrying one tag, grouped by project and area.
class TagList final : public ListDefinition {
    Q_OBJECT

public:
    // A null store: ArgumentNullException ("store"); an empty tag id: ArgumentException ("tagId").
    TagList(std::shared_ptr<Sync::Client::LocalStore> store, const QString& tagId, QObject* parent = nullptr);

    static TodoListOptions DefaultOptions();

    TodoListOptions Options() const override { return DefaultOptions(); }
    Views::RowView RowView() const override { return Views::RowView::Tag; }
    ListEntries Build(Foundation::Date today, const Foundation::Culture* culture) override;

private:
    std::shared_ptr<Sync::Client::LocalStore> m_store;
    QString m_tagId;
};

// The repeating to-dos with their projects as subtitles.
class RepeatingList final : public ListDefinition {
    Q_OBJECT

public:
    explicit RepeatingList(std::shared_ptr<Sync::Client::LocalStore> store, QObject* parent = nullptr);

    static TodoListOptions DefaultOptions();

    TodoListOptions Options() const override { return DefaultOptions(); }
    Views::RowView RowView() const override { return Views::RowView::Repeating; }
    bool CanReorder() const override { return false; }
    bool SupportsTagFilter() const override { return true; }
    ListEntries Build(Foundation::Date today, const Foundation::Culture* culture) override;

private:
    std::shared_ptr<Sync::Client::LocalStore> m_store;
};

// Every open project: those outside any area first, then per area; the footer opens the logged ones.
class AllProjectsList final : public ListDefinition {
    Q_OBJECT

public:
    // The action opens the logged projects view.
    AllProjectsList(std::shared_ptr<Sync::Client::LocalStore> store, std::function<void()> showLogged,
                    QObject* parent = nullptr);

    static TodoListOptions DefaultOptions();

    TodoListOptions Options() const override { return DefaultOptions(); }
    bool CanReorder() const override { return false; }
    std::optional<QString> FooterLinkText() const override;
    void FooterLinkInvoked() override;
    ListEntries Build(Foundation::Date today, const Foundation::Culture* culture) override;

private:
    std::shared_ptr<Sync::Client::LocalStore> m_store;
    std::function<void()> m_showLogged;
};

// The completed and cancelled projects, newest first.
class LoggedProjectsList final : public ListDefinition {
    Q_OBJECT

public:
    explicit LoggedProjectsList(std::shared_ptr<Sync::Client::LocalStore> store, QObject* parent = nullptr);

    static TodoListOptions DefaultOptions();

    TodoListOptions Options() const override { return DefaultOptions(); }
    bool CanReorder() const override { return false; }
    ListEntries Build(Foundation::Date today, const Foundation::Culture* culture) override;

private:
    std::shared_ptr<Sync::Client::LocalStore> m_store;
};

// The definitions behind "tag:" and "view:" keys.
class TemporaryViewLists {
public:
    // "tag" -> the tag's list; "view" with "all-projects", "deadlines", "repeating" or "logged-projects"
    // -> that view; anything else -> none. openView opens a temporary view (the all-projects footer).
    static std::unique_ptr<ListDefinition> For(const QString& kind, const QString& id,
                                               std::shared_ptr<Sync::Client::LocalStore> store,
                                               std::function<void(const ListDescriptor&)> openView);
};

} // namespace Quillmere::Tasks::App::Views
