#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>

// The rules the sweeps of leftover files (unfinished backup copies, staged restores) share: which
// files this process is at work on now, and how old a leftover must be before it is taken as
// abandoned rather than another instance's work in progress.
namespace Quillmere::Tasks::Sync::Client::LeftoverFiles {

// A leftover younger than this may belong to work still running (in another instance).
inline constexpr std::chrono::minutes StaleAfter{1};

// The instant before which a leftover's last write makes it stale (now, by the system clock, less
// StaleAfter).
QDateTime StaleBefore();

// Marks an absolute path as in use by this process until UnmarkInUse; sweeps pass over it.
void MarkInUse(const QString& path);
void UnmarkInUse(const QString& path);
bool InUseHere(const QString& path);

// Marks a path as in use for as long as it lives.
class InUseMark {
public:
    explicit InUseMark(QString path) : m_path(std::move(path)) { MarkInUse(m_path); }
    InUseMark(const InUseMark&) = delete;
    InUseMark& operator=(const InUseMark&) = delete;
    ~InUseMark() { UnmarkInUse(m_path); }

private:
    QString m_path;
};

} // namespace Quillmere::Tasks::Sync::Client::LeftoverFiles
