#pragma once

#include "Quillmere.Foundation/TimeProvider.h"
#include "Quillmere.Tasks.Sources.Abstractions/SourceItem.h"
#include "Quillmere.Tasks.Sync.Client/SourceInboxPage.h"

#include <QString>

#include <functional>
#include <memory>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App {

class AppSettings;

// What the incoming panel shows of one account: the page of waiting items and whether any of them is
// new to the user.
struct SourceInboxData {
    Sync::Client::SourceInboxPage Page;
    bool HasNewItems = false;

    bool operator==(const SourceInboxData&) const = default;
};

// Reads an account's waiting items and keeps, per account, which items the user has seen (the read
// state behind the new-items mark), in the settings. UI thread only (it changes the settings).
class SourceInboxDataHost {
public:
    // Writes the settings file; a failure propagates to the caller of Read.
    using SaveFunction = std::function<void()>;

    // Over the settings; save defaults to settings.Save(), time to the system clock.
    explicit SourceInboxDataHost(AppSettings& settings, SaveFunction save = {},
                                 std::shared_ptr<Foundation::TimeProvider> time = {});

    // Prunes the read state to the cached items (new ones unseen), reads the waiting items and, when
    // viewed, marks every waiting item seen and stamps LastViewed with now. Saves only when the account's
    // read state changed. A failing save propagates; the settings object keeps the new state.
    SourceInboxData Read(Sync::Client::LocalStore* store, const QString& provider, const QString& account, bool viewed);

    // The item's area id and id, each escaped, joined by "/". Never throws (lone surrogates as U+FFFD).
    static QString Identity(const Sources::Abstractions::SourceItem& item);
    // The per-account settings key: provider and account, each escaped, joined by "/".
    static QString SourceKey(const QString& provider, const QString& account);
    // Percent-encoding of the UTF-8 bytes (upper-case hex) of every character but A-Z a-z 0-9 - _ . ~.
    static QString Escape(const QString& text);

private:
    AppSettings& m_settings;
    SaveFunction m_save;
    std::shared_ptr<Foundation::TimeProvider> m_time;
};

} // namespace Quillmere::Tasks::App
