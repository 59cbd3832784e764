// The message token's lengths: whatever the text (long, wide characters,
// surrogate pairs, malformed UTF-8) and the server's and procedure's names,
// the token states the length it has, and each text the length it has.

#include "tds/bytes.h"
#include "tds/text_encoding.h"
#include "tds/tokens.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using labsim::tds::Bytes;
using labsim::tds::ByteWriter;

struct Parsed {
    bool ok = false;
    std::string problem;
    std::size_t textUnits = 0;
    std::string text, server, procedure;
    std::int32_t line = 0;
};

// Reads one ERROR/INFO token back by its own lengths.
Parsed parseMessage(const Bytes& b)
{
    Parsed p;
    if (b.size() < 3 || (b[0] != 0xAA && b[0] != 0xAB)) {
        p.problem = "not a message token";
        return p;
    }
    // The stated length is little-endian over the two bytes after the type and counts only what
    // follows the 3-byte header; bytes 0x10, 0x01 give 272, so the whole token must be 275 bytes.
    const std::size_t length = b[1] | b[2] << 8;
    if (3 + length != b.size()) {
        p.problem = "the token states " + std::to_string(length) + " bytes and has " + std::to_string(b.size() - 3);
        return p;
    }
    // Skips the header and six fixed bytes (one 4-byte field and two 1-byte fields) to reach the
    // first text's length.
    std::size_t at = 3 + 4 + 1 + 1;
    // Reads a 1- or 2-byte count of UTF-16 units, then twice that many bytes; on an overrun it
    // returns an empty string, and the trailing-size check below reports the mismatch.
    auto text = [&](std::size_t lengthBytes, std::size_t* units) {
        if (at + lengthBytes > b.size())
            return std::string();
        *units = lengthBytes == 1 ? b[at] : (b[at] | b[at + 1] << 8);
        at += lengthBytes;
        if (at + 2 * *units > b.size())
            return std::string();
        const std::string out = labsim::tds::utf16ToUtf8(b.data() + at, 2 * *units);
        at += 2 * *units;
        return out;
    };
    std::size_t serverUnits = 0, procedureUnits = 0;
    p.text = text(2, &p.textUnits);
    p.server = text(1, &serverUnits);
    p.procedure = text(1, &procedureUnits);
    // After the three texts exactly the 4-byte line number must remain; any other count means one
    // of the stated lengths is wrong.
    if (at + 4 != b.size()) {
        p.problem = "the fields take " + std::to_string(at + 4) + " bytes of " + std::to_string(b.size());
        return p;
    }
    // The top byte is widened to unsigned before the 24-bit shift, so a byte of 0x80 or more does
    // not overflow a signed int.
    p.line = static_cast<std::int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24);
    p.ok = true;
    return p;
}

Bytes messageToken(const std::string& text, const std::string& server, const std::string& procedure)
{
    ByteWriter out;
    // The 7 is the line number that expectTrueLengths checks comes back.
    putMessage(out, labsim::tds::ServerMessage{2812, 62, 16, text, procedure, 7}, server);
    return out.take();
}

std::string repeated(const std::string& unit, std::size_t times)
{
    std::string out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += unit;
    return out;
}

void expectTrueLengths(const std::string& text, const std::string& server, const std::string& procedure,
                       bool wellFormed)
{
    const Parsed p = parseMessage(messageToken(text, server, procedure));
    ASSERT_TRUE(p.ok) << p.problem;
    EXPECT_EQ(p.line, 7);
    // A text that fits is whole; a cut one is a prefix that fills the token.
    const bool fits = labsim::tds::utf16Units(text) <= p.textUnits;
    if (fits) {
        EXPECT_EQ(p.textUnits, labsim::tds::utf16Units(text));
    } else {
        // The floor evaluates to (65535 - 12 - 2 - 1020) / 2 - 1 = 32249 units; 255 is the most
        // units a one-byte length can state.
        EXPECT_GE(p.textUnits, (0xFFFF - 12 - 2 - 2 * 255 * 2) / 2 - 1);
    }
    if (wellFormed) {
        // Only well-formed UTF-8 is expected to come back byte for byte, so the prefix checks are
        // skipped for the malformed kinds.
        EXPECT_EQ(text.compare(0, p.text.size(), p.text), 0) << "the text's start is kept";
        EXPECT_EQ(server.compare(0, p.server.size(), p.server), 0);
    }
}

} // namespace

TEST(TdsTokens, AMessageTokenStatesItsTrueLengthWhateverItsTexts)
{
    // One to four bytes, a surrogate pair in UTF-16, and malformed UTF-8.
    const struct {
        std::string unit;
        bool wellFormed;
    } kinds[] = {{"p", true}, {"\xC3\xA9", true}, {"\xE2\x82\xAC", true}, {"\xF0\x9F\x98\x80", true},
                 {"\xFF", false}, {"a\xF0\x9F", false}};
    // Counts are repetitions of the unit: 70000 four-byte units are 140000 UTF-16 units, far
    // beyond a token whose length field tops out at 0xFFFF bytes.
    const std::size_t lengths[] = {0, 1, 32761, 32768, 70000};
    // 200 four-byte characters are 400 UTF-16 units, more than a one-byte length can state, so the
    // server name must be cut.
    const std::string servers[] = {"LABSIM", repeated("\xF0\x9F\x98\x80", 200)};
    const std::string procedures[] = {"", std::string(300, 'x')};
    for (const auto& kind : kinds) {
        for (std::size_t length : lengths) {
            for (const std::string& server : servers) {
                for (const std::string& procedure : procedures) {
                    SCOPED_TRACE("kind " + std::to_string(static_cast<unsigned char>(kind.unit[0])) + " x "
                                 + std::to_string(length) + ", server " + std::to_string(server.size())
                                 + " bytes, procedure " + std::to_string(procedure.size()));
                    // Six kinds, five lengths, two servers and two procedures give 120 tokens.
                    expectTrueLengths(repeated(kind.unit, length), server, procedure, kind.wellFormed);
                }
            }
        }
    }
}

TEST(TdsTokens, RandomTextsAndNamesGiveTrueLengths)
{
    // Seeded, so a failure comes back on every run.
    std::mt19937 random(20261213);
    // "\x80" is a lone continuation byte and "\xED\xA0\x80" encodes a surrogate, both malformed as
    // UTF-8.
    const std::string pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF", "\x80", "\xED\xA0\x80"};
    auto randomText = [&](std::size_t maxPieces) {
        std::string out;
        // The bounds are inclusive, so an empty text occurs too.
        const std::size_t count = std::uniform_int_distribution<std::size_t>(0, maxPieces)(random);
        for (std::size_t i = 0; i < count; ++i)
            out += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
        return out;
    };
    for (int round = 0; round < 200; ++round) {
        // Every tenth round allows up to 70000 pieces, enough to overflow the text; the other
        // rounds stay near the names' size.
        const std::string text = randomText(round % 10 == 0 ? 70000 : 400);
        const std::string server = randomText(400);
        const std::string procedure = randomText(400);
        const Parsed p = parseMessage(messageToken(text, server, procedure));
        // Only the token's structure is checked here, not its contents.
        ASSERT_TRUE(p.ok) << "round " << round << ": " << p.problem;
    }
}
