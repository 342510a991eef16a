// The text generators. Glyph units, marked glyphs and their rule contexts are read from the
// conversion tables, so the texts follow the tables wherever they change.
//
// A text is a sequence of segments (a glyph word, a run of GB2312 characters, a few ASCII
// words, ...), each followed by a space, or by CR LF once the line has reached its length.
#include "corpus.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "tables/glyph_tables.h"

namespace qhzarn_bench {
namespace {

// Any fixed value; it keeps the texts the same from run to run.
constexpr std::uint64_t kSeed = 0x5168333135;

constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kSpace = 0x20;

// A line ends after the first segment that reaches this length.
constexpr std::size_t kLineLength = 76;

constexpr unsigned char kGlyphLead = 0xBE;
constexpr unsigned char kFirstGlyphTrail = 0x20;
constexpr unsigned char kMarkerLetter = 'X';
// The marker whose context key takes no line break into account ("XW"); "XN" and "XG" keys
// skip one LF or CR LF before the marked glyph.
constexpr unsigned char kLineBreakBlindMarker = 'W';

// Glyph words: up to this many slots, each a plain glyph or one of the marked cases below.
constexpr std::size_t kMaxWordSlots = 6;
// Of 100 slots: a pair context with its marked glyph, the triple, a marked glyph after a glyph
// that has no rule with it; the rest are plain glyphs.
constexpr std::size_t kPairSlots = 9;
constexpr std::size_t kTripleSlots = 1;
constexpr std::size_t kRulelessMarkedSlots = 3;
// Percent of words that begin with a marked glyph, which then has no glyph before it.
constexpr std::size_t kMarkedWordStartPercent = 2;
// Percent of XN and XG pairs with an LF, and with a CR LF, between the two glyphs.
constexpr std::size_t kLineFeedInPairPercent = 15;
constexpr std::size_t kCrLfInPairPercent = 10;

// GB2312 characters: lead bytes of the level-1 and level-2 hanzi, trail bytes of any row.
constexpr unsigned char kHanziLeadFirst = 0xB0;
constexpr unsigned char kHanziLeadLast = 0xF7;
constexpr unsigned char kTrailFirst = 0xA1;
constexpr unsigned char kTrailLast = 0xFE;
// Trails that the conversion has to look past: A1 and AA lead fixed codes, BE leads glyph units.
constexpr std::array<unsigned char, 3> kTellingTrails = {0xA1, 0xAA, 0xBE};
constexpr std::size_t kTellingTrailPercent = 8;
constexpr std::size_t kMinHanziRun = 2;
constexpr std::size_t kMaxHanziRun = 16;
constexpr std::size_t kHanziPunctuationPercent = 40;

struct DoubleByte {
    unsigned char lead;
    unsigned char trail;
};

// Full stop, comma and enumeration comma of GB2312; they pass through unchanged.
constexpr std::array<DoubleByte, 3> kHanziPunctuation = {{{0xA1, 0xA3}, {0xA3, 0xAC}, {0xA1, 0xA2}}};

// The codes of the 0xAA and 0xA1 rows that the conversion maps to spaces, line breaks and marks.
constexpr std::array<DoubleByte, 11> kFixedCodes = {{{0xAA, 0xA1},
                                                     {0xAA, 0xA3},
                                                     {0xAA, 0xA4},
                                                     {0xAA, 0xA5},
                                                     {0xAA, 0xA6},
                                                     {0xAA, 0xA9},
                                                     {0xAA, 0xAA},
                                                     {0xAA, 0xB1},
                                                     {0xA1, 0xB6},
                                                     {0xA1, 0xB7},
                                                     {0xA1, 0xFE}}};

constexpr DoubleByte kOpeningBracket = {0xA1, 0xBC};
constexpr DoubleByte kClosingBracket = {0xA1, 0xBD};

// Mixed text, of 100 segments: GB2312 runs, glyph words, ASCII words; the rest fixed codes.
constexpr std::size_t kHanziSegments = 40;
constexpr std::size_t kGlyphSegments = 25;
constexpr std::size_t kAsciiSegments = 27;

// ASCII words and sentences.
constexpr std::size_t kMaxWordLetters = 10;
constexpr std::size_t kMaxMixedAsciiWords = 4;
constexpr std::size_t kParenthesisPercent = 15;
constexpr std::size_t kMinSentenceWords = 4;
constexpr std::size_t kMaxSentenceWords = 14;
constexpr std::size_t kCommaPercent = 10;
constexpr std::size_t kNumberPercent = 5;
constexpr std::size_t kMaxNumberDigits = 4;
constexpr std::size_t kLetterCount = 26;
constexpr std::size_t kDigitCount = 10;

// Bracketed text: percent of segments that are a passage, and its length in mixed segments.
constexpr std::size_t kPassagePercent = 10;
constexpr std::size_t kMaxPassageSegments = 3;
constexpr std::size_t kGlyphWordPercent = 50;

constexpr unsigned char LowByte(std::int32_t field) { return static_cast<unsigned char>(field & 0xFF); }

struct PairContext {
    unsigned char first;
    unsigned char marked;
};

struct TripleContext {
    unsigned char first;
    unsigned char second;
    unsigned char marked;
};

// The glyph units by trail byte, as the tables divide them.
struct GlyphKinds {
    std::vector<unsigned char> plain;   // units with an output of their own
    std::vector<unsigned char> marked;  // units whose entry is a marker
    std::vector<PairContext> pairs;
    std::vector<TripleContext> triples;
};

const GlyphEntry& GlyphRow(unsigned char trail) { return g_GlyphTable[trail - kFirstGlyphTrail]; }

bool IsMarked(const GlyphEntry& entry) { return entry.out[0] == kMarkerLetter; }

bool KeySkipsLineBreak(unsigned char marked) { return GlyphRow(marked).out[1] != kLineBreakBlindMarker; }

GlyphKinds ReadGlyphKinds() {
    GlyphKinds kinds;
    for (const GlyphEntry& entry : g_GlyphTable) {
        if (entry.lead == 0) break;
        (IsMarked(entry) ? kinds.marked : kinds.plain).push_back(LowByte(entry.trail));
    }
    for (const PairRule& rule : g_PairRules) {
        if (rule.lead1 == 0) break;
        kinds.pairs.push_back({LowByte(rule.trail1), LowByte(rule.trail2)});
    }
    for (const TripleRule& rule : g_TripleRules) {
        if (rule.lead1 == 0) break;
        kinds.triples.push_back({LowByte(rule.trail1), LowByte(rule.trail2), LowByte(rule.trail3)});
    }
    return kinds;
}

// True when a glyph before the marked glyph can take part in one of its rules.
bool HasRuleWith(const GlyphKinds& kinds, unsigned char before, unsigned char marked) {
    for (const PairContext& pair : kinds.pairs) {
        if (pair.first == before && pair.marked == marked) return true;
    }
    for (const TripleContext& triple : kinds.triples) {
        if (triple.second == before && triple.marked == marked) return true;
    }
    return false;
}

void RequireNoZeroByte(const std::string& text) {
    if (text.find('\0') != std::string::npos) throw std::logic_error("a generated text holds a zero byte");
}

class TextWriter {
public:
    using Segment = void (TextWriter::*)();

