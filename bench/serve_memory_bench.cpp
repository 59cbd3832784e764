// The peak memory of `labsim serve` (a process of its own) while it answers
// long answers: against the answer's size for a client that reads it, and
// against the number of clients that send the statement and read nothing.
// Each case starts a fresh server and reports, beside the answer's size,
// how much the server's peak resident memory rose over its peak after the
// logins (goal: at most 1.5 x the answer, and flat in the slow readers).
// LABSIM_SERVE_EXE names another labsim program to measure in its place.
#include "bench_support.h"
#include "core/engine.h"
#include "tds_test_client.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string& databasePath()
{
    static const std::string path = [] {
        const std::string made = BenchSupport::folder("labsim-serve-memory-bench") + "/serve.db";
        std::string error;
        if (!labsim::createDatabase(made, &error) || !labsim::seedDemo(made, &error)) {
            std::fprintf(stderr, "labsim: %s\n", error.c_str());
            std::exit(1);
        }
        return made;
    }();
    return path;
}

// `labsim serve` on a fixed loopback port, stopped when this goes.
class ServeProcess {
public:
    explicit ServeProcess(int port) : port_(port)
    {
        const char* other = std::getenv("LABSIM_SERVE_EXE");
        const std::string exe = other && *other ? other : LABSIM_EXE;
        pid_ = ::fork();
        if (pid_ == 0) {
            // A sanitized build keeps freed memory aside; here it would count
            // as memory the answer holds.
            ::setenv("ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=0", 1);
            const std::string listen = "127.0.0.1:" + std::to_string(port);
            ::execl(exe.c_str(), exe.c_str(), "serve", databasePath().c_str(), "--listen", listen.c_str(),
                    "--send-timeout-ms", "60000", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 200; ++i) {
            TdsTest::Client probe(port_);
            if (probe.connected())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~ServeProcess()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

    // The process's peak resident memory so far, in MB.
    double peakMb() const
    {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmHWM:", 0) == 0)
                return std::atof(line.c_str() + 6) / 1024.0;
        }
        return 0;
    }

private:
    int port_;
    pid_t pid_ = -1;
};

// Rows of 10,000 characters making about `mb` MB of values.
std::string statementOf(int mb)
{
    return "with a(x) as (select 1 union all select x + 1 from a where x < 100) "
           "select hex(zeroblob(5000)) as v from a a1, a a2 where (a1.x - 1) * 100 + a2.x <= "
        + std::to_string(mb * 100);
}

// A client logged in that has run a short statement, so what the
// connection costs before any answer (the schema read) is in the baseline.
bool ready(TdsTest::Client& client)
{
    labsim::tds::Bytes reply;
    return client.logIn() && client.query("select count(*) as n from lab.dbo.lab_tracking", &reply)
        == TdsTest::Client::Got::Reply;
}

// Reads a reply to its last packet, keeping none of it; false when the
// connection closed first.
bool drain(int fd)
{
    std::vector<std::uint8_t> buffer(65536);
    while (true) {
        std::uint8_t header[8];
        if (::recv(fd, header, sizeof header, MSG_WAITALL) != 8)
            return false;
        std::size_t left = (static_cast<std::size_t>(header[2]) << 8 | header[3]) - 8;
        while (left > 0) {
            const ssize_t n = ::recv(fd, buffer.data(), std::min(left, buffer.size()), 0);
            if (n <= 0)
                return false;
            left -= static_cast<std::size_t>(n);
        }
        if (header[1] & 0x01)
            return true;
    }
}

int nextPort()
{
    static int port = 15400 + static_cast<int>(::getpid() % 500) * 8;
    return ++port;
}

void report(benchmark::State& state, double answerMb, double base, double peak)
{
    state.counters["answer_MB"] = answerMb;
    state.counters["rise_MB"] = peak - base;
    state.counters["rise_per_answer"] = (peak - base) / answerMb;
}

// One client reads an answer of range(0) MB.
void BM_PeakAgainstAnswerSize(benchmark::State& state)
{
    const int mb = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const int port = nextPort();
        ServeProcess server(port);
        TdsTest::Client client(port);
        if (!ready(client)) {
            state.SkipWithError("login failed");
            return;
        }
        const double base = server.peakMb();
        if (!client.send(labsim::tds::packet_type::SqlBatch, TdsTest::batchPayload(statementOf(mb)))
            || !drain(client.fd())) {
            state.SkipWithError("the answer did not arrive");
            return;
        }
        report(state, mb, base, server.peakMb());
    }
}

// A million short rows (two numbers each, 11 bytes a row on the wire):
// many rows, few bytes of values.
const char* const kShortRows = "with a(x) as (select 1 union all select x + 1 from a where x < 1000) "
                               "select a1.x as i, a2.x as j from a a1, a a2";
constexpr int kShortRowsMb = 11;

// range(0) clients each ask for a 16 MB answer (of long rows, or of short
// ones) and read nothing.
void slowReaders(benchmark::State& state, const std::string& statement, int answerMb)
{
    const int readers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const int port = nextPort();
        ServeProcess server(port);
        std::vector<std::unique_ptr<TdsTest::Client>> clients;
        for (int i = 0; i < readers; ++i) {
            clients.push_back(std::make_unique<TdsTest::Client>(port));
            if (!ready(*clients.back())) {
                state.SkipWithError("login failed");
                return;
            }
        }
        const double base = server.peakMb();
        for (auto& client : clients)
            client->send(labsim::tds::packet_type::SqlBatch, TdsTest::batchPayload(statement));
        // Long enough for every statement to run as far as it can.
        std::this_thread::sleep_for(std::chrono::seconds(4));
        report(state, answerMb, base, server.peakMb());
        state.counters["rise_per_reader_MB"] = state.counters["rise_MB"] / readers;
    }
}

void BM_PeakAgainstSlowReaders(benchmark::State& state)
{
    slowReaders(state, statementOf(16), 16);
}

void BM_PeakAgainstSlowReadersOfShortRows(benchmark::State& state)
{
    slowReaders(state, kShortRows, kShortRowsMb);
}

BENCHMARK(BM_PeakAgainstAnswerSize)->Arg(4)->Arg(16)->Arg(48)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakAgainstSlowReaders)->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakAgainstSlowReadersOfShortRows)->Arg(1)->Arg(8)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runAll(argc, argv);
}
