#include "Quillmere.Tasks.App/Sources/SourceInboxDataHost.h"

#include "Quillmere.Foundation/Errors.h"
#include "Quillmere.Foundation/Sqlite.h"
#include "Quillmere.Foundation/Utf8.h"
#include "Quillmere.Tasks.App/Lists/AppSettings.h"
#include "Quillmere.Tasks.Sync.Client/LocalStore.h"
#include "Quillmere.Tasks.Sync.Client/SourceInbox.h"
#include "Quillmere.Tasks.Sync.Client/SourceInboxRules.h"

#include <QSet>

namespace Quillmere::Tasks::App {

using Sources::Abstractions::SourceItem;

SourceInboxDataHost::SourceInboxDataHost(AppSettings& settings, SaveFunction save,
                                         std::shared_ptr<Foundation::TimeProvider> time)
    : m_settings(settings), m_save(std::move(save)), m_time(std::move(time))
{
    if (!m_save)
        m_save = [s = &m_settings] { s->Save(); };
    if (!m_time)
        m_time = Foundation::TimeProvider::SystemShared();
}

QString SourceInboxDataHost::Escape(const QString& text)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    const QByteArray bytes = Foundation::ToUtf8(text);
    QString escaped;
    escaped.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
            b == '.' || b == '~') {
            escaped.append(QChar(b));
        } else {
            escaped.append(u'%');
            escaped.append(QChar(Hex[b >> 4]));
            escaped.append(QChar(Hex[b & 0x0F]));
        }
    }
    return escaped;
}

QString SourceInboxDataHost::Identity(const SourceItem& item)
{
    return Escape(item.AreaId) + u'/' + Escape(item.Id);
}

QString SourceInboxDataHost::SourceKey(const QString& provider, const QString& account)
{
    return Escape(provider) + u'/' + Escape(account);
}

SourceInboxData SourceInboxDataHost::Read(Sync::Client::LocalStore* store, const QString& provider,
                                          const QString& account, bool viewed)
{
    if (!store)
        throw Foundation::ArgumentNullException(QStringLiteral("store"));
    if (!m_settings.SourceInboxRead)
        m_settings.SourceInboxRead.emplace();
    auto& states = *m_settings.SourceInboxRead;
    const QString key = SourceKey(provider, account);
    bool changed = false;
    if (!states.contains(key)) {
        states.insert(key, SourceInboxReadState{});
        changed = true;
    }
    SourceInboxReadState& state = states[key];
    const SourceInboxReadState before = state;

    // Only the identities of the cached items are needed: their key columns, without reading every
    // item's stored payload (the waiting items below are read whole).
    QSet<QString> cached;
    const QStringList identities = store->Query<QString>(
        QStringLiteral("SELECT area_id, item_id FROM source_item WHERE provider=$p AND account=$a"),
        [](const Foundation::SqliteStatement& row) { return Escape(row.Text(0)) + u'/' + Escape(row.Text(1)); },
        {{QStringLiteral("$p"), provider}, {QStringLiteral("$a"), account}});
    for (const QString& identity : identities)
        cached.insert(identity);
    // The waiting items are cached items too. Their identities come from the stored payloads, which
    // keep any id exactly; counting them as cached keeps an id the key columns would spell otherwise
    // (a lone surrogate) from being pruned and added again at every read.
    const QList<SourceItem> visible = Sync::Client::SourceInbox::ReadSourceInboxItems(store, provider, account);
    for (const SourceItem& item : visible)
        cached.insert(Identity(item));
    for (auto it = state.Originals.begin(); it != state.Originals.end();) {
        if (!cached.contains(it.key()))
            it = state.Originals.erase(it);
        else
            ++it;
    }
    for (const QString& identity : std::as_const(cached))
        if (!state.Originals.contains(identity))
            state.Originals.insert(identity, false);

    if (viewed) {
        for (const SourceItem& item : visible)
            state.Originals.insert(Identity(item), true);
        state.LastViewed = Foundation::OffsetInstant{m_time->UtcNow(), 0};
    }
    // An expanded panel reads again after every settled write: a read that changes nothing (the same
    // items, seen at the same moment) leaves the file alone.
    changed = changed || state != before;

    bool hasNew = false;
    for (const SourceItem& item : visible) {
        if (!state.Originals.value(Identity(item), false)) {
            hasNew = true;
            break;
        }
    }

    SourceInboxData data{Sync::Client::SourceInboxRules::Select(visible, {}), hasNew};
    if (changed)
        m_save();
    return data;
}

} // namespace Quillmere::Tasks::App
