/*
 * Keeps a process-wide set of live handle addresses under one mutex, so raw SQLHANDLE values from
 * the caller can be checked before use. Handles enter and leave the set through registerHandle and
 * unregisterHandle. Lookup accepts a pointer only if the set holds it and its magic matches the
 * requested kind.
 */
#include "driver/handles.h"

#include <mutex>
#include <unordered_set>

namespace labsim::odbc {

namespace {

std::mutex g_registryMutex;
std::unordered_set<const Handle*>& registry()
{
    // As a function-local static, the set is built on first use, whatever the static
    // initialisation order of other files.
    static std::unordered_set<const Handle*> live;
    return live;
}

template <typename T>
T* lookup(SQLHANDLE handle, std::uint32_t magic)
{
    if (!handle)
        return nullptr;
    auto* candidate = static_cast<Handle*>(handle);
    std::lock_guard lock(g_registryMutex);
    // The set test short-circuits, so magic is read only from a registered address. A live Dbc
    // passed to toStmt still fails the magic test and yields nullptr. The lock covers both tests,
    // so an unregister cannot run between them.
    if (!registry().count(candidate) || candidate->magic != magic)
        return nullptr;
    return static_cast<T*>(candidate);
}

} // namespace

void registerHandle(Handle* handle)
{
    std::lock_guard lock(g_registryMutex);
    registry().insert(handle);
}

void unregisterHandle(Handle* handle)
{
    std::lock_guard lock(g_registryMutex);
    registry().erase(handle);
}

Env* toEnv(SQLHANDLE handle) { return lookup<Env>(handle, kEnvMagic); }
Dbc* toDbc(SQLHANDLE handle) { return lookup<Dbc>(handle, kDbcMagic); }
Stmt* toStmt(SQLHANDLE handle) { return lookup<Stmt>(handle, kStmtMagic); }

Handle* toHandle(SQLSMALLINT type, SQLHANDLE handle)
{
    switch (type) {
    case SQL_HANDLE_ENV:
        return toEnv(handle);
    case SQL_HANDLE_DBC:
        return toDbc(handle);
    case SQL_HANDLE_STMT:
        return toStmt(handle);
    default:
        return nullptr;
    }
}

} // namespace labsim::odbc
