#pragma once

// Small helpers for the model's database tests: a fresh labsim file used as
// the station's database, and procedures replaced by fixed answers so a test
// can give the station exactly the rows (nulls, odd values) it needs.

#include "db/connection_pool.h"
#include "shell/session_globals.h"
#include "support/labsim_file.h"

#include <QString>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace ModelTest {

// Replaces the text of a stored procedure of the file. The text starts with
// the procedure's "-- param" lines like the procedure files do.
inline void replaceProcedure(const LabsimFile& file, const char* db, const char* name, const QString& text)
{
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.path().toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(handle, 5000);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(handle, "update labsim_procedure set text = ? where db = ? and name = ?", -1, &stmt,
                                 nullptr),
              SQLITE_OK);
    const QByteArray body = text.toUtf8();
    sqlite3_bind_text(stmt, 1, body.constData(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, db, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, name, -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
    EXPECT_EQ(sqlite3_changes(handle), 1) << db << "." << name;
    sqlite3_close(handle);
    // labsim reads a procedure's text once per connection: a connection the
    // station kept from before the change would still run the old text.
    ConnectionPool::clear();
}

// One plain statement straight on the file (arranging data).
inline void sql(const LabsimFile& file, const QString& text)
{
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.path().toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(handle, 5000);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(handle, text.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "") << "\n" << text.toStdString();
    sqlite3_free(error);
    sqlite3_close(handle);
}

// The first column of the first row of a query straight on the file, as
// text ("<null>" for null, "<none>" without a row).
inline QString scalar(const LabsimFile& file, const QString& text)
{
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(file.path().toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return "<cannot open>";
    sqlite3_busy_timeout(handle, 5000);
    sqlite3_stmt* stmt = nullptr;
    QString result = "<none>";
    if (sqlite3_prepare_v2(handle, text.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        result = QString("<error: %1>").arg(sqlite3_errmsg(handle));
    } else if (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        result = data ? QString::fromUtf8(data) : QString("<null>");
    }
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return result;
}

// A fresh demo database as the station's, with clean session globals.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SessionGlobals::reset();
        lab.useAsStation();
        lab.clearJournalMark();
    }
    void TearDown() override { SessionGlobals::reset(); }

    LabsimFile lab;
};

} // namespace ModelTest
