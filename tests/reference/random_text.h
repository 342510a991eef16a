// Random Qh315 texts for differential tests, fuzz seeds and cross-checks. A text is a string of
// pieces, most of them bytes that the converter does more with than copy: glyph units, the contexts
// of the pair and triple rules, line breaks between a glyph and a marker, parentheses, the fixed
// 0xAA and 0xA1 codes, bracket codes, double-byte characters whose trail byte is 0xBE or 0xA1,
// and runs of ASCII and GB2312 text, now and then long ones. The text is cut at a random length,
// so pieces are also cut in half, and sometimes ends in a lone lead byte. It holds no zero byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace random_text_detail {

using namespace std::string_view_literals;

constexpr char kGlyphLead = '\xBE';
constexpr unsigned kFirstGlyphTrail = 0x20;
constexpr unsigned kLastGlyphTrail = 0x7E;

// Trails of the glyph units that take part in a rule, and the marked glyphs themselves.
constexpr std::string_view kRuleTrails = "-17;8<?ABPQRSW[\\]abjlnru4E|i"sv;
// First units of the pair rules with the marked glyph BE 7C.
constexpr std::string_view kBarRuleTrails = "178;<ABPQRSW[\\]abjlnr"sv;
constexpr std::string_view kLineBreaks[] = {"\x0D\x0A"sv, "\x0A"sv, "\x0D"sv,
                                            "\x0A\x0D"sv, "\x1A"sv, "\x0D\x0A\x0D\x0A"sv};
constexpr std::string_view kRuleContexts[] = {"\xBE\x2D\xBE\x34"sv, "\xBE\x3F\xBE\x45"sv, "\xBE\x75\xBE\x69\xBE\x7C"sv,
                                              "\xBE\x69\xBE\x7C"sv};
constexpr std::string_view kControlBytes[] = {"\x0D"sv, "\x0A"sv, "\x1A"sv, "\x0D\x0A"sv};
constexpr std::string_view kPrivateTrails = "\xA1\xA2\xA3\xA4\xA5\xA6\xA9\xAA\xB1"sv;  // after 0xAA
constexpr std::string_view kPunctuationTrails = "\xB6\xB7\xFE\xA1\xBC\xBD"sv;          // after 0xA1
constexpr std::string_view kBrackets[] = {"\xA1\xBC"sv, "\xA1\xBD"sv};
constexpr std::string_view kAwkwardTrails = "\xBE\xA1\xAA"sv;  // trails that look like leads
constexpr std::string_view kBadGlyphTrails = "\x0A\x0D\x1F\x7F\x80\xFF\xBE"sv;
constexpr std::string_view kLoneLeads = "\xBE\xAA\xA1\xB0"sv;

constexpr std::size_t kShortRunMax = 8;
constexpr std::size_t kLongRunMin = 17;  // longer than one 16-byte block
constexpr std::size_t kLongRunMax = 80;
constexpr unsigned kLongRunOdds = 8;   // one run in this many is long
constexpr unsigned kLoneLeadOdds = 8;  // one text in this many ends in a lone lead byte

inline std::size_t Pick(std::mt19937_64& rng, std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(rng);
}

inline unsigned Between(std::mt19937_64& rng, unsigned low, unsigned high) {
    return std::uniform_int_distribution<unsigned>(low, high)(rng);
}

inline char Byte(unsigned value) { return static_cast<char>(static_cast<unsigned char>(value)); }

template <std::size_t N>
std::string_view PickOf(std::mt19937_64& rng, const std::string_view (&list)[N]) {
    return list[Pick(rng, N)];
}

inline char PickByte(std::mt19937_64& rng, std::string_view bytes) { return bytes[Pick(rng, bytes.size())]; }

inline std::size_t RunLength(std::mt19937_64& rng) {
    if (Pick(rng, kLongRunOdds) == 0) return Between(rng, kLongRunMin, kLongRunMax);
    return Between(rng, 1, kShortRunMax);
}

inline void AppendGlyph(std::string& text, char trail) {
    text += kGlyphLead;
    text += trail;
}

inline void AppendAsciiRun(std::mt19937_64& rng, std::string& text) {
    for (std::size_t n = RunLength(rng); n > 0; --n) text += Byte(Between(rng, 0x20, 0x7E));
}

