#pragma once

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Quillmere::Testing {

// Counts how often SQLite starts running a statement of one text, on any connection of this process,
// so that a test (or a benchmark) can tell how often the program read something without the program
// counting for it. Each connection is traced from its opening: including this header registers, before
// main, an extension SQLite installs on every connection it opens (a statement trace that costs one
// atomic read while nothing is counted). A statement counts once per run, however many rows it steps.
class SqliteStatementCount {
public:
    // Counts from now on the runs of statements whose text is exactly sql.
    explicit SqliteStatementCount(const QString& sql) : m_sql(sql.toUtf8())
    {
        (void)Registered; // registered before main; named here so that every program using it has it
        std::lock_guard lock(Registry().Mutex);
        Registry().Counting.push_back(this);
        Registry().Any = true;
    }
    SqliteStatementCount(const SqliteStatementCount&) = delete;
    SqliteStatementCount& operator=(const SqliteStatementCount&) = delete;
    ~SqliteStatementCount()
    {
        std::lock_guard lock(Registry().Mutex);
        std::erase(Registry().Counting, this);
        Registry().Any = !Registry().Counting.empty();
    }

    // Runs since this count began.
    std::uint64_t Runs() const { return m_runs.load(); }

private:
    struct Counts {
        std::mutex Mutex;
        std::vector<SqliteStatementCount*> Counting;
        std::atomic<bool> Any{false};
    };
    static Counts& Registry()
    {
        static Counts counts;
        return counts;
    }

    static int Traced(unsigned type, void*, void*, void* text)
    {
        if (type != SQLITE_TRACE_STMT || !Registry().Any.load())
            return 0;
        // The statement's text as prepared (a trigger's runs come as comments, which match nothing).
        const char* sql = static_cast<const char*>(text);
        std::lock_guard lock(Registry().Mutex);
        for (SqliteStatementCount* count : Registry().Counting)
            if (count->m_sql == sql)
                ++count->m_runs;
        return 0;
    }
    static int Install(sqlite3* db, const char**, const struct sqlite3_api_routines*)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &Traced, nullptr);
        return SQLITE_OK;
    }
    static bool Register() { return sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Install)) == SQLITE_OK; }

    QByteArray m_sql;
    std::atomic<std::uint64_t> m_runs{0};

    static inline const bool Registered = Register();
};

} // namespace Quillmere::Testing
