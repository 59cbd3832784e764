// Every procedure the station calls, as the station writes the call, on
// laboratories of 1, 10 and 100 times the demo's size (the demo's racks,
// samples, tests and results that many times over: labsim seed --scale),
// through the labsim core on a station's connection (no ODBC, no delays):
// the database's own work as the laboratory grows. Counters, per call:
//  - rows: the rows it answers;
//  - vs_1x: its time over the same call's time on the demo's size, in the
//    same run; rows_vs_1x the same for its rows.
// Goal: vs_1x at most 2 where the answer keeps its size; the rack listing
// (outstanding_racks) at most in proportion to the racks it returns
// (vs_1x within rows_vs_1x). The counts (get_rack_priority,
// TBL_TestGroup_Count) answer a row per priority or group, but what they
// count grows with the laboratory.
#include "bench_support.h"
#include "core/engine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

struct Call {
    const char* name;
    const char* statement;
};

// Samples of the demo's racks SCR-0001 (4100021..), SCR-0007 (4100161..),
// SCR-0008 (4100181..) and the particle count rack (4200521..): there at
// every size. Writes are ones that can repeat (the same save, a GET by the
// holder, an open run answered, an import only checked, a batch's samples
// replaced).
const Call kCalls[] = {
    {"validate_password", "exec lab.dbo.validate_password @source = 'Vyr', @UserPassword = 'tom2002', "
                          "@labcode = 'KORVID'"},
    {"outstanding_racks", "labrack.dbo.outstanding_racks  @lab_code = 'KORVID' , @test_group = 'SCREEN' , "
                          "@priority = null, @spat = null, @visual = -1 "},
    {"get_rack_priority", "labrack.dbo.get_rack_priority 'KORVID' , 'SCREEN' , 0, 0, 0"},
    {"TBL_TestGroup_Count", "select * from labrack.dbo.TBL_TestGroup_Count('KORVID',null) "},
    {"outstanding_rackTests", "exec labrack.dbo.outstanding_rackTests @rack_desc = 'SCR-0001', @test_group = 'SCREEN'"},
    {"rack_acquisition_upd", "exec labrack.dbo.rack_acquisition_upd @rack_id = 1, @emp_num = 1002, "
                             "@station = 'VISUAL', @action = 'GET'"},
    {"Get_RackSample", "exec labrack.dbo.Get_RackSample  @lab_number = '04100021', @lab_code = 'KORVID', "
                       "@lab_id = null, @test_group = 'SCREEN', @weight_required = 0, @showWeighed = 0, "
                       "@status = 'READY', @test = 'n' "},
    {"tgrp_query", "exec lab.dbo.tgrp_query @testgroup = 'SCREEN', @labid = 4100161, @labcode = 'KORVID', "
                   "@status = 'READY', @histories = 'N'"},
    {"tgrp_Screen_upd", "exec lab.dbo.tgrp_Screen_upd @labid = 4100161, @saveaction = 'UPDATE', "
                        "@testgroup = 'SCREEN', @silt = 'LTMOD', @dirt = 'NONE', @completed = 'N', "
                        "@status_visual = 0, @empnum = 1002"},
    {"labtrack_testaction", "exec lab.dbo.labtrack_testaction @empnum = 1002, @labId = '4100181', "
                            "@testgrp = 'SCREEN', @testAction = 'RESET'"},
    {"labtrack_inserttest", "exec Lab.dbo.labtrack_inserttest  @labnumber = '04200521', @labcode = 'KORVID', "
                            "@testgrp = 'PrtCount'"},
    {"import_PC002", "exec lab.dbo.import_PC002 @labnumber = '04200521', @pc2m = '1200', @pc5m = '300', "
                     "@test = 'Y'"},
    {"get_BatchRacks_Available", "exec labrack.dbo.get_BatchRacks_Available @instrument_id = 'KF01', "
                                 "@test_group = 'KF'"},
    {"get_batch_samples", "exec labrack.dbo.get_batch_samples @batch_id = null, @lab_code = 'KORVID', "
                          "@instrument_id = 'TAN01', @test_group = 'TAN Auto'"},
    {"set_batch_samples", "exec labrack.dbo.set_batch_samples @batch_id = 2, @sample_id = ',4200442,4200443,,', "
                          "@sample_type = ',SAMPLE,SAMPLE,,', @weight = ',0.55,0.61,,', @emp_num = ',1004,1004,,', "
                          "@instrument_id = 'KF01', @test_group = 'KF', @lab_code = 'KORVID'"},
};

// One seeded file for each size, made when first asked for.
const std::string& labOf(int copies)
{
    static std::map<int, std::string> paths;
    auto& path = paths[copies];
    if (path.empty()) {
        path = BenchSupport::folder("labsim-sizes-bench") + "/lab" + std::to_string(copies) + ".db";
        std::string error;
        if (!labsim::createDatabase(path, &error) || !labsim::seedDemo(path, copies, &error)) {
            std::fprintf(stderr, "labsim: %s\n", error.c_str());
            std::exit(1);
        }
    }
    return path;
}

// Time and rows of each call on the demo's size, by call.
std::map<std::size_t, std::pair<double, double>> g_demo;

void BM_Call(benchmark::State& state, std::size_t call)
{
    const int copies = static_cast<int>(state.range(0));
    std::string error;
    auto db = labsim::Database::openAsStation(labOf(copies), "station", "station", &error, nullptr);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::size_t rows = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        const labsim::Answer answer = db->execute(kCalls[call].statement);
        if (answer.failed) {
            state.SkipWithError(answer.diagnostics.empty() ? "failed" : answer.diagnostics.back().message.c_str());
            return;
        }
        rows = answer.results.empty() ? 0 : answer.results.back().rows.size();
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count()
        / static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(rows);
    if (copies == 1)
        g_demo[call] = {ms, static_cast<double>(rows)};
    if (const auto demo = g_demo.find(call); demo != g_demo.end() && demo->second.first > 0) {
        state.counters["vs_1x"] = ms / demo->second.first;
        state.counters["rows_vs_1x"] = demo->second.second > 0 ? rows / demo->second.second : 0;
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (std::size_t i = 0; i < std::size(kCalls); ++i) {
        benchmark::RegisterBenchmark(kCalls[i].name, BM_Call, i)
            ->ArgName("copies")
            ->Arg(1)
            ->Arg(10)
            ->Arg(100)
            ->Unit(benchmark::kMicrosecond);
    }
    return BenchSupport::runAll(argc, argv);
}