inline void AppendGb2312Run(std::mt19937_64& rng, std::string& text) {
    for (std::size_t n = RunLength(rng); n > 0; --n) {
        text += Byte(Between(rng, 0xB0, 0xF7));
        text += Byte(Between(rng, 0xA1, 0xFE));
    }
}

// A glyph and a marker with a line break or another control byte between them.
inline void AppendBrokenContext(std::mt19937_64& rng, std::string& text) {
    static constexpr std::string_view kFirstTrails = "-?7A"sv;
    static constexpr std::string_view kMarkerTrails = "4E|"sv;
    AppendGlyph(text, PickByte(rng, kFirstTrails));
    text += PickOf(rng, kLineBreaks);
    AppendGlyph(text, PickByte(rng, kMarkerTrails));
}

// A short passage between an opening and a closing bracket.
inline void AppendPassage(std::mt19937_64& rng, std::string& text) {
    text += kBrackets[0];
    AppendAsciiRun(rng, text);
    text += kBrackets[1];
}

struct Piece {
    unsigned weight;
    void (*append)(std::mt19937_64&, std::string&);
};

inline constexpr Piece kPieces[] = {
    {20, [](std::mt19937_64& rng,
            std::string& text) { AppendGlyph(text, Byte(Between(rng, kFirstGlyphTrail, kLastGlyphTrail))); }},
    {10, [](std::mt19937_64& rng, std::string& text) { AppendGlyph(text, PickByte(rng, kRuleTrails)); }},
    {8,
     [](std::mt19937_64& rng, std::string& text) {
         AppendGlyph(text, PickByte(rng, kBarRuleTrails));
         AppendGlyph(text, '\x7C');
     }},
    {6, [](std::mt19937_64& rng, std::string& text) { text += PickOf(rng, kRuleContexts); }},
    {5, AppendBrokenContext},
    {5, [](std::mt19937_64& rng, std::string& text) { text += PickOf(rng, kControlBytes); }},
    {5, [](std::mt19937_64& rng, std::string& text) { text += Pick(rng, 2) == 0 ? '\x28' : '\x29'; }},
    {5,
     [](std::mt19937_64& rng, std::string& text) {
         text += '\xAA';
         text += PickByte(rng, kPrivateTrails);
     }},
    {5,
     [](std::mt19937_64& rng, std::string& text) {
         text += '\xA1';
         text += PickByte(rng, kPunctuationTrails);
     }},
    {3, [](std::mt19937_64& rng, std::string& text) { text += PickOf(rng, kBrackets); }},
    {2, AppendPassage},
    {6,
     [](std::mt19937_64& rng, std::string& text) {
         text += Byte(Between(rng, 0x81, 0xFE));
         text += PickByte(rng, kAwkwardTrails);
     }},
    {3, [](std::mt19937_64& rng, std::string& text) { AppendGlyph(text, PickByte(rng, kBadGlyphTrails)); }},
    {6, AppendAsciiRun},
    {5, AppendGb2312Run},
    {3, [](std::mt19937_64& rng, std::string& text) { text += Byte(Between(rng, 0x01, 0xFF)); }},
};

inline unsigned TotalWeight() {
    unsigned total = 0;
    for (const Piece& piece : kPieces) total += piece.weight;
    return total;
}

inline void AppendPiece(std::mt19937_64& rng, std::string& text) {
    static const unsigned total = TotalWeight();
    unsigned ticket = static_cast<unsigned>(Pick(rng, total));
    for (const Piece& piece : kPieces) {
        if (ticket < piece.weight) {
            piece.append(rng, text);
            return;
        }
        ticket -= piece.weight;
    }
}

}  // namespace random_text_detail

// A random text of at most max_length bytes, without zero bytes.
inline std::string RandomQh315Text(std::mt19937_64& rng, std::size_t max_length) {
    using namespace random_text_detail;
    const std::size_t length = std::uniform_int_distribution<std::size_t>(0, max_length)(rng);
    std::string text;
    while (text.size() < length) AppendPiece(rng, text);
    text.resize(length);
    if (length > 0 && Pick(rng, kLoneLeadOdds) == 0) text.back() = PickByte(rng, kLoneLeads);
    return text;
}
