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

// The server, started on first use and run on a thread of its own until
// the benchmarks are done; stopServer() then stops it and joins the thread,
// so nothing still runs when the program's statics are destroyed.
struct ServeThread {
    std::unique_ptr<labsim::tds::Server> server;
    std::thread thread;
};

ServeThread& serveThread()
{
    static ServeThread running;
    return running;
}

int serverPort()
{
    ServeThread& running = serveThread();
    if (!running.server) {
        labsim::tds::ServeOptions options;
        options.databasePath = databasePath();
        options.port = 0;
        running.server = std::make_unique<labsim::tds::Server>(options);
        std::string error;
        if (!running.server->listen(&error)) {
            std::fprintf(stderr, "labsim serve: %s\n", error.c_str());
            std::exit(1);
        }
        running.thread = std::thread([server = running.server.get()] { server->run(); });
    }
    return static_cast<int>(running.server->port());
}

void stopServer()
{
    ServeThread& running = serveThread();
    if (!running.server)
        return;
    running.server->stop();
    if (running.thread.joinable())
        running.thread.join();
    running.server.reset();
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

// CPU time of the whole process: over the wire the server's thread works
// for each round trip too, not only the client's.
BENCHMARK(BM_InProcessDriver)->DenseRange(0, 1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTdsToServe)->DenseRange(0, 1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const int status = BenchSupport::runAll(argc, argv);
    stopServer();
    return status;
}
