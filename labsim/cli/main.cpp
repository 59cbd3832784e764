// labsim: creates, fills and queries a substitute laboratory database file.

#include "core/engine.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: labsim create FILE              create an empty database\n"
    "       labsim seed FILE                fill with the demo data (creates FILE when missing)\n"
    "       labsim exec FILE STATEMENT      run one statement and print its answer\n"
    "       labsim journal FILE             list every statement the file received\n";

int usage()
{
    std::cerr << kUsage;
    return 2;
}

std::string cellText(const labsim::Cell& cell)
{
    if (!cell)
        return "NULL";
    if (const auto* i = std::get_if<std::int64_t>(&*cell))
        return std::to_string(*i);
    if (const double* d = std::get_if<double>(&*cell)) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15g", *d);
        return buffer;
    }
    return std::get<std::string>(*cell);
}

int exec(const std::string& file, const std::string& statement)
{
    std::string error;
    auto db = labsim::Database::open(file, labsim::Access::Administrator, &error);
    if (!db) {
        std::cerr << "labsim: " << error << "\n";
        return 1;
    }
    const labsim::Answer answer = db->execute(statement);
    for (const auto& d : answer.diagnostics)
        std::cout << "[" << d.sqlState << "] (" << d.nativeError << ") " << d.message << "\n";
    for (const auto& result : answer.results) {
        std::string line;
        for (std::size_t c = 0; c < result.columns.size(); ++c)
            line += (c ? "\t" : "") + result.columns[c].name;
        std::cout << line << "\n";
        for (const auto& row : result.rows) {
            line.clear();
            for (std::size_t c = 0; c < row.size(); ++c)
                line += (c ? "\t" : "") + cellText(row[c]);
            std::cout << line << "\n";
        }
    }
    if (answer.rowCount >= 0)
        std::cout << "(" << answer.rowCount << " row(s) affected)\n";
    return answer.failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    const std::string file = argv[2];
    std::string error;
    if (command == "create" && argc == 3) {
        if (!labsim::createDatabase(file, &error)) {
            std::cerr << "labsim: " << error << "\n";
            return 1;
        }
        return 0;
    }
    if (command == "seed" && argc == 3) {
        std::error_code ec;
        if (!std::filesystem::exists(file, ec) && !labsim::createDatabase(file, &error)) {
            std::cerr << "labsim: " << error << "\n";
            return 1;
        }
        if (!labsim::seedDemo(file, &error)) {
            std::cerr << "labsim: " << error << "\n";
            return 1;
        }
        return 0;
    }
    if (command == "exec" && argc == 4)
        return exec(file, argv[3]);
    if (command == "journal" && argc == 3) {
        const auto entries = labsim::readJournal(file, &error);
        if (!error.empty()) {
            std::cerr << "labsim: " << error << "\n";
            return 1;
        }
        for (const auto& e : entries)
            std::cout << e.id << "\t" << e.at << "\t" << e.connection << "\t" << e.statement << "\n";
        return 0;
    }
    return usage();
}
