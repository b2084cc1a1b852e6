#pragma once

#include "Quillmere.Tasks.App/Lists/ListDescriptor.h"
#include "Quillmere.Tasks.App/Controls/Strings.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <array>
#include <cstddef>

namespace Quillmere::Tasks::App {

// A fixed catalogue of descriptors whose titles are looked up through Strings once, at first use. The
// descriptors keep their addresses for the life of the process; a reset only clears the titles so the
// next use reads them again.
template <std::size_t N> class ListCatalogue {
public:
    struct Item {
        const char16_t* Key;
        const char16_t* TitleKey;
        char16_t Glyph;
    };

    explicit ListCatalogue(const std::array<Item, N>& items) : m_items(items) {}

    const ListDescriptor& At(std::size_t index)
    {
        Resolve();
        return m_descriptors[index];
    }
    const QList<ListDescriptor>& All()
    {
        Resolve();
        return m_all;
    }
    void Reset()
    {
        QMutexLocker lock(&m_mutex);
        m_resolved = false;
    }

private:
    void Resolve()
    {
        QMutexLocker lock(&m_mutex);
        if (m_resolved)
            return;
        QList<ListDescriptor> all;
        for (std::size_t i = 0; i < N; ++i) {
            const Item& item = m_items[i];
            m_descriptors[i] =
                ListDescriptor{QString::fromUtf16(item.Key), Strings::Get(QString::fromUtf16(item.TitleKey)),
                               QString(QChar(item.Glyph))};
            all.append(m_descriptors[i]);
        }
        m_all = all;
        m_resolved = true;
    }

    std::array<Item, N> m_items;
    std::array<ListDescriptor, N> m_descriptors;
    QList<ListDescriptor> m_all;
    QMutex m_mutex;
    bool m_resolved = false;
};

} // namespace Quillmere::Tasks::App
