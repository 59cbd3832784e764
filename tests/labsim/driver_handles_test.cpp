// The driver's own handle checks, with the library loaded directly: the
// driver manager shields a driver from most misuse, so these calls go
// straight to the driver's entry points.

#include "support/labsim_file.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>

#include <string>

namespace {

class Driver : public testing::Test {
protected:
    void SetUp() override
    {
        // The driver binds its own names (-Bsymbolic), so the driver manager
        // this program also links does not stand in for them.
        // Kept loaded for the whole run: unloading would hide where the ODBC
        // configuration library's lasting allocations come from.
        static void* const loaded = dlopen(LABSIM_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
        library = loaded;
        ASSERT_NE(library, nullptr) << dlerror();
        load(allocHandle, "SQLAllocHandle");
        load(freeHandle, "SQLFreeHandle");
        load(driverConnect, "SQLDriverConnect");
        load(disconnect, "SQLDisconnect");
        load(execDirect, "SQLExecDirect");
        load(fetch, "SQLFetch");
        load(getDiagRec, "SQLGetDiagRec");
        load(getEnvAttr, "SQLGetEnvAttr");
    }
    template <typename F>
    void load(F& target, const char* name)
    {
        target = reinterpret_cast<F>(dlsym(library, name));
        ASSERT_NE(target, nullptr) << name;
    }

    std::string state(SQLSMALLINT type, SQLHANDLE handle)
    {
        SQLCHAR code[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[256];
        SQLSMALLINT length = 0;
        if (getDiagRec(type, handle, 1, code, &native, text, sizeof text, &length) != SQL_SUCCESS)
            return {};
        return reinterpret_cast<char*>(code);
    }

    void* library = nullptr;
    SQLRETURN (*allocHandle)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*) = nullptr;
    SQLRETURN (*freeHandle)(SQLSMALLINT, SQLHANDLE) = nullptr;
    SQLRETURN (*driverConnect)(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                               SQLUSMALLINT) = nullptr;
    SQLRETURN (*disconnect)(SQLHDBC) = nullptr;
    SQLRETURN (*execDirect)(SQLHSTMT, SQLCHAR*, SQLINTEGER) = nullptr;
    SQLRETURN (*fetch)(SQLHSTMT) = nullptr;
    SQLRETURN (*getDiagRec)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,
                            SQLSMALLINT*) = nullptr;
    SQLRETURN (*getEnvAttr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*) = nullptr;
};

} // namespace

TEST_F(Driver, ParentsWithLiveChildrenAreNotFreedAndFreedHandlesAreRefused)
{
    LabsimFile file;
    SQLHANDLE env = nullptr, dbc = nullptr, stmt = nullptr;
    ASSERT_EQ(allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(allocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);

    // A statement needs an open connection.
    EXPECT_EQ(allocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_ERROR);
    EXPECT_EQ(state(SQL_HANDLE_DBC, dbc), "08003");

    std::string text = file.connectionString().toStdString();
    ASSERT_EQ(driverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0, nullptr,
                            SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS);
    ASSERT_EQ(allocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);

    EXPECT_EQ(freeHandle(SQL_HANDLE_ENV, env), SQL_ERROR);
    EXPECT_EQ(state(SQL_HANDLE_ENV, env), "HY010");
    EXPECT_EQ(freeHandle(SQL_HANDLE_DBC, dbc), SQL_ERROR);
    EXPECT_EQ(state(SQL_HANDLE_DBC, dbc), "HY010");

    // A handle of one kind passed as another, and a pointer that is no handle.
    int notAHandle = 0x4c535354;
    EXPECT_EQ(fetch(dbc), SQL_INVALID_HANDLE);
    EXPECT_EQ(fetch(&notAHandle), SQL_INVALID_HANDLE);
    EXPECT_EQ(fetch(nullptr), SQL_INVALID_HANDLE);

    // Disconnecting frees the connection's statements.
    EXPECT_EQ(disconnect(dbc), SQL_SUCCESS);
    EXPECT_EQ(fetch(stmt), SQL_INVALID_HANDLE);
    EXPECT_EQ(freeHandle(SQL_HANDLE_STMT, stmt), SQL_INVALID_HANDLE);
    EXPECT_EQ(disconnect(dbc), SQL_ERROR);
    EXPECT_EQ(state(SQL_HANDLE_DBC, dbc), "08003");

    EXPECT_EQ(freeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(freeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    SQLINTEGER version = 0;
    EXPECT_EQ(getEnvAttr(env, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr), SQL_INVALID_HANDLE);
    EXPECT_EQ(freeHandle(SQL_HANDLE_ENV, env), SQL_INVALID_HANDLE);
}

TEST_F(Driver, CursorStateIsChecked)
{
    LabsimFile file;
    SQLHANDLE env = nullptr, dbc = nullptr, stmt = nullptr;
    ASSERT_EQ(allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(allocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    std::string text = file.connectionString().toStdString();
    ASSERT_EQ(driverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0, nullptr,
                            SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS);
    ASSERT_EQ(allocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);

    EXPECT_EQ(fetch(stmt), SQL_ERROR);
    EXPECT_EQ(state(SQL_HANDLE_STMT, stmt), "24000");
    std::string sql = "select 1 as A";
    ASSERT_EQ(execDirect(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_SUCCESS);
    // A second statement while the first result is still open.
    EXPECT_EQ(execDirect(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(state(SQL_HANDLE_STMT, stmt), "24000");

    EXPECT_EQ(freeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    EXPECT_EQ(disconnect(dbc), SQL_SUCCESS);
    EXPECT_EQ(freeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(freeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}
