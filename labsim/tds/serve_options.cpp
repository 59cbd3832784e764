/*
 * Turns the words after `serve` into ServeOptions. The first word is the database file. Each later
 * flag takes one value, except --tls, which takes two. --listen splits HOST:PORT, --server-name is
 * taken as given, and any other flag must match a fault knob or the numeric table. The first bad
 * flag stops parsing with a message in *error and leaves the options partly filled. Zero caps on
 * connections or message size are refused only after every flag has been read.
 */
#include "tds/serve_options.h"

#include <charconv>

namespace labsim::tds {

const char* const kServeUsage =
    "       labsim serve FILE [--listen HOST:PORT]   answer over TCP as the laboratory's server\n"
    "             [--login-timeout-ms N] [--send-timeout-ms N] [--max-connections N]\n"
    "             [--max-message-bytes N] [--statement-timeout-ms N] [--max-temp-file-bytes N]\n"
    "             [--server-name NAME] [--tls CERT KEY]\n"
    "             [--connect-delay-ms N] [--statement-delay-ms N] [--fail-connect N]\n"
    "             [--fail-statement N] [--fail-statement-quietly N] [--drop-after-rows N]\n"
    "         (loopback port 1433 by default; port 0 picks a free one; the first line\n"
    "          printed is \"listening on HOST:PORT\")\n";

namespace {

// True only when all of the text reads as a long long of 0 or more. "12x", "-1", "+5", "" and
// numbers too big for long long all fail, and *out may still have been written, e.g. 12 for "12x".
bool wholeNumber(const std::string& text, long long* out)
{
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, *out);
    return !text.empty() && ec == std::errc() && end == last && *out >= 0;
}

} // namespace

bool parseServeArguments(const std::vector<std::string>& args, ServeOptions* options, std::string* error)
{
    if (args.empty()) {
        *error = "serve needs the database FILE";
        return false;
    }
    // The first word is always taken as the file, even when it starts with "--".
    options->databasePath = args[0];
    struct Numeric {
        const char* flag;
        std::function<void(long long)> set;
    };
    // Each entry's setter writes through the captured options pointer, so the table lives only for
    // this call; the milliseconds flags convert the plain number.
    const Numeric numeric[] = {
        {"--login-timeout-ms", [&](long long v) { options->loginTimeout = std::chrono::milliseconds(v); }},
        {"--send-timeout-ms", [&](long long v) { options->sendTimeout = std::chrono::milliseconds(v); }},
        {"--statement-timeout-ms", [&](long long v) { options->statementTimeout = std::chrono::milliseconds(v); }},
        {"--max-temp-file-bytes", [&](long long v) { options->maxTemporaryFileBytes = v; }},
        {"--max-connections", [&](long long v) { options->maxConnections = static_cast<std::size_t>(v); }},
        {"--max-message-bytes", [&](long long v) { options->maxMessageBytes = static_cast<std::size_t>(v); }},
    };
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (flag == "--tls") {
            // Both CERT and KEY must follow. For {"f","--tls","c"}, i is 1 and 1+2 >= 3, so the
            // call is refused.
            if (i + 2 >= args.size()) {
                *error = "--tls needs the CERT and KEY files";
                return false;
            }
            options->tlsCertificateFile = args[++i];
            options->tlsKeyFile = args[++i];
            continue;
        }
        // Checked before the flag is known, so an unknown flag given last is reported as needing a
        // value rather than as unknown.
        if (i + 1 >= args.size()) {
            *error = flag + " needs a value";
            return false;
        }
        const std::string& value = args[++i];
        if (flag == "--listen") {
            // The last colon is used, so "[::1]:1433" gives host "[::1]" and port 1433. Ports
            // above 65535 are refused, which keeps the cast below lossless.
            const std::size_t colon = value.rfind(':');
            long long port = 0;
            if (colon == std::string::npos || !wholeNumber(value.substr(colon + 1), &port) || port > 65535) {
                *error = "--listen wants HOST:PORT";
                return false;
            }
            // An empty host, as in ":1433", is kept; Server::listen then resolves no name and
            // binds the passive wildcard address.
            options->host = value.substr(0, colon);
            // An IPv6 address is written in brackets: [::1]:1433.
            if (options->host.size() >= 2 && options->host.front() == '[' && options->host.back() == ']')
                options->host = options->host.substr(1, options->host.size() - 2);
            options->port = static_cast<std::uint16_t>(port);
            continue;
        }
        if (flag == "--server-name") {
            options->serverName = value;
            continue;
        }
        bool known = false;
        // Fault knobs are matched by their option text; setFaultKnob decides whether the value is
        // acceptable.
        for (const FaultKnobName& knob : faultKnobNames()) {
            if (flag != knob.option)
                continue;
            if (!setFaultKnob(&options->faults, knob, value)) {
                *error = flag + " must be a whole number of 0 or more";
                return false;
            }
            known = true;
        }
        for (const Numeric& n : numeric) {
            if (flag != n.flag)
                continue;
            long long number = 0;
            // A negative or non-numeric value fails here before any setter runs.
            if (!wholeNumber(value, &number)) {
                *error = flag + " must be a whole number of 0 or more";
                return false;
            }
            n.set(number);
            known = true;
        }
        if (!known) {
            *error = "unknown option " + flag;
            return false;
        }
    }
    // Checked after the loop so flag order does not matter; the defaults, 64 connections and 4
    // MiB, pass.
    if (options->maxConnections == 0 || options->maxMessageBytes == 0) {
        *error = "--max-connections and --max-message-bytes must be at least 1";
        return false;
    }
    return true;
}

} // namespace labsim::tds
