#pragma once

// What every benchmark program of labsim needs: a temporary folder made on
// first use and removed at exit (so --help leaves nothing behind), and a
// main that finds the build's ODBC configuration.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace BenchSupport {

// /tmp/<prefix>-XXXXXX, the same folder on every call of the program.
inline const std::string& folder(const char* prefix)
{
    static const std::string made = [prefix] {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        static std::string removeAtExit;
        removeAtExit = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removeAtExit, ec);
        });
        return pattern;
    }();
    return made;
}

inline int runAll(int argc, char** argv)
{
    setenv("ODBCSYSINI", STATION_ODBC_DIR, 0);
    setenv("ODBCINI", STATION_ODBC_DIR "/odbc.ini", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace BenchSupport
