// Texts whose conversion depends on bytes away from the current one: back-steps over earlier
// output, the lookbehind of parentheses and marked glyphs, lead bytes, line breaks before a
// marked glyph, bracket passages, zero bytes and texts longer than one 16-byte block. Cutting
// them anywhere puts the cut where these rules reach across it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qhzarn_test {

// Bytes from hex pairs separated by spaces: "BE 2D" gives the two bytes 0xBE 0x2D.
inline std::string FromHex(std::string_view hex) {
    std::string bytes;
    // Each step is three characters, two digits and one separator, so the separator itself is
    // never looked at. The condition asks for a full pair: "BE 2D" has five characters, giving
    // pairs at 0 and 3 and ending at 6. Pairs must be spaced; "BE2D" would yield only 0xBE. Empty
    // input gives an empty string.
    for (std::size_t at = 0; at + 1 < hex.size(); at += 3) {
        // std::stoi takes no string_view, hence the temporary string. It throws
        // std::invalid_argument when a pair does not start with a number. The cast keeps the bit
        // pattern of values above 0x7F even where char is signed.
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16));
    }
    return bytes;
}

// Bytes as hex pairs separated by spaces, for messages; after `limit` bytes only their count.
inline std::string ToHex(std::string_view bytes, std::size_t limit = 96) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    // substr cuts the count to what is there, so a limit beyond the end is fine.
    for (const char c : bytes.substr(0, limit)) {
        // Without this step a signed char would index outside kDigits: 0xBE would be -66, and
        // shifting that right gives a negative index. As unsigned it gives 11 and 14, the digits B
        // and E.
        const auto b = static_cast<unsigned char>(c);
        // The space goes before each pair but the first, so uncut output has the form FromHex
        // reads.
        if (!hex.empty()) hex += ' ';
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0xF];
    }
    // The count is that of the whole view passed in, not of the bytes left out: 100 bytes with a
    // limit of 96 end in "(100 bytes)".
    if (bytes.size() > limit) hex += " ... (" + std::to_string(bytes.size()) + " bytes)";
    return hex;
}

// Empty when the two are equal; otherwise where they first differ and the bytes from there.
inline std::string Difference(std::string_view expected, std::string_view actual) {
    constexpr std::size_t kContext = 8;
    // Counted from the start of the context, so with the full 8 bytes of context up to 24 bytes
    // remain from the difference on.
    constexpr std::size_t kShown = 32;
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    // When one text is a prefix of the other the loop ends at the shorter one's length, and this
    // test fails: "AB" against "ABC" is reported as differing at byte 2.
    if (at == expected.size() && at == actual.size()) return {};
    // Compared before subtracting because std::size_t would wrap below zero: a difference at byte
    // 3 shows from byte 0, one at byte 20 from byte 12.
    const std::size_t from = at > kContext ? at - kContext : 0;
    // Both tails start at the same offset, so the two hex lines align. A text that ended early
    // shows fewer bytes, or none. A count printed by ToHex is the tail's length from that offset;
    // the full sizes stand in the first line.
    return "first difference at byte " + std::to_string(at) + " of " + std::to_string(expected.size()) +
           " expected / " + std::to_string(actual.size()) + " actual; from byte " + std::to_string(from) +
           ":\n  expected " + ToHex(expected.substr(std::min(from, expected.size())), kShown) + "\n  actual   " +
           ToHex(actual.substr(std::min(from, actual.size())), kShown);
}

// The second argument counts copies, not bytes: a two-byte piece repeated 30 times gives 60 bytes.
inline std::string Repeat(std::string_view bytes, std::size_t times) {
    std::string text;
    for (std::size_t k = 0; k < times; ++k) text += bytes;
    return text;
}

struct NamedText {
    std::string name;
    // May hold zero bytes, so its length must come from size(), not from a terminator.
    std::string bytes;
};

