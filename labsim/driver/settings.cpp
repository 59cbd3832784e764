/*
 * Turns a connection string into upper-cased key/value pairs and completes it from the DSN section
 * of odbc.ini, read with SQLGetPrivateProfileString. resolveSettings fills Settings from those
 * pairs: the DSN first, then Database and every fault knob, each taken from the string or else
 * from that DSN's section. loginValue does the same lookup for one key, and databaseKeyOf gives
 * the normalised path under which countConnect and countStatement keep process-wide tallies,
 * shared behind one mutex.
 */
#include "driver/settings.h"

#include <odbcinst.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

namespace labsim::odbc {

namespace {

std::string_view trimBlanks(std::string_view text)
{
    // The cast to unsigned char keeps std::isspace defined for bytes above 127.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::mutex g_countersMutex;
// A function-local static, built on first use; every access below holds g_countersMutex.
std::map<std::string, Counters>& counters()
{
    static std::map<std::string, Counters> all;
    return all;
}

} // namespace

std::string upper(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

std::vector<KeyValue> parseConnectionString(std::string_view text)
{
    std::vector<KeyValue> keys;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t equals = text.find('=', i);
        const std::size_t semicolon = text.find(';', i);
        // A piece with no "=" before its ";" is skipped: in "A;B=1" the ";" at 1 comes before the
        // "=" at 3, so scanning resumes at 2.
        if (equals == std::string_view::npos || (semicolon != std::string_view::npos && semicolon < equals)) {
            // A piece without "=": nothing to take from it.
            if (semicolon == std::string_view::npos)
                break;
            i = semicolon + 1;
            continue;
        }
        KeyValue pair;
        // "  dsn =x" yields key "DSN".
        pair.key = upper(trimBlanks(text.substr(i, equals - i)));
        std::size_t j = equals + 1;
        while (j < text.size() && text[j] == ' ')
            ++j;
        // For "PWD={a}}b};X=1" the value is "a}b", and scanning resumes after the next ";".
        // Anything between the closing brace and that ";" is dropped, and an unclosed brace takes
        // the rest of the text.
        if (j < text.size() && text[j] == '{') {
            // Braced value: runs to the "}" that is not doubled.
            ++j;
            while (j < text.size()) {
                if (text[j] == '}') {
                    if (j + 1 < text.size() && text[j + 1] == '}') {
                        pair.value += '}';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                pair.value += text[j++];
            }
            const std::size_t next = text.find(';', j);
            i = next == std::string_view::npos ? text.size() : next + 1;
        } else {
            const std::size_t next = text.find(';', j);
            const std::size_t end = next == std::string_view::npos ? text.size() : next;
            pair.value = std::string(trimBlanks(text.substr(j, end - j)));
            i = next == std::string_view::npos ? text.size() : next + 1;
        }
        // A piece like "=x" has an empty key and is dropped.
        if (!pair.key.empty())
            keys.push_back(std::move(pair));
    }
    return keys;
}

std::string dsnValue(const std::string& dsn, const char* key)
{
    if (dsn.empty())
        return {};
    // A reported length is clamped to the buffer, less its terminator, so an overlong answer is
    // cut at 4095 bytes.
    char buffer[4096] = {};
    const int length = SQLGetPrivateProfileString(dsn.c_str(), key, "", buffer, sizeof buffer, "odbc.ini");
    if (length <= 0)
        return {};
    return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buffer - 1));
}

bool resolveSettings(const std::vector<KeyValue>& keys, Settings* settings, std::string* error)
{
    auto fromString = [&keys](const char* key) -> std::optional<std::string> {
        const std::string wanted = upper(key);
        for (const KeyValue& pair : keys) {
            if (pair.key == wanted)
                return pair.value;
        }
        return std::nullopt;
    };
    // The DSN must be known before any other key, because value() falls back to that DSN's
    // section.
    if (auto dsn = fromString("DSN"))
        settings->dsn = *dsn;
    auto value = [&](const char* key) -> std::string {
        if (auto given = fromString(key))
            return *given;
        return dsnValue(settings->dsn, key);
    };
    settings->database = value("Database");

    for (const FaultKnobName& knob : faultKnobNames()) {
        const std::string text = value(knob.key);
        // A blank knob keeps its default; the first bad one stops the loop, leaving earlier knobs
        // already set.
        if (trimBlanks(text).empty())
            continue;
        if (!setFaultKnob(&settings->faults, knob, text)) {
            *error = std::string("The setting ") + knob.key + " must be a whole number of 0 or more.";
            return false;
        }
    }
    return true;
}

std::string loginValue(const std::vector<KeyValue>& keys, const std::string& dsn, const char* key)
{
    // Keys are compared as given, so the caller must pass an upper-case key such as "UID".
    for (const KeyValue& pair : keys) {
        if (pair.key == key)
            return pair.value;
    }
    return dsnValue(dsn, key);
}

std::string databaseKeyOf(const std::string& path)
{
    std::error_code ec;
    // weakly_canonical resolves links and dots; if it fails, a lexically normal absolute path is
    // used instead, so two spellings of one file still share a counter.
    std::filesystem::path absolute = std::filesystem::weakly_canonical(path, ec);
    if (ec)
        absolute = std::filesystem::absolute(path, ec).lexically_normal();
    return absolute.string();
}

long long countConnect(const std::string& databaseKey)
{
    std::lock_guard lock(g_countersMutex);
    // operator[] creates zeroed counters for a new key, so the first call answers 1.
    return ++counters()[databaseKey].connects;
}

long long countStatement(const std::string& databaseKey)
{
    std::lock_guard lock(g_countersMutex);
    return ++counters()[databaseKey].statements;
}

} // namespace labsim::odbc
