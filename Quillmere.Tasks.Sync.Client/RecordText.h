#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace Quillmere::Tasks::Sync::Client {

// Builds the text form of a record: "Name { Member = value, Other = value }"; an absent value is
// written as nothing, a flag as True or False.
class RecordText {
public:
    explicit RecordText(QStringView typeName);

    RecordText& Add(QStringView name, const QString& value);
    RecordText& Add(QStringView name, const std::optional<QString>& value);
    RecordText& Add(QStringView name, bool value);
    RecordText& Add(QStringView name, std::int64_t value);
    RecordText& Add(QStringView name, const std::optional<std::int64_t>& value);

    QString Text() const { return m_text + QStringLiteral(" }"); }

private:
    void Start(QStringView name);
    QString m_text;
    bool m_first = true;
};

} // namespace Quillmere::Tasks::Sync::Client
