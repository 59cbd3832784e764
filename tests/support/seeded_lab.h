#pragma once

// A seeded labsim file in a folder of its own, and a bare SQLite connection
// to it set up as labsim sets up its own (the engine's functions, recursive
// triggers), for what the engine does not show: plans, statistics, the
// counts it keeps.

#include "core/engine.h"
#include "core/engine_sql.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace labsim::test_files {

class SeededLab {
public:
    // The demo, `copies` times over.
    explicit SeededLab(int copies)
    {
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path()
            / ("labsim_seeded_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "lab.db").string();
        std::string error;
        if (!createDatabase(path_, &error) || !seedDemo(path_, copies, &error))
            ADD_FAILURE() << "seeding " << copies << " times: " << error;
    }
    ~SeededLab()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    SeededLab(const SeededLab&) = delete;
    SeededLab& operator=(const SeededLab&) = delete;

    const std::string& path() const { return path_; }

private:
    std::filesystem::path dir_;
    std::string path_;
};

class RawConnection {
public:
    explicit RawConnection(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "open " << path;
        sqlite3_busy_timeout(db_, 30000);
        detail::registerFunctions(db_, &context_);
        exec("pragma recursive_triggers = on");
    }
    ~RawConnection() { sqlite3_close_v2(db_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    sqlite3* db() const { return db_; }

    // Statements that must run.
    bool exec(const std::string& sql)
    {
        const bool ok = tryExec(sql);
        EXPECT_TRUE(ok) << sql << ": " << error_;
        return ok;
    }
    // Statements that may fail; lastError() says why.
    bool tryExec(const std::string& sql) { return detail::execPlain(db_, sql.c_str(), &error_); }
    const std::string& lastError() const { return error_; }

    std::int64_t count(const std::string& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        std::int64_t n = -1;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            n = sqlite3_column_int64(stmt, 0);
        else
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        return n;
    }

    // The rows of one statement as text ("a|b\n" each), its @parameters
    // bound by name.
    std::string rows(const std::string& sql, const std::vector<std::pair<std::string, Cell>>& bound = {})
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return {};
        }
        for (const auto& [name, value] : bound)
            if (const int at = sqlite3_bind_parameter_index(stmt, ("@" + name).c_str()); at > 0)
                detail::bindCell(stmt, at, value);
        std::string text;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                text += (c ? "|" : "") + (v ? std::string(v) : std::string("NULL"));
            }
            text += "\n";
        }
        sqlite3_finalize(stmt);
        return text;
    }

private:
    sqlite3* db_ = nullptr;
    detail::SqlContext context_;
    std::string error_;
};

} // namespace labsim::test_files
