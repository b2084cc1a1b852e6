#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::App {

struct HeaderEntry;

// The row model of a group header. A header whose Link is none is a real group; one with a link is a
// link row (more rows of a group, the later items). Notifies only on a real change. UI thread only.
class GroupHeader : public QObject {
    Q_OBJECT

public:
    GroupHeader(const QString& key, const QString& title, const std::optional<QString>& glyph,
                QObject* parent = nullptr);
    explicit GroupHeader(const HeaderEntry& entry, QObject* parent = nullptr);

    const QString& Key() const { return m_key; }

    const QString& Title() const { return m_title; }
    void SetTitle(const QString& value);
    const std::optional<QString>& Glyph() const { return m_glyph; }
    void SetGlyph(const std::optional<QString>& value);
    const std::optional<QString>& ProjectId() const { return m_projectId; }
    void SetProjectId(const std::optional<QString>& value);
    const std::optional<QString>& Caption() const { return m_caption; }
    void SetCaption(const std::optional<QString>& value);
    const std::optional<QString>& Link() const { return m_link; }
    void SetLink(const std::optional<QString>& value);
    const std::optional<QString>& Icon() const { return m_icon; }
    void SetIcon(const std::optional<QString>& value);
    const std::optional<double>& Fraction() const { return m_fraction; }
    void SetFraction(const std::optional<double>& value);
    const std::optional<int>& Count() const { return m_count; }
    void SetCount(const std::optional<int>& value);

    // Sets Title, Glyph, Icon, Fraction, Count, ProjectId, Caption and Link, in that order.
    void Update(const HeaderEntry& entry);

    void RaiseLinkInvoked() { Q_EMIT LinkInvoked(); }
    // Raises Invoked only for the header of a project.
    void RaiseInvoked();

Q_SIGNALS:
    void propertyChanged(const QString& name);
    void LinkInvoked();
    void Invoked();

private:
    template <typename T> void Set(T& field, const T& value, const char* name);

    QString m_key;
    QString m_title;
    std::optional<QString> m_glyph;
    std::optional<QString> m_projectId;
    std::optional<QString> m_caption;
    std::optional<QString> m_link;
    std::optional<QString> m_icon;
    std::optional<double> m_fraction;
    std::optional<int> m_count;
};

} // namespace Quillmere::Tasks::App