    TextWriter() : random_(kSeed), glyphs_(ReadGlyphKinds()) {}

    // Segments while they fit into size bytes, then spaces up to size.
    std::string Fill(std::size_t size, Segment segment);

    void GlyphWord();
    void MixedSegment();
    void AsciiSentence();
    void BracketedSegment();

private:
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(random_() % n); }
    std::size_t Between(std::size_t low, std::size_t high) { return low + Below(high - low + 1); }
    bool Percent(std::size_t percent) { return Below(100) < percent; }
    template <class Items>
    const auto& Pick(const Items& items) {
        return items[Below(items.size())];
    }

    void Byte(unsigned char byte) { text_.push_back(static_cast<char>(byte)); }
    void Code(DoubleByte code);
    void Glyph(unsigned char trail);
    void EndSegment();

    void GlyphSlot();
    void PairGlyphs();
    void LineBreakInPair();
    void TripleGlyphs();
    void RulelessMarkedGlyph();

    void HanziRun();
    void Hanzi();
    // True when lead, written next, would form a bracket code with the byte before it.
    bool FormsBracket(unsigned char lead) const;
    void AsciiWords();
    void AsciiWord();
    void Number();

    void Passage();

    std::mt19937_64 random_;
    GlyphKinds glyphs_;
    std::string text_;
    std::size_t line_start_ = 0;
};

std::string TextWriter::Fill(std::size_t size, Segment segment) {
    text_.clear();
    line_start_ = 0;
    for (;;) {
        const std::size_t kept = text_.size();
        (this->*segment)();
        EndSegment();
        if (text_.size() > size) {
            text_.resize(kept);
            break;
        }
    }
    text_.append(size - text_.size(), static_cast<char>(kSpace));
    RequireNoZeroByte(text_);
    return std::move(text_);
}

void TextWriter::Code(DoubleByte code) {
    Byte(code.lead);
    Byte(code.trail);
}

void TextWriter::Glyph(unsigned char trail) { Code({kGlyphLead, trail}); }

void TextWriter::EndSegment() {
    if (text_.size() - line_start_ < kLineLength) {
        Byte(kSpace);
        return;
    }
    Byte(kCarriageReturn);
    Byte(kLineFeed);
    line_start_ = text_.size();
}

void TextWriter::GlyphWord() {
    if (Percent(kMarkedWordStartPercent)) Glyph(Pick(glyphs_.marked));
    const std::size_t slots = Between(1, kMaxWordSlots);
    for (std::size_t i = 0; i < slots; ++i) GlyphSlot();
}

void TextWriter::GlyphSlot() {
    const std::size_t roll = Below(100);
    if (roll < kPairSlots) return PairGlyphs();
    if (roll < kPairSlots + kTripleSlots) return TripleGlyphs();
    if (roll < kPairSlots + kTripleSlots + kRulelessMarkedSlots) return RulelessMarkedGlyph();
    Glyph(Pick(glyphs_.plain));
}

void TextWriter::PairGlyphs() {
    const PairContext& pair = Pick(glyphs_.pairs);
    Glyph(pair.first);
    if (KeySkipsLineBreak(pair.marked)) LineBreakInPair();
    Glyph(pair.marked);
}

void TextWriter::LineBreakInPair() {
    const std::size_t roll = Below(100);
    if (roll < kLineFeedInPairPercent) {
        Byte(kLineFeed);
    } else if (roll < kLineFeedInPairPercent + kCrLfInPairPercent) {
        Byte(kCarriageReturn);
        Byte(kLineFeed);
    }
}

void TextWriter::TripleGlyphs() {
    const TripleContext& triple = Pick(glyphs_.triples);
    Glyph(triple.first);
    Glyph(triple.second);
    Glyph(triple.marked);
}

void TextWriter::RulelessMarkedGlyph() {
    const unsigned char marked = Pick(glyphs_.marked);
    unsigned char before = Pick(glyphs_.plain);
    while (HasRuleWith(glyphs_, before, marked)) before = Pick(glyphs_.plain);
    Glyph(before);
    Glyph(marked);
}

void TextWriter::MixedSegment() {
    const std::size_t roll = Below(100);
    if (roll < kHanziSegments) return HanziRun();
    if (roll < kHanziSegments + kGlyphSegments) return GlyphWord();
    if (roll < kHanziSegments + kGlyphSegments + kAsciiSegments) return AsciiWords();
    Code(Pick(kFixedCodes));
}

void TextWriter::HanziRun() {
    const std::size_t count = Between(kMinHanziRun, kMaxHanziRun);
    for (std::size_t i = 0; i < count; ++i) Hanzi();
    if (Percent(kHanziPunctuationPercent)) Code(Pick(kHanziPunctuation));
}

void TextWriter::Hanzi() {
    auto lead = static_cast<unsigned char>(Between(kHanziLeadFirst, kHanziLeadLast));
    while (FormsBracket(lead)) lead = static_cast<unsigned char>(Between(kHanziLeadFirst, kHanziLeadLast));
    const auto trail = Percent(kTellingTrailPercent) ? Pick(kTellingTrails)
                                                     : static_cast<unsigned char>(Between(kTrailFirst, kTrailLast));
    Code({lead, trail});
}

bool TextWriter::FormsBracket(unsigned char lead) const {
    const bool after_bracket_lead = !text_.empty() && static_cast<unsigned char>(text_.back()) == kOpeningBracket.lead;
    return after_bracket_lead && (lead == kOpeningBracket.trail || lead == kClosingBracket.trail);
}

void TextWriter::AsciiWords() {
    const std::size_t count = Between(1, kMaxMixedAsciiWords);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) Byte(kSpace);
        AsciiWord();
        if (!Percent(kParenthesisPercent)) continue;
        Byte('(');
        AsciiWord();
        Byte(')');
    }
}

