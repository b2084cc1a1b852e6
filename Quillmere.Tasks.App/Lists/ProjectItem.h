#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::App {

struct ProjectEntry;

// The row model of a project row. Notifies only on a real change. UI thread only.
class ProjectItem : public QObject {
    Q_OBJECT

public:
    // An empty id fails with ArgumentException ("id").
    explicit ProjectItem(const QString& id, QObject* parent = nullptr);

    const QString& Id() const { return m_id; }
    const QString& Title() const { return m_title; }
    void SetTitle(const QString& value);
    const std::optional<QString>& Subtitle() const { return m_subtitle; }
    void SetSubtitle(const std::optional<QString>& value);
    // The share of the project's to-dos that are done.
    double Fraction() const { return m_fraction; }
    void SetFraction(double value);
    const std::optional<int>& Count() const { return m_count; }
    void SetCount(const std::optional<int>& value);

    // Title (the project's, empty when none), Fraction, Subtitle, Count, in that order.
    void Update(const ProjectEntry& entry);

    void RaiseInvoked() { Q_EMIT Invoked(); }

Q_SIGNALS:
    void propertyChanged(const QString& name);
    // The project row was activated: open the project.
    void Invoked();

private:
    template <typename T> void Set(T& field, const T& value, const char* name);

    QString m_id;
    QString m_title;
    std::optional<QString> m_subtitle;
    double m_fraction = 0;
    std::optional<int> m_count;
};

} // namespace Quillmere::Tasks::App
