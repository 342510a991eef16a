// The converter written the plain way: one unit at a time, in the order of the pass's steps,
// with nothing cached and nothing copied in blocks. Only the constant tables are shared with
// the library.
#include "reference.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tables/glyph_tables.h"

namespace qhzarn_reference {
namespace {

using Byte = unsigned char;

// The key and result buffers of the lookups; no output is longer than 6 bytes.
constexpr std::size_t kWorkBufferBytes = 7;

// A source of L bytes never gives more than 4 x L target bytes.
constexpr std::size_t kMaxGrowth = 4;

constexpr int kStripMode = 0;

constexpr Byte kCarriageReturn = 0x0D;
constexpr Byte kLineFeed = 0x0A;
constexpr Byte kEndOfFile = 0x1A;
constexpr Byte kOpenParen = 0x28;
constexpr Byte kCloseParen = 0x29;
constexpr Byte kGlyphLead = 0xBE;
constexpr Byte kTextStart = 0x00;  // what the lookbehind reads before the first byte
constexpr Byte kTextEnd = 0x00;    // what the unit reads past the last byte
constexpr Byte kFirstLeadByte = 0x80;
constexpr Byte kFirstGlyphTrail = 0x20;
constexpr Byte kEndRowTrail = 0x7F;

constexpr const char* kLinkedMarkers[] = {"XN", "XG"};
constexpr const char* kBarMarker = "XW";

// Back-steps that do not come from a rule's `back` field.
constexpr std::size_t kLinkedMarkerBackStep = 2;
constexpr std::size_t kTripleRuleBackStep = 8;

// Bytes that the triple rule's back-step leaves at and after the cursor, cleared after it.
constexpr std::size_t kTripleStaleBytes = 2;

constexpr char kOpeningBracket[] = "\xA1\xBC";
constexpr char kClosingBracket[] = "\xA1\xBD";
constexpr std::size_t kBracketBytes = 2;
constexpr std::size_t kDoubleByteUnit = 2;  // a unit that starts with a byte of 0x80 or above

// The fixed two-byte codes of the pass: a first byte, the second bytes that select the row, the
// bytes written and how far the output cursor moves (less than written for the line break,
// whose zero the next byte written replaces).
struct FixedCode {
    Byte first;
    std::string_view seconds;
    std::string_view out;
    std::size_t advance;
};

using namespace std::string_view_literals;
constexpr FixedCode kFixedCodes[] = {
    {0xAA, "\xA4\xA5"sv, "\x0A\x00"sv, 1},     {0xAA, "\xA1\xA3\xA6\xA9\xAA"sv, "\x20"sv, 1},
    {0xAA, "\xB1"sv, "\x20\xF8\xA3\x20"sv, 4}, {0xA1, "\xB6"sv, "\xF8\xC6\x20"sv, 3},
    {0xA1, "\xB7"sv, "\x20\xF8\xC7\x20"sv, 4}, {0xA1, "\xFE"sv, "\x20"sv, 1},
};

// The parentheses, mapped unless the byte before them is 0x00 or 0xBE.
struct ParenCode {
    Byte paren;
    std::string_view out;
};
constexpr ParenCode kParenCodes[] = {
    {kOpenParen, "\x20\xF8\xC0\x20"sv},
    {kCloseParen, "\x20\xF8\xC1\x20"sv},
};

Byte LowByte(std::int32_t field) { return static_cast<Byte>(field & 0xFF); }

const char* AsText(const Byte* bytes) { return reinterpret_cast<const char*>(bytes); }

bool SameText(const Byte* a, const Byte* b) { return std::strcmp(AsText(a), AsText(b)) == 0; }

bool SameText(const Byte* a, const char* b) { return std::strcmp(AsText(a), b) == 0; }

bool IsEmpty(const Byte* text) { return text[0] == 0; }

// Copies the bytes of text before its first zero to target, without the zero.
void CopyWithoutZero(const Byte* text, Byte* target) { std::memcpy(target, text, std::strlen(AsText(text))); }

class PlainConverter {
public:
    // Converts source[0, length) into target from its first byte; returns the output cursor at
    // the end. The bytes past the end read as 0x00, as the zero that ends the export's source.
    std::size_t ConvertText(const Byte* source, std::size_t length, Byte* target) {
        source_ = source;
        length_ = length;
        target_ = target;
        position_ = 0;
        cursor_ = 0;
        while (position_ < length_) Step();
        return cursor_;
    }

private:
    // The lookups: a compare string built from a table row, compared with the key as strings.

    // The glyph row is the one that the key's second byte selects; the trail 0x7F selects the
    // end row, whose compare string is empty and matches no key.
    void MatchGlyph(const Byte* key, Byte* result) const {
        if (key[1] < kFirstGlyphTrail || key[1] > kEndRowTrail) return;
        const GlyphEntry& row = g_GlyphTable[key[1] - kFirstGlyphTrail];
        const Byte compare[] = {LowByte(row.lead), LowByte(row.trail), 0};
        if (!SameText(compare, key)) return;
        CopyWithoutZero(row.out, result);
    }

