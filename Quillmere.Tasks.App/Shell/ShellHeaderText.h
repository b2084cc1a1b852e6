#pragma once

#include <QString>

#include <optional>

namespace Quillmere::Tasks::Sync::Client {
class LocalStore;
}

namespace Quillmere::Tasks::App {

// What the header of a list shows: an icon-font glyph, a project's progress fraction, the title and an
// area's icon. Every member but the title may be absent.
struct ShellHeaderContent {
    std::optional<QString> Glyph;
    std::optional<double> Progress;
    QString Title;
    std::optional<QString> AreaIcon;

    bool operator==(const ShellHeaderContent&) const = default;
};

// The header of a list key, read from the catalogues and the store.
struct ShellHeaderText {
    // None: the header stays as it was (an unknown view, a kind with no header).
    std::optional<ShellHeaderContent> Header;
    // A project list's notes (the empty text when the project has none or is missing); none for every
    // other kind.
    std::optional<QString> Notes;

    bool operator==(const ShellHeaderText&) const = default;

    // Header glyphs of the kinds without a catalogue entry.
    static inline const QString AreaGlyph = QString(QChar(0xE8B7));
    static inline const QString PersonGlyph = QString(QChar(0xE77B));
    static inline const QString TagGlyph = QString(QChar(0xE8EC));
    static inline const QString SearchGlyph = QString(QChar(0xE721));

    // The header of a key split into kind and id; ids compare ordinally. A "list:" key of no built-in
    // list gets the Inbox's header. "person:" keys get none until the people's titles can be read. A
    // null store fails with ArgumentNullException ("store"). UI thread (the store's reader).
    static ShellHeaderText For(Sync::Client::LocalStore* store, const QString& kind, const QString& id);
};

} // namespace Quillmere::Tasks::App
