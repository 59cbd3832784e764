// Reading one long value from labsim in 4 KB pieces (SQLGetData), for values
// of 1 to 8 MB (a value of 16 MB is one byte past what labsim makes: SQLite
// counts the text's closing NUL), beside a baseline that copies the same bytes in the same
// pieces in memory. Reading must stay linear: the time per megabyte, and
// its ratio to the baseline's, stays flat as the value grows (the big-O
// line Google Benchmark fits says N, not N^2).
#include "bench_support.h"
#include "core/engine.h"

#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kPiece = 4096;

const std::string& connectionString()
{
    static const std::string text = [] {
        const std::string path = BenchSupport::folder("labsim-pieces-bench") + "/pieces.db";
        std::string error;
        if (!labsim::createDatabase(path, &error)) {
            std::fprintf(stderr, "labsim: %s\n", error.c_str());
            std::exit(1);
        }
        return "DSN=labsim;UID=station;PWD=station;Database=" + path;
    }();
    return text;
}

// The value is made by the statement (hex of a zero blob), so only its
// reading grows with the argument.
void BM_LabsimGetDataPieces(benchmark::State& state)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    BenchSupport::BareConnection bare(connectionString());
    if (!bare.open()) {
        state.SkipWithError("connect failed");
        return;
    }
    const std::string sql = "select hex(zeroblob(" + std::to_string(bytes / 2) + ")) as v";
    std::vector<char> piece(kPiece);
    std::size_t total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SQLHSTMT stmt = SQL_NULL_HANDLE;
        SQLAllocHandle(SQL_HANDLE_STMT, bare.dbc(), &stmt);
        const bool fetched = SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS))
            && SQL_SUCCEEDED(SQLFetch(stmt));
        state.ResumeTiming();
        if (!fetched) {
            state.SkipWithError("the value could not be made");
            break;
        }
        SQLLEN indicator = 0;
        SQLRETURN rc;
        while ((rc = SQLGetData(stmt, 1, SQL_C_BINARY, piece.data(), kPiece, &indicator)) != SQL_NO_DATA) {
            if (!SQL_SUCCEEDED(rc))
                break;
            total += std::min<std::size_t>(kPiece, static_cast<std::size_t>(indicator));
            benchmark::DoNotOptimize(piece.data());
        }
        state.PauseTiming();
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        state.ResumeTiming();
    }
    if (total != bytes * state.iterations())
        state.SkipWithError("the value arrived short");
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
    state.SetComplexityN(state.range(0));
}

// The baseline: the same bytes copied in the same pieces.
void BM_CopyPiecesBaseline(benchmark::State& state)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    const std::string value(bytes, '0');
    std::vector<char> piece(kPiece);
    for (auto _ : state) {
        for (std::size_t at = 0; at < bytes; at += kPiece) {
            std::memcpy(piece.data(), value.data() + at, std::min(kPiece, bytes - at));
            benchmark::DoNotOptimize(piece.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_CopyPiecesBaseline)->RangeMultiplier(2)->Range(1 << 20, 8 << 20)->Complexity(benchmark::oN);
BENCHMARK(BM_LabsimGetDataPieces)
    ->RangeMultiplier(2)
    ->Range(1 << 20, 8 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oAuto);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runAll(argc, argv);
}
