// One statement's round trip through labsim's in-process ODBC driver beside
// the same statement through FreeTDS's ODBC driver to `labsim serve` on
// loopback (the server on a thread of this program), in the same run: the
// difference is what the network road costs per statement (goal: under
// 0.5 ms more). No delays are set.
#include "bench_support.h"
#include "core/engine.h"
#include "tds/server.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

const char* const kStatements[] = {
    "select 1 as one",
    "labrack.dbo.outstanding_racks  @lab_code = 'KORVID' , @test_group = 'SCREEN' , @priority = null, "
    "@spat = null, @visual = -1 ",
};

const std::string& databasePath()
{
    static const std::string path = [] {
        const std::string made = BenchSupport::folder("labsim-serve-bench") + "/serve.db";
        std::string error;
        if (!labsim::createDatabase(made, &error) || !labsim::seedDemo(made, &error)) {
            std::fprintf(stderr, "labsim: %s\n", error.c_str());
            std::exit(1);
        }
        return made;
    }();
    return path;
}

// The server, started on first use and left running until the program ends.
int serverPort()
{
    static const int port = [] {
        labsim::tds::ServeOptions options;
        options.databasePath = databasePath();
        options.port = 0;
        static labsim::tds::Server server(options);
        std::string error;
        if (!server.listen(&error)) {
            std::fprintf(stderr, "labsim serve: %s\n", error.c_str());
            std::exit(1);
        }
        std::thread([] { server.run(); }).detach();
        return static_cast<int>(server.port());
    }();
    return port;
}

void roundTrips(benchmark::State& state, const std::string& connectionString)
{
    BenchSupport::BareConnection bare(connectionString);
    if (!bare.open()) {
        state.SkipWithError("connect failed");
        return;
    }
    const std::string sql = kStatements[state.range(0)];
    for (auto _ : state)
        bare.run(sql);
}

void BM_InProcessDriver(benchmark::State& state)
{
    roundTrips(state, "DSN=labsim;UID=station;PWD=station;Database=" + databasePath());
}

void BM_FreeTdsToServe(benchmark::State& state)
{
    roundTrips(state, "Driver=FreeTDS;Server=127.0.0.1;Port=" + std::to_string(serverPort())
                          + ";TDS_Version=7.4;Database=lab;UID=station;PWD=station");
}

BENCHMARK(BM_InProcessDriver)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTdsToServe)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runAll(argc, argv);
}