inline const std::vector<NamedText>& TrickyTexts() {
    // Built on the first call, so it is ready even for callers that run during static
    // initialization. The repeat counts place bytes at block edges: 15 times "A" puts B0 at index
    // 15 and its A1 at 16, and 62 times "A" puts BE 37 at 62 and 63 with BE 7C behind the
    // boundary. Changing a count moves the bytes off the edge.
    static const std::vector<NamedText> texts = {
        // Back-steps.
        {"pair rule XN", FromHex("BE 2D BE 34")},
        {"pair rule XG", FromHex("BE 3F BE 45")},
        {"pair rule XW back 4", FromHex("41 BE 37 BE 7C 42")},
        {"pair rule after a glyph without one", FromHex("BE 51 BE 57 BE 7C")},
        {"triple rule then text", FromHex("BE 75 BE 69 BE 7C 41 42")},
        {"triple rule at the end", FromHex("BE 75 BE 69 BE 7C")},
        {"triple rule then one byte", FromHex("BE 75 BE 69 BE 7C 41")},
        {"triple rule then a line-break code", FromHex("BE 75 BE 69 BE 7C AA A4")},
        {"triple rule then dropped bytes", FromHex("BE 75 BE 69 BE 7C 0D 0A 1A")},
        {"two triple rules", FromHex("BE 75 BE 69 BE 7C BE 75 BE 69 BE 7C")},
        {"key over a double-byte character", FromHex("41 42 B0 BE 37 BE 7C")},
        {"back-step longer than the output", FromHex("B0 BE 37 BE 7C")},
        {"bar without a rule", FromHex("BE 2D BE 7C BE 7C")},
        {"merged glyph is no context", FromHex("BE 2D BE 34 BE 34 BE 57 BE 7C BE 34")},
        // Lead bytes.
        {"lead byte at the end", FromHex("41 B0")},
        {"lead byte before a glyph pair", FromHex("B0 BE 2D BE 34")},
        {"glyph and double-byte character", FromHex("48 BE 41 B0 A1 0D 0A 69")},
        {"odd run of lead bytes", FromHex("B0 B0 B0 A1 BE 41 BE")},
        {"glyph lead with a control trail", FromHex("BE 0A 41 BE 7F BE 20")},
        // Line breaks before a marked glyph.
        {"CR LF before XN", FromHex("BE 2D 0D 0A BE 34")},
        {"LF before XN", FromHex("BE 2D 0A BE 34")},
        {"CR LF before XG", FromHex("BE 3F 0D 0A BE 45")},
        {"CR alone before XN", FromHex("BE 2D 0D BE 34")},
        {"two line breaks before XN", FromHex("BE 2D 0D 0A 0D 0A BE 34")},
        {"CR LF before XW", FromHex("BE 37 0D 0A BE 7C")},
        // Parentheses and fixed codes.
        {"parentheses", FromHex("41 28 42 29 0D 28 28")},
        {"parenthesis at the start", FromHex("28 42")},
        {"parenthesis after a glyph lead", FromHex("B0 BE 28 BE 28 29")},
        {"fixed codes", FromHex("41 AA A4 42 AA B1 A1 B6 A1 B7 A1 FE AA A2 A1 A1 AA A4")},
        // Bracket passages.
        {"typical request", FromHex("BE 2D BE 34 A1 BC 41 A1 BD 0D 0A BE 37 BE 7C")},
        {"one passage", FromHex("61 62 A1 BC 78 79 A1 BD 63 64")},
        {"two passages", FromHex("61 A1 BC 78 A1 BD 62 A1 BC 79 A1 BD 63")},
        {"closing bracket alone", FromHex("61 62 A1 BD 63 64")},
        {"closing bracket before a passage", FromHex("61 A1 BD 62 A1 BC 63 A1 BD 64")},
        {"bracket across a character boundary", FromHex("B0 A1 BC D0 7A 7A A1 BD 71")},
        {"A1 at the end", FromHex("61 A1")},
        {"opening bracket never closed", FromHex("61 A1 BC 62")},
        {"two opening brackets", FromHex("61 A1 BC 78 A1 BC 79 A1 BD 7A")},
        {"nothing but a passage", FromHex("A1 BC 78 A1 BD")},
        {"glyphs merge across a passage", FromHex("BE 2D A1 BC 41 A1 BD BE 34")},
        {"A1 before a bracket", FromHex("A1 A1 BC 78 A1 BD 79")},
        {"characters holding a closing bracket", FromHex("41 D0 A1 BD DA 42")},
        {"closing bracket with no passage open", FromHex("61 A1 BD 62 A1 BC 63 A1 BD 64")},
        {"opening bracket inside characters", FromHex("61 B0 A1 BC D0 62 A1 BD 63")},
        {"odd run of high bytes before a bracket", FromHex("B0 B0 B0 A1 BC 41 A1 BD 42")},
        // Zero bytes.
        {"zero before a parenthesis", FromHex("41 00 28 42")},
        {"zero as a trail byte", FromHex("B0 00 41")},
        {"zero between glyph and marker", FromHex("BE 2D 00 BE 34")},
        {"zero then a pair rule", FromHex("00 BE 37 BE 7C")},
        {"zero inside a bracket code", FromHex("A1 00 BD 41 A1 BC 00 A1 BD 42")},
        // Longer than one block.
        {"marker after a block", Repeat("A", 20) + FromHex("BE 2D BE 34")},
        {"lead byte at the end of a block",
         Repeat("A", 15) + FromHex("B0 A1") + Repeat("B", 16) + FromHex("BE 75 BE 69 BE 7C 41")},
        {"marker across a block boundary", Repeat("A", 14) + FromHex("BE 37 BE 7C") + Repeat("B", 16)},
        {"many parentheses", "A" + Repeat("(", 10)},
        {"double-byte run then a rule", Repeat(FromHex("C4 E3"), 30) + FromHex("BE 37 BE 7C")},
        {"lead byte at the end of a long text", Repeat("A", 17) + FromHex("B0")},
        {"lead byte at the end of a 64-byte block", Repeat("A", 63) + FromHex("B9 41")},
        {"marker across a 64-byte boundary", Repeat("A", 62) + FromHex("BE 37 BE 7C") + Repeat("B", 70)},
        {"triple rule across a 64-byte boundary",
         Repeat("A", 60) + FromHex("BE 75 BE 69 BE 7C 0D 0A") + Repeat("B", 66)},
        {"double-byte run across 64-byte blocks", Repeat(FromHex("C4 E3"), 70) + FromHex("B0")},
        {"mixed", FromHex("C4 E3 BA C3 20 BE 2D BE 34 0D 0A BE 37 BE 7C 41 42 43 44 45 46 47 48 49 4A 4B 4C "
                          "4D 4E 4F 50 B0 BE 37 BE 7C 41 28 42 AA A4 BE 75 BE 69 BE 7C 0D 0A A1 BC 78 A1 BD 7A")},
        {"long, repeating rules", Repeat(FromHex("BE 37 BE 7C 41 B0 A1 28 BE 75 BE 69 BE 7C 0D 0A"), 12)},
    };
    // The reference stays valid until static objects are destroyed, so callers may keep pointers
    // into the list.
    return texts;
}

}  // namespace qhzarn_test
