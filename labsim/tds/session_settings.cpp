#include "tds/session_settings.h"

#include <cctype>
#include <string>
#include <vector>

namespace labsim::tds {

namespace {

std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> out;
    std::string word;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == ';') {
            if (!word.empty())
                out.push_back(std::move(word));
            word.clear();
        } else {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (!word.empty())
        out.push_back(std::move(word));
    return out;
}

bool isInteger(const std::string& word)
{
    std::size_t at = word.size() > 1 && word[0] == '-' ? 1 : 0;
    if (at == word.size() || word.size() - at > 10)
        return false;
    for (; at < word.size(); ++at) {
        if (!std::isdigit(static_cast<unsigned char>(word[at])))
            return false;
    }
    return true;
}

// An option and the values of it that change nothing in labsim: its
// answers are always ANSI's (nulls compare as unknown, warnings raised,
// no implicit transactions), in us_english with month-day-year dates and
// Sunday as day 7; "#" is any whole number. The text size is a client's
// wish not to get longer (text) values: labsim sends values whole.
struct Harmless {
    const char* option;
    std::vector<const char*> values;
};

const std::vector<Harmless>& harmless()
{
    static const std::vector<Harmless> table = {
        {"textsize", {"#"}},
        {"quoted_identifier", {"on", "off"}},
        {"arithabort", {"on", "off"}},
        {"arithignore", {"off"}},
        {"numeric_roundabort", {"off"}},
        {"ansi_warnings", {"on"}},
        {"ansi_padding", {"on"}},
        {"ansi_nulls", {"on"}},
        {"ansi_null_dflt_on", {"on"}},
        {"concat_null_yields_null", {"on"}},
        {"cursor_close_on_commit", {"off"}},
        {"implicit_transactions", {"off"}},
        // Each statement is a transaction of its own, rolled back whole
        // when it fails: there is no longer transaction to abort or keep.
        {"xact_abort", {"on", "off"}},
        {"language", {"us_english"}},
        {"dateformat", {"mdy"}},
        {"datefirst", {"7"}},
    };
    return table;
}

} // namespace

bool onlyHarmlessSettings(std::string_view batch)
{
    // A client's settings are a few short lines; every other batch is let
    // through without being split into words.
    constexpr std::size_t kLongestSettings = 8192;
    const std::size_t first = batch.find_first_not_of(" \t\r\n;");
    if (batch.size() > kLongestSettings || first == std::string_view::npos || batch.size() - first < 4
        || std::tolower(static_cast<unsigned char>(batch[first])) != 's'
        || std::tolower(static_cast<unsigned char>(batch[first + 1])) != 'e'
        || std::tolower(static_cast<unsigned char>(batch[first + 2])) != 't')
        return false;
    const std::vector<std::string> w = words(batch);
    if (w.empty())
        return false;
    std::size_t at = 0;
    while (at < w.size()) {
        if (w[at] != "set" || at + 2 >= w.size())
            return false;
        const std::string& option = w[at + 1];
        // SET TRANSACTION ISOLATION LEVEL READ COMMITTED: every labsim
        // statement reads committed data (or less strictly, as asked).
        if (option == "transaction") {
            if (at + 6 > w.size() || w[at + 2] != "isolation" || w[at + 3] != "level" || w[at + 4] != "read"
                || (w[at + 5] != "committed" && w[at + 5] != "uncommitted"))
                return false;
            at += 6;
            continue;
        }
        bool known = false;
        for (const Harmless& h : harmless()) {
            if (option != h.option)
                continue;
            for (const char* value : h.values) {
                const std::string& given = w[at + 2];
                known = known || (std::string(value) == "#" ? isInteger(given) : given == value);
            }
        }
        if (!known)
            return false;
        at += 3;
    }
    return true;
}

} // namespace labsim::tds
