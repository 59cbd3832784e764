// labsim: creates, fills and queries a substitute laboratory database file.

#include "core/engine.h"
#include "tds/server.h"
#include "tds/tls_credentials.h"
#include "tds/tls_seam.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// The %s takes the serve command's own usage text, so both parts print as one message.
constexpr const char* kUsage =
    "usage: labsim create FILE [LOGIN PASSWORD]  create an empty database\n"
    "       labsim seed FILE [LOGIN PASSWORD] [--scale K]\n"
    "                                            fill with the demo data, K times over (1 to 400,\n"
    "                                            1 unless given; creates FILE when missing)\n"
    "       labsim exec FILE STATEMENT           run one statement and print its answer\n"
    "       labsim journal FILE                  list the statements the file received\n"
    "       labsim keep-journal FILE COUNT       keep only the newest COUNT statements in the journal\n"
    "%s"
    "A station connects with the login the file keeps: station / station unless\n"
    "LOGIN and PASSWORD were given to create or seed.\n";

// Exit status 2 marks a command line that was not understood, apart from the 1 of a command that
// ran and failed.
int usage()
{
    std::fprintf(stderr, kUsage, labsim::tds::kServeUsage);
    return 2;
}

// An empty cell prints NULL. A double prints with up to 15 significant digits, so 0.1 shows as
// "0.1" and not as its full binary expansion.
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

// Opens the file with administrator access. Prints the diagnostics, then each result set as a
// tab-separated header line followed by its rows. The exit status is 1 when the answer failed.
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
    // A negative count means the statement reported no affected rows, so nothing is printed.
    if (answer.rowCount >= 0)
        std::cout << "(" << answer.rowCount << " row(s) affected)\n";
    return answer.failed ? 1 : 0;
}

int failed(const std::string& error)
{
    std::cerr << "labsim: " << error << "\n";
    return 1;
}

// Answers over TCP until SIGTERM or SIGINT. The signals are taken by a
// thread of their own, so every other thread runs with them blocked.
int serve(const std::vector<std::string>& args)
{
    labsim::tds::ServeOptions options;
    std::string error;
    // Bad serve arguments end with the usage text and status 2, after the parser's own error.
    if (!labsim::tds::parseServeArguments(args, &options, &error)) {
        std::cerr << "labsim: " << error << "\n";
        return usage();
    }
    std::error_code ec;
    // The error_code form does not throw, so a path that cannot be checked counts as missing.
    if (!std::filesystem::exists(options.databasePath, ec))
        return failed("no database file " + options.databasePath);
    if (options.tlsCertificateFile.empty()) {
        std::cerr << "labsim serve: warning: running without encryption (no --tls CERT KEY): logins and statements "
                     "cross the network readable, whatever a client asks for\n";
    } else {
        try {
            options.encryption = labsim::tds::requireTls(
                std::make_shared<labsim::tds::TlsCredentials>(options.tlsCertificateFile, options.tlsKeyFile));
        } catch (const labsim::tds::TlsSetupError& e) {
            return failed(e.what());
        }
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Blocked before the server or the waiter starts, so threads made afterwards inherit the mask.
    // sigwait needs the signals blocked to take them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a socket whose peer has gone then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    labsim::tds::Server server(options);
    if (!server.listen(&error))
        return failed(error);
    // A host with a colon is an IPv6 literal and is printed in brackets, e.g. ::1 on port 1433 as
    // [::1]:1433.
    const bool ipv6 = options.host.find(':') != std::string::npos;
    std::cout << "listening on " << (ipv6 ? "[" + options.host + "]" : options.host) << ":" << server.port()
              << std::endl;
    // The waiter holds references to signals and server, so it must be joined before serve
    // returns.
    std::thread waiter([&] {
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
    });
    server.run();
    // run() ends after a signal; should it end otherwise, wake the waiter.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Every command needs at least one argument after its name.
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    if (command == "serve")
        return serve(std::vector<std::string>(argv + 2, argv + argc));
    const std::string file = argv[2];
    std::string error;
    // seed takes --scale K after its other arguments.
    int copies = 1;
    // --scale counts only as the last two arguments. For "seed f.db alice pw --scale 3", argc
    // drops from 7 to 5, so the login is still seen. Text like "3x", or a value outside 1 to
    // kMaxSeedCopies, is refused.
    if (command == "seed" && argc >= 5 && std::string(argv[argc - 2]) == "--scale") {
        char* end = nullptr;
        const long long k = std::strtoll(argv[argc - 1], &end, 10);
        if (!end || *end != '\0' || k < 1 || k > labsim::kMaxSeedCopies)
            return failed("--scale takes a whole number from 1 to " + std::to_string(labsim::kMaxSeedCopies));
        copies = static_cast<int>(k);
        argc -= 2;
    }
    // create and seed take an optional login for the file to keep.
    const bool withLogin = argc == 5;
    const labsim::StationLogin login = withLogin ? labsim::StationLogin{argv[3], argv[4]}
                                                 : labsim::defaultStationLogin();
    if (command == "create" && (argc == 3 || withLogin)) {
        // The file is made with the default login first, then the given one replaces it.
        if (!labsim::createDatabase(file, &error) || (withLogin && !labsim::setStationLogin(file, login, &error)))
            return failed(error);
        return 0;
    }
    if (command == "seed" && (argc == 3 || withLogin)) {
        std::error_code ec;
        // A missing file is created before seeding, so seed works on a new path.
        if (!std::filesystem::exists(file, ec) && !labsim::createDatabase(file, &error))
            return failed(error);
        if (!labsim::seedDemo(file, copies, &error) || (withLogin && !labsim::setStationLogin(file, login, &error)))
            return failed(error);
        return 0;
    }
    if (command == "keep-journal" && argc == 4) {
        char* end = nullptr;
        const long long count = std::strtoll(argv[3], &end, 10);
        // setJournalKeep runs only when COUNT parses. An empty error then means the number itself
        // was bad, e.g. "ten", while a parsed 0 gets setJournalKeep's own message.
        if (!end || *end != '\0' || !labsim::setJournalKeep(file, count, &error))
            return failed(error.empty() ? std::string("COUNT must be a whole number") : error);
        return 0;
    }
    if (command == "exec" && argc == 4)
        return exec(file, argv[3]);
    if (command == "journal" && argc == 3) {
        const auto entries = labsim::readJournal(file, &error);
        // Failure is judged by the error text and not by an empty list, because a journal can hold
        // no entries.
        if (!error.empty())
            return failed(error);
        for (const auto& e : entries)
            std::cout << e.id << "\t" << e.at << "\t" << e.connection << "\t" << e.statement << "\n";
        return 0;
    }
    // A known command with the wrong number of arguments also ends here.
    return usage();
}