    void MatchPairRule(const Byte* key, Byte* result) {
        for (std::int32_t row = 0; g_PairRules[row].lead1 != 0; ++row) {
            const PairRule& rule = g_PairRules[row];
            const Byte compare[] = {LowByte(rule.lead1), LowByte(rule.trail1), LowByte(rule.lead2),
                                    LowByte(rule.trail2), 0};
            if (!SameText(compare, key)) continue;
            last_pair_rule_ = row;
            const Byte output[] = {rule.out[0], rule.out[1], rule.out[3], rule.out[4], 0};
            CopyWithoutZero(output, result);
            return;
        }
    }

    void MatchTripleRule(const Byte* key, Byte* result) const {
        for (const TripleRule* rule = g_TripleRules; rule->lead1 != 0; ++rule) {
            const Byte compare[] = {LowByte(rule->lead1),
                                    LowByte(rule->trail1),
                                    LowByte(rule->lead2),
                                    LowByte(rule->trail2),
                                    LowByte(rule->lead3),
                                    LowByte(rule->trail3),
                                    0};
            if (!SameText(compare, key)) continue;
            const Byte output[] = {
                rule->out[0], rule->out[1], rule->out[3], rule->out[4], rule->out[6], rule->out[7], 0};
            CopyWithoutZero(output, result);
            return;
        }
    }

    // Source bytes around the current unit: At(0) is its first byte; Before(k) is the raw byte k
    // places before it, 0x00 before the start of the text.
    Byte At(std::size_t k) const { return position_ + k < length_ ? source_[position_ + k] : kTextEnd; }
    Byte Before(std::size_t k) const { return position_ >= k ? source_[position_ - k] : kTextStart; }

    void WriteAtCursor(std::string_view bytes) { std::memcpy(target_ + cursor_, bytes.data(), bytes.size()); }
    void Write(std::string_view bytes) {
        WriteAtCursor(bytes);
        cursor_ += bytes.size();
    }
    void WriteResult(const Byte* result) { Write(AsText(result)); }
    void WriteUnitUnchanged(std::size_t length) {
        Write({reinterpret_cast<const char*>(source_ + position_), length});
        position_ += length;
    }

    // The cursor never moves before the first byte of the target.
    void StepBack(std::size_t back) { cursor_ = cursor_ > back ? cursor_ - back : 0; }

    void Step() {
        const Byte first = At(0);
        if (first == kCarriageReturn || first == kLineFeed || first == kEndOfFile) {
            position_ += 1;
            return;
        }
        if (const FixedCode* code = FindFixedCode(first, At(1))) {
            WriteAtCursor(code->out);
            cursor_ += code->advance;
            position_ += 2;
            return;
        }
        if (const ParenCode* code = FindMappedParen(first)) {
            Write(code->out);
            position_ += 1;
            return;
        }
        GlyphStep();
    }

    static const FixedCode* FindFixedCode(Byte first, Byte second) {
        for (const FixedCode& code : kFixedCodes) {
            if (code.first == first && code.seconds.find(static_cast<char>(second)) != std::string_view::npos) {
                return &code;
            }
        }
        return nullptr;
    }

    const ParenCode* FindMappedParen(Byte first) const {
        if (Before(1) == kTextStart || Before(1) == kGlyphLead) return nullptr;
        for (const ParenCode& code : kParenCodes) {
            if (code.paren == first) return &code;
        }
        return nullptr;
    }

    void GlyphStep() {
        Byte key[kWorkBufferBytes] = {};
        Byte result[kWorkBufferBytes] = {};
        key[0] = At(0);
        key[1] = At(1);
        MatchGlyph(key, result);
        if (SameText(result, kLinkedMarkers[0]) || SameText(result, kLinkedMarkers[1])) {
            MergeLinkedMarker();
        } else if (SameText(result, kBarMarker)) {
            MergeBarMarker();
        } else if (!IsEmpty(result)) {
            WriteResult(result);
            position_ += 2;
        } else {
            CopyUnit();
        }
    }

    void CopyUnit() {
        const bool alone = At(0) < kFirstLeadByte || At(1) == 0;
        WriteUnitUnchanged(alone ? 1 : 2);
    }

    // "XN" and "XG": a pair rule with the glyph unit before, across one CR LF or one LF.
    void MergeLinkedMarker() {
        Byte key[kWorkBufferBytes] = {};
        Byte result[kWorkBufferBytes] = {};
        if (Before(2) == kCarriageReturn && Before(1) == kLineFeed) {
            SetKey(key, {Before(4), Before(3), At(0), At(1)});
        } else if (Before(1) == kLineFeed && Before(2) != kCarriageReturn) {
            SetKey(key, {Before(3), Before(2), At(0), At(1)});
        } else {
            SetKey(key, {Before(2), Before(1), At(0), At(1)});
        }
        MatchPairRule(key, result);
        if (IsEmpty(result)) {
            WriteUnitUnchanged(2);
            return;
        }
        StepBack(kLinkedMarkerBackStep);
        WriteResult(result);
        position_ += 2;
    }