void TextWriter::AsciiWord() {
    const std::size_t letters = Between(1, kMaxWordLetters);
    for (std::size_t i = 0; i < letters; ++i) Byte(static_cast<unsigned char>('a' + Below(kLetterCount)));
}

void TextWriter::Number() {
    const std::size_t digits = Between(1, kMaxNumberDigits);
    for (std::size_t i = 0; i < digits; ++i) Byte(static_cast<unsigned char>('0' + Below(kDigitCount)));
}

void TextWriter::AsciiSentence() {
    const std::size_t words = Between(kMinSentenceWords, kMaxSentenceWords);
    for (std::size_t i = 0; i < words; ++i) {
        if (i > 0) Byte(kSpace);
        const std::size_t start = text_.size();
        if (Percent(kNumberPercent)) {
            Number();
        } else {
            AsciiWord();
        }
        if (i == 0) text_[start] = static_cast<char>(std::toupper(static_cast<unsigned char>(text_[start])));
        if (i + 1 < words && Percent(kCommaPercent)) Byte(',');
    }
    Byte('.');
}

void TextWriter::BracketedSegment() {
    if (Percent(kPassagePercent)) return Passage();
    if (Percent(kGlyphWordPercent)) return GlyphWord();
    MixedSegment();
}

void TextWriter::Passage() {
    Code(kOpeningBracket);
    const std::size_t segments = Between(1, kMaxPassageSegments);
    for (std::size_t i = 0; i < segments; ++i) {
        if (i > 0) Byte(kSpace);
        MixedSegment();
    }
    Code(kClosingBracket);
}

}  // namespace

