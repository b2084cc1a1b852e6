#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <optional>

namespace Quillmere::Tasks::App {

// What the update section shows of the program's updates and the check it starts: the stage, the
// download's progress, the versions and the error. The host's update host is one. UI thread; Changed
// is raised there.
class UpdateStatus : public QObject {
    Q_OBJECT

public:
    enum StageValue : int { Idle = 0, Checking = 1, Downloading = 2, Ready = 3, Failed = 4 };

    using QObject::QObject;
    ~UpdateStatus() override = default;

    virtual int Stage() const = 0;
    // The download's progress in percent.
    virtual int Progress() const = 0;
    // The newer version being downloaded, and the error of the last failed check that reported it.
    virtual const std::optional<QString>& AvailableVersion() const = 0;
    virtual const std::optional<QString>& Error() const = 0;
    // The version of the release ready to apply, or none.
    virtual std::optional<QString> ReadyVersion() const = 0;
    // Checks and downloads a newer release; ignored while busy. Never fails.
    virtual QFuture<void> CheckAsync(bool reportErrors) = 0;

    bool IsBusy() const { return Stage() == Checking || Stage() == Downloading; }

Q_SIGNALS:
    void Changed();
};

} // namespace Quillmere::Tasks::App
