#pragma once

#include "Quillmere.Tasks.App/Platform/IKeyboardLayoutSystem.h"
#include "Quillmere.Tasks.App/Keyboard/KeyboardLayouts.h"
#include "Quillmere.Tasks.Sync.Core/Rank.h"
#include "tests/Quillmere.Tasks.App/EventLoopWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace Quillmere::Testing {

// Shared by the tag tests: a valid order key for a letter (later letters give later keys).
inline QString Key(const QString& letter)
{
    QString key = Quillmere::Tasks::Sync::Core::Rank::Between(QString(), QString(), u'1');
    for (char16_t c = u'A'; c < letter.front().unicode(); ++c)
        key = Quillmere::Tasks::Sync::Core::Rank::Between(key, QString(), u'1');
    return key;
}

// Keyboard layouts from tables: per layout, what each (virtual key, shift) types. Counts its key
// queries so tests can see when tables are built.
class FakeKeyboardLayoutSystem final : public Tasks::App::Keyboard::IKeyboardLayoutSystem {
public:
    QStringList Installed() override { return installed; }
    QString Current() override { return current; }
    QString KeyText(const QString& layout, std::int32_t virtualKey, bool shifted) override
    {
        ++queries;
        return tables.value(layout).value(virtualKey * 2 + (shifted ? 1 : 0));
    }

    // Fills a layout's unshifted keys from a row of characters typed by the keys in order, and its
    // shifted keys from another row (a space in a row leaves that key out).
    void Row(const QString& layout, const QList<std::int32_t>& keys, const QString& plain, const QString& shifted = {})
    {
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (i < plain.size() && plain[i] != u' ')
                tables[layout].insert(keys[i] * 2, QString(plain[i]));
            if (i < shifted.size() && shifted[i] != u' ')
                tables[layout].insert(keys[i] * 2 + 1, QString(shifted[i]));
        }
    }
    void Set(const QString& layout, std::int32_t key, bool shifted, const QString& text)
    {
        tables[layout].insert(key * 2 + (shifted ? 1 : 0), text);
    }

    // US and Russian letter rows and the digits with their shifted symbols.
    static std::shared_ptr<FakeKeyboardLayoutSystem> UsRu()
    {
        auto system = std::make_shared<FakeKeyboardLayoutSystem>();
        QList<std::int32_t> letters;
        for (std::int32_t k = 'A'; k <= 'Z'; ++k)
            letters.append(k);
        QList<std::int32_t> digits;
        for (std::int32_t k = '0'; k <= '9'; ++k)
            digits.append(k);
        system->Row(QStringLiteral("us"), letters, QStringLiteral("abcdefghijklmnopqrstuvwxyz"),
                    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
        system->Row(QStringLiteral("us"), digits, QStringLiteral("0123456789"), QStringLiteral(")!@#$%^&*("));
        system->Row(QStringLiteral("ru"), letters, QStringLiteral("фисвуапршолдьтщзйкыегмцчня"),
                    QStringLiteral("ФИСВУАПРШОЛДЬТЩЗЙКЫЕГМЦЧНЯ"));
        system->Row(QStringLiteral("ru"), digits, QStringLiteral("0123456789"), QStringLiteral(")!\"№;%:?*("));
        system->installed = {QStringLiteral("us"), QStringLiteral("ru")};
        system->current = QStringLiteral("us");
        return system;
    }

    QStringList installed;
    QString current;
    QHash<QString, QHash<std::int32_t, QString>> tables;
    std::atomic<int> queries{0};
};

// Gives the process-wide layouts a system for one test and puts the previous one back.
class LayoutsScope {
public:
    explicit LayoutsScope(std::shared_ptr<Tasks::App::Keyboard::IKeyboardLayoutSystem> system)
        : m_previous(Tasks::App::Keyboard::KeyboardLayouts::Instance().System())
    {
        Tasks::App::Keyboard::KeyboardLayouts::Instance().SetSystem(std::move(system));
    }
    ~LayoutsScope() { Tasks::App::Keyboard::KeyboardLayouts::Instance().SetSystem(m_previous); }
    LayoutsScope(const LayoutsScope&) = delete;
    LayoutsScope& operator=(const LayoutsScope&) = delete;

private:
    std::shared_ptr<Tasks::App::Keyboard::IKeyboardLayoutSystem> m_previous;
};

} // namespace Quillmere::Testing
