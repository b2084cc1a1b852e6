#pragma once

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Lets GoogleTest print QStrings in failure messages.
QT_BEGIN_NAMESPACE
void PrintTo(const QString& text, std::ostream* out);
QT_END_NAMESPACE

namespace Quillmere::Testing {

// A temporary folder that lives for one test.
class TempFolder {
public:
    TempFolder();
    QString Path() const { return m_dir.path(); }
    QString File(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace Quillmere::Testing

// Expects the statement to throw the exception type with exactly that message.
#define EXPECT_THROW_MESSAGE(statement, type, message)                                            \
    do {                                                                                          \
        try {                                                                                     \
            statement;                                                                            \
            ADD_FAILURE() << "expected " #type " with message: " << QString(message).toStdString(); \
        } catch (const type& e__) {                                                               \
            EXPECT_EQ(e__.Message(), QString(message));                                           \
        }                                                                                         \
    } while (false)