std::string GlyphDenseText(std::size_t size) { return TextWriter().Fill(size, &TextWriter::GlyphWord); }

std::string MixedText(std::size_t size) { return TextWriter().Fill(size, &TextWriter::MixedSegment); }

std::string AsciiText(std::size_t size) { return TextWriter().Fill(size, &TextWriter::AsciiSentence); }

std::string BracketedText(std::size_t size) { return TextWriter().Fill(size, &TextWriter::BracketedSegment); }

namespace {

// Target bytes a host allots for each source byte, the most the conversion writes for one.
constexpr std::size_t kGrowth = 4;

constexpr std::size_t kShortTextSpan = 256 * 1024;
constexpr std::size_t kLeastShortTexts = 64;

// A byte from 0x80 on starts a unit of two bytes.
constexpr unsigned char kFirstDoubleByteLead = 0x80;

// The first unit boundary at or after position `from`, walking units from `boundary`.
std::size_t UnitBoundary(std::string_view text, std::size_t boundary, std::size_t from) {
    while (boundary < from) {
        boundary += static_cast<unsigned char>(text[boundary]) < kFirstDoubleByteLead ? 1 : 2;
    }
    return boundary;
}

}  // namespace

std::size_t HostTargetSize(std::size_t n) { return kGrowth * n + 1; }

ShortTexts CutShortTexts(std::string_view text, std::size_t size) {
    ShortTexts cut{size, {}, {}};
    const std::size_t span = std::min(std::max(kShortTextSpan, kLeastShortTexts * size), text.size());
    for (std::size_t start = 0; start + size <= span; start = UnitBoundary(text, start, start + size)) {
        cut.starts.push_back(cut.bytes.size());
        cut.bytes.append(text.substr(start, size));
        cut.bytes.push_back('\0');
    }
    return cut;
}

}  // namespace qhzarn_bench
