// The conversion pass: fixed mappings, glyph lookups and the contextual merging of marked glyphs.
//
// Runs of bytes that are copied unchanged are moved sixteen at a time; every other unit goes
// through the fast tables of unit_codes.h. Stores are made eight or sixteen bytes wide, which
// scribbles past the cursor; later output replaces the scribble.
#include "engine/pass.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/block.h"
#include "engine/unit_codes.h"

namespace qhzarn::detail {
namespace {

constexpr std::size_t kCodeBytes = 8;

// One run's source, its lookbehind and the start of its output, where back-steps stop.
struct Run {
    const std::uint8_t* src;
    const Lookbehind& before;
    std::uint8_t* base;
    std::size_t zeros_end;

    // The raw source byte k places before position p (k <= 4); 0x00 before the text starts.
    std::uint8_t ByteBefore(std::size_t p, std::size_t k) const {
        return p >= k ? src[p - k] : before.bytes[kLookbehindBytes - k + p];
    }
};

std::uint8_t* StepBack(const Run& run, std::uint8_t* cursor, std::size_t back) {
    const auto written = static_cast<std::size_t>(cursor - run.base);
    return run.base + (written > back ? written - back : 0);
}

std::uint8_t* WriteRule(std::uint8_t* at, const RuleCode& rule) {
    std::memcpy(at, rule.bytes, kCodeBytes);
    return at + rule.length;
}

std::uint8_t* WriteUnit(std::uint8_t* d, const UnitCode& code) {
    std::memcpy(d, code.bytes, kCodeBytes);
    return d + code.length;
}

// "XN", "XG": the key is the two bytes before the glyph, or before the CR LF or LF just ahead of it.
[[gnu::noinline]] std::uint8_t* MergeLinkedMarker(const Run& run, std::size_t p, const UnitCode& code,
                                                  std::uint8_t* d) {
    std::size_t skip = 0;
    if (run.ByteBefore(p, 1) == kLineFeed) skip = run.ByteBefore(p, 2) == kCarriageReturn ? 2 : 1;
    if (run.ByteBefore(p, 2 + skip) == kGlyphLead) {
        const RuleCode& rule = kPairCodes[code.marker][run.ByteBefore(p, 1 + skip)];
        if (rule.length != 0) return WriteRule(StepBack(run, d, rule.back), rule);
    }
    return WriteUnit(d, code);
}

bool PrefixPrecedes(const Run& run, std::size_t p, const TripleCode& triple) {
    for (std::size_t k = 0; k < 4; ++k) {
        if (run.ByteBefore(p, 4 - k) != triple.prefix[k]) return false;
    }
    return true;
}

// "XW": a pair rule with the two bytes before it, else a triple rule with the four before it,
// else the glyph's own bytes. The triple rule's code holds two zeros after its output, which
// clear the bytes its back-step left behind.
[[gnu::noinline]] std::uint8_t* MergeBarMarker(Run& run, std::size_t p, const UnitCode& code, std::uint8_t* d) {
    if (run.ByteBefore(p, 2) == kGlyphLead) {
        const RuleCode& rule = kPairCodes[code.marker][run.ByteBefore(p, 1)];
        if (rule.length != 0) return WriteRule(StepBack(run, d, rule.back), rule);
    }
    for (const TripleCode& triple : kTripleCodes) {
        if (triple.marker_trail != code.bytes[1] || !PrefixPrecedes(run, p, triple)) continue;
        std::uint8_t* const after = WriteRule(StepBack(run, d, triple.rule.back), triple.rule);
        run.zeros_end = static_cast<std::size_t>(after - run.base) + kTripleStaleBytes;
        return after;
    }
    return WriteUnit(d, code);
}
static_assert([] {
    for (const TripleCode& triple : kTripleCodes) {
        if (triple.rule.length + kTripleStaleBytes > kCodeBytes) return false;
    }
    return true;
}(), "a triple rule's code must end in the zeros that clear the stale bytes");

// The two-byte unit at p, whose lead is one of kCodedLeads.
[[gnu::noinline]] std::uint8_t* RareUnit(Run& run, std::size_t p, const UnitCode& code, std::uint8_t* d) {
    switch (code.kind) {
    case UnitKind::kLineBreak:
        d = WriteUnit(d, code);
        run.zeros_end = static_cast<std::size_t>(d - run.base) + 1;
        return d;
    case UnitKind::kLinkedMarker:
        return MergeLinkedMarker(run, p, code, d);
    case UnitKind::kBarMarker:
        return MergeBarMarker(run, p, code, d);
    case UnitKind::kWrite:
        break;
    }
    return WriteUnit(d, code);
}

inline std::uint8_t* CodedUnit(Run& run, std::size_t p, std::uint8_t* d) {
    const UnitCode& code = kUnitCodes[kCodedLeadRow[run.src[p]]][run.src[p + 1]];
    if (code.kind == UnitKind::kWrite) [[likely]] return WriteUnit(d, code);
    return RareUnit(run, p, code, d);
}

std::uint8_t* ParenUnit(const Run& run, std::size_t p, std::uint8_t* d) {
    const std::uint8_t paren = run.src[p];
    const std::uint8_t before = run.ByteBefore(p, 1);
    if (before == kTextStartByte || before == kGlyphLead) {
        *d = paren;
        return d + 1;
    }
    for (const ParenCode& code : kParenCodes) {
        if (code.byte == paren) std::memcpy(d, code.out, kParenOutputLength);
    }
    return d + kParenOutputLength;
}

// Converts the unit at p, whose second byte (if it has one) is in the run. Returns its length
// in source bytes.
inline std::size_t ConvertUnit(Run& run, std::size_t p, std::uint8_t*& d) {
    const std::uint8_t b = run.src[p];
    switch (kByteClass[b]) {
    case ByteClass::kPlain:
        *d++ = b;
        return 1;
    case ByteClass::kDropped:
        return 1;
    case ByteClass::kParen:
        d = ParenUnit(run, p, d);
        return 1;
    case ByteClass::kLead:
        d[0] = b;
        d[1] = run.src[p + 1];
        d += 2;
        return 2;
    case ByteClass::kCodedLead:
        d = CodedUnit(run, p, d);
        return 2;
    }
    return 1;
}

}  // namespace

std::size_t ConvertRun(const std::uint8_t* src, std::size_t n, bool text_ends, const Lookbehind& before,
                       std::uint8_t* out, OutputCursor& cursor) {
    Run run{src, before, out, cursor.zeros_end};
    std::uint8_t* d = out + cursor.position;
    std::size_t i = 0;

    // Whole blocks, while a block and the byte after it are in the run.
    while (i + kBlockBytes < n) {
        const Block block = Block::Load(src + i);
        block.Store(d);
        const std::uint32_t second = SecondBytes(block.HighBytes());
        const std::uint32_t units = block.SpecialBytes() & ~second;
        if (units == 0) {
            // Copied whole; a lead at byte 15 takes the byte after the block with it.
            d[kBlockBytes] = src[i + kBlockBytes];
            const std::size_t advance = kBlockBytes + ((second >> kBlockBytes) & 1);
            i += advance;
            d += advance;
            continue;
        }
        const auto copied = static_cast<std::size_t>(std::countr_zero(units));
        i += copied;
        d += copied;
        i += ConvertUnit(run, i, d);
        while (i + 1 < n && kByteClass[src[i]] == ByteClass::kCodedLead) {
            d = CodedUnit(run, i, d);
            i += 2;
        }
    }

    // The rest, unit by unit.
    while (i < n) {
        if (src[i] >= kFirstLeadByte && i + 1 == n) {
            if (!text_ends) break;
            *d++ = src[i++];  // a lead byte that ends the text is a unit alone
            break;
        }
        i += ConvertUnit(run, i, d);
    }

    cursor.position = static_cast<std::size_t>(d - out);
    cursor.zeros_end = run.zeros_end;
    return i;
}

Lookbehind AdvanceLookbehind(const Lookbehind& before, const std::uint8_t* src, std::size_t n) {
    Lookbehind after{};
    if (n >= kLookbehindBytes) {
        std::memcpy(after.bytes, src + n - kLookbehindBytes, kLookbehindBytes);
        return after;
    }
    std::memcpy(after.bytes, before.bytes + n, kLookbehindBytes - n);
    std::memcpy(after.bytes + kLookbehindBytes - n, src, n);
    return after;
}

}  // namespace qhzarn::detail