    // "XW": a pair rule with the unit directly before, else a triple rule with the two before,
    // else the glyph's own two bytes.
    void MergeBarMarker() {
        Byte key[kWorkBufferBytes] = {};
        Byte result[kWorkBufferBytes] = {};
        SetKey(key, {Before(2), Before(1), At(0), At(1)});
        MatchPairRule(key, result);
        if (!IsEmpty(result)) {
            StepBack(static_cast<std::size_t>(g_PairRules[last_pair_rule_].back));
            WriteResult(result);
            position_ += 2;
            return;
        }
        SetKey(key, {Before(4), Before(3), Before(2), Before(1), At(0), At(1)});
        MatchTripleRule(key, result);
        if (!IsEmpty(result)) {
            StepBack(kTripleRuleBackStep);
            WriteResult(result);
            std::memset(target_ + cursor_, 0, kTripleStaleBytes);
            position_ += 2;
            return;
        }
        WriteUnitUnchanged(2);
    }

    static void SetKey(Byte* key, std::initializer_list<Byte> bytes) { std::memcpy(key, bytes.begin(), bytes.size()); }

    const Byte* source_ = nullptr;
    std::size_t length_ = 0;
    Byte* target_ = nullptr;
    std::size_t position_ = 0;
    std::size_t cursor_ = 0;
    std::int32_t last_pair_rule_ = -1;
};

// Writes source[0, length) without its bracketed passages, then a zero byte; returns the length
// of the result. The run start is the first source byte neither written nor dropped; after an
// opening bracket it stands at the bracket. Nothing is written at or after the read position, so
// target may be source itself (memmove).
std::size_t StripInto(const char* source, std::size_t length, char* target) {
    std::size_t read = 0;
    std::size_t write = 0;
    std::size_t run_start = 0;
    const auto write_run_up_to = [&](std::size_t end) {
        std::memmove(target + write, source + run_start, end - run_start);
        write += end - run_start;
    };
    const auto bracket_at = [&](const char* bracket) {
        return read + kBracketBytes <= length && std::memcmp(source + read, bracket, kBracketBytes) == 0;
    };
    while (read < length) {
        if (bracket_at(kOpeningBracket)) {
            write_run_up_to(read);
            run_start = read;
            read += kBracketBytes;
        } else if (bracket_at(kClosingBracket)) {
            read += kBracketBytes;
            run_start = read;
        } else {
            read += 1;
        }
    }
    write_run_up_to(read);
    target[write] = 0;
    return write;
}

// The text cut into units: a byte of 0x80 or above takes the byte after it, if there is one.
std::vector<std::string_view> Units(std::string_view text) {
    std::vector<std::string_view> units;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = static_cast<Byte>(text[at]) >= kFirstLeadByte ? kDoubleByteUnit : 1;
        units.push_back(text.substr(at, length));
        at += length;
    }
    return units;
}

Byte* AsBytes(char* text) { return reinterpret_cast<Byte*>(text); }

}  // namespace

void CovQh315ZarnFunc(char* source, char* target, int targetSize, int mode) {
    if (source == nullptr || target == nullptr) return;
    PlainConverter converter;
    if (mode != kStripMode) {
        converter.ConvertText(AsBytes(source), std::strlen(source), AsBytes(target));
        return;
    }
    StripInto(source, std::strlen(source), target);
    const std::size_t stripped = std::strlen(target);
    std::vector<char> scratch(stripped + 1, 0);
    std::memcpy(scratch.data(), target, stripped);
    if (targetSize > 0) std::memset(target, 0, static_cast<std::size_t>(targetSize));
    converter.ConvertText(AsBytes(scratch.data()), stripped, AsBytes(target));
}

std::string Convert(std::string_view text) {
    std::string source(text);
    std::vector<Byte> target(kMaxGrowth * text.size() + 1, 0);
    const std::size_t cursor = PlainConverter().ConvertText(AsBytes(source.data()), source.size(), target.data());
    return {AsText(target.data()), cursor};
}

std::string StripBracketed(std::string_view text) {
    std::vector<char> target(text.size() + 1, 0);
    return {target.data(), StripInto(text.data(), text.size(), target.data())};
}

std::string StripByUnits(std::string_view text) {
    std::string kept;
    std::string passage;  // from the opening bracket of the open passage on
    bool open = false;
    for (const std::string_view unit : Units(text)) {
        if (unit == kOpeningBracket) {
            kept += passage;
            passage = unit;
            open = true;
        } else if (unit == kClosingBracket && open) {
            passage.clear();
            open = false;
        } else if (open) {
            passage += unit;
        } else {
            kept += unit;
        }
    }
    return kept + passage;
}

}  // namespace qhzarn_reference
