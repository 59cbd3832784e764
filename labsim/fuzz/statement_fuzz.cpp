// Feeds arbitrary bytes to the statement parser, the rewriter and the
// journal's password masking, then runs them against a seeded database.
// Built as a libFuzzer target with -DSTATION_FUZZ=ON (clang); the corpus
// test links the same entry point into a GoogleTest program.

#include "core/engine.h"
#include "core/statement.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

labsim::Database* database()
{
    static std::unique_ptr<labsim::Database> db = [] {
        const auto dir = std::filesystem::temp_directory_path()
            / ("labsim_fuzz_" + std::to_string(static_cast<long>(getpid())));
        std::filesystem::create_directories(dir);
        // Registered before the database exists, so it runs after the
        // database is closed at exit.
        static std::filesystem::path removeAtExit;
        removeAtExit = dir;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removeAtExit, ec);
        });
        const std::string path = (dir / "fuzz.db").string();
        std::filesystem::remove(path);
        std::string error;
        std::unique_ptr<labsim::Database> opened;
        if (labsim::createDatabaseFrom(path, labsim::embeddedSources(), true, &error))
            opened = labsim::Database::open(path, labsim::Access::Administrator, &error);
        if (!opened)
            std::abort();  // the fuzzer cannot do its work without a database
        opened->setStatementTimeoutMs(2000);  // a runaway query is not a finding
        return opened;
    }();
    return db.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = labsim::detail::parseStatement(text);
    const std::string masked = labsim::detail::maskPasswords(text);
    // Masking only ever shortens or replaces values; it never loses the
    // head of the statement before the first password.
    if (masked.empty() != text.empty())
        std::abort();
    (void)parsed;
    const labsim::Answer answer = database()->execute(text);
    if (answer.failed && answer.diagnostics.empty())
        std::abort();  // a failure must say why
    return 0;
}
