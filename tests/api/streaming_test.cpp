// The streaming converter against the one-shot conversion: the same bytes for every way of
// cutting the input and the output, and every call's report true to what it did.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qhzarn/qhzarn.h"
#include "random_text.h"
#include "strip_cases.h"
#include "tricky_texts.h"

namespace {

using qhzarn::converter;
using qhzarn::mode;
using qhzarn::status;
using qhzarn_test::Difference;
using qhzarn_test::ToHex;

constexpr mode kModes[] = {mode::convert, mode::strip_brackets, mode::strip_exact};
constexpr char kCanary = '\x5A';
constexpr std::size_t kCanaryBytes = 16;

const char* ModeName(mode m) {
    switch (m) {
    case mode::convert:
        return "convert";
    case mode::strip_brackets:
        return "strip by units";
    case mode::strip_exact:
        return "strip exact";
    }
    return "?";
}

// How one text is streamed: the size of each input piece and of each output span, asked for
// in turn. The piece that reaches the end of the text carries `last`, unless last_alone asks
// for it to come in an empty call of its own.
struct Plan {
    std::function<std::size_t()> piece;
    std::function<std::size_t()> span;
    bool last_alone = false;
};

std::function<std::size_t()> Sizes(std::vector<std::size_t> sizes) {
    return [sizes = std::move(sizes), k = std::size_t{0}]() mutable {
        const std::size_t size = sizes[std::min(k, sizes.size() - 1)];
        ++k;
        return size;
    };
}

std::function<std::size_t()> Fixed(std::size_t size) {
    return [size] { return size; };
}

// One call of converter::convert into a span followed by canary bytes, checked against the
// buffer contract. The first fault found is kept in `faults`.
class CheckedCall {
public:
    CheckedCall(converter& c, std::string& faults) : c_(c), faults_(faults) {}

    qhzarn::result operator()(std::string_view input, std::size_t span_size, bool last, std::string& out) {
        buffer_.assign(span_size + kCanaryBytes, kCanary);
        const qhzarn::result r = c_.convert(input, std::span<char>(buffer_.data(), span_size), last);
        if (r.read > input.size()) Fault("read more than the input");
        if (r.written > span_size) Fault("wrote more than the span");
        if (std::any_of(buffer_.begin() + static_cast<std::ptrdiff_t>(span_size), buffer_.end(),
                        [](char b) { return b != kCanary; })) {
            Fault("wrote past the span");
        }
        if (r.status == status::input_empty && r.read != input.size()) Fault("input_empty with input left");
        out.append(buffer_.data(), std::min(r.written, span_size));
        return r;
    }

    void Fault(const std::string& what) {
        if (faults_.empty()) faults_ = what;
    }

private:
    converter& c_;
    std::string& faults_;
    std::vector<char> buffer_;
};

// Streams text through c as plan says and returns the output; contract faults go to `faults`.
std::string Stream(converter& c, std::string_view text, Plan plan, std::string& faults) {
    CheckedCall call(c, faults);
    std::string out;
    std::size_t at = 0;
    std::size_t piece_end = std::min(text.size(), plan.piece());
    const auto carries_last = [&] { return piece_end == text.size() && !plan.last_alone; };
    bool last = carries_last();
    const std::size_t most_calls = 16 * (text.size() + 8);
    for (std::size_t calls = 0; calls < most_calls; ++calls) {
        const std::string_view input = text.substr(at, piece_end - at);
        const std::size_t span_size = plan.span();
        const qhzarn::result r = call(input, span_size, last, out);
        at += std::min(r.read, input.size());
        if (r.status == status::output_full) {
            if (r.read == 0 && r.written == 0 && span_size > 0) {
                call.Fault("output_full without progress");
                return out;
            }
            const std::size_t room = span_size - std::min(r.written, span_size);
            if (room > 0) {
                // Said full with room left: the next bytes must not fit into that room.
                const qhzarn::result probe = call(text.substr(at, piece_end - at), room, last, out);
                at += probe.read;
                if (probe.written > 0) call.Fault("output_full with room for more");
            }
            continue;
        }
        if (last) {
            if (at != text.size()) call.Fault("finished before the end of the input");
            return out;
        }
        if (piece_end == text.size()) {
            last = true;
        } else {
            piece_end = std::min(text.size(), at + plan.piece());
            last = carries_last();
        }
    }
    call.Fault("no end after many calls");
    return out;
}

// Streams text and compares with the one-shot result; returns a description of the first fault.
std::string StreamFault(std::string_view text, mode m, Plan plan) {
    converter c(m);
    std::string faults;
    const std::string streamed = Stream(c, text, std::move(plan), faults);
    const std::string whole = qhzarn::convert(text, m);
    if (faults.empty()) faults = qhzarn_test::Difference(whole, streamed);
    if (faults.empty()) return {};
    return faults + "\n  text " + ToHex(text);
}

constexpr std::size_t kSpanSizes[] = {1, 2, 3, 7, 64, 300, 4096};

TEST(Streaming, EverySplitPointOfTrickyTexts) {
    for (const auto& [name, text] : qhzarn_test::TrickyTexts()) {
        for (const mode m : kModes) {
            std::string fault;
            for (std::size_t cut = 0; cut <= text.size() && fault.empty(); ++cut) {
                for (const std::size_t span : kSpanSizes) {
                    fault = StreamFault(text, m, {Sizes({cut, text.size()}), Fixed(span)});
                    if (!fault.empty()) {
                        fault += "\n  cut at " + std::to_string(cut) + ", spans of " + std::to_string(span);
                        break;
                    }
                }
                if (fault.empty()) fault = StreamFault(text, m, {Sizes({cut, text.size()}), Fixed(5), true});
            }
            EXPECT_EQ(fault, "") << name << " (" << ModeName(m) << ")";
        }
    }
}

TEST(Streaming, EverySplitPointOfStripCases) {
    for (const auto& c : qhzarn_test::ReadStripCases()) {
        for (const mode m : {mode::strip_brackets, mode::strip_exact}) {
            std::string fault;
            for (std::size_t cut = 0; cut <= c.source.size() && fault.empty(); ++cut) {
                for (const std::size_t span : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
                    fault = StreamFault(c.source, m, {Sizes({cut, c.source.size()}), Fixed(span)});
                    if (!fault.empty()) {
                        fault += "\n  cut at " + std::to_string(cut) + ", spans of " + std::to_string(span);
                        break;
                    }
                }
            }
            EXPECT_EQ(fault, "") << c.name << " (" << ModeName(m) << ")";
        }
    }
}

// Texts longer than the slices that the stripping modes scan at a time (64 KiB): runs of
// double-byte characters, with A1 BD inside them, that cross a slice's end at an odd offset,
// passages and text without brackets over several slices, an A1 at a slice's end.
std::vector<qhzarn_test::NamedText> LongTexts() {
    using qhzarn_test::FromHex;
    using qhzarn_test::Repeat;
    const std::string xiao_jie = FromHex("D0 A1 BD DA");
    constexpr std::size_t kSlice = std::size_t{64} * 1024;
    return {
        {"characters with A1 BD across slices", "A" + Repeat(xiao_jie, kSlice / 2) + FromHex("A1 BD 42")},
        {"passage over slices", "AB" + FromHex("A1 BC") + Repeat(xiao_jie, kSlice / 2) + FromHex("A1 BD 43")},
        {"passage open at the end", FromHex("A1 BC") + Repeat("x", 3 * kSlice) + FromHex("BE 37 BE 7C")},
        {"no brackets", Repeat(FromHex("BE 37 BE 7C 41 B0 A1 28"), kSlice / 4)},
        {"A1 at a slice's end", Repeat("a", kSlice - 1) + FromHex("A1 BC 78 A1 BD 79")},
        {"lead byte at a slice's end", Repeat("a", kSlice - 1) + FromHex("B0 A1 BC 78 A1 BD 79")},
    };
}

TEST(Streaming, TextsLongerThanASlice) {
    for (const auto& [name, text] : LongTexts()) {
        for (const mode m : kModes) {
            for (const std::size_t piece : {std::size_t{1000}, std::size_t{65537}, text.size()}) {
                EXPECT_EQ(StreamFault(text, m, {Fixed(piece), Fixed(100000)}), "")
                    << name << " (" << ModeName(m) << "), pieces of " << piece;
            }
            EXPECT_EQ(StreamFault(text, m, {Fixed(text.size()), Fixed(777)}), "") << name << " (" << ModeName(m) << ")";
        }
    }
}

TEST(Streaming, OneByteAtATimeIntoOneByteSpans) {
    for (const auto& [name, text] : qhzarn_test::TrickyTexts()) {
        for (const mode m : kModes) {
            EXPECT_EQ(StreamFault(text, m, {Fixed(1), Fixed(1)}), "") << name << " (" << ModeName(m) << ")";
        }
    }
}

// A size from 0 or 1 up to `most`, small sizes as likely as large ones.
std::size_t LogUniform(std::mt19937_64& rng, std::size_t least, std::size_t most) {
    const std::size_t bits = std::uniform_int_distribution<std::size_t>(0, std::bit_width(most))(rng);
    const std::size_t top = std::max(least, std::min(most, (std::size_t{1} << bits) - 1));
    return std::uniform_int_distribution<std::size_t>(least, top)(rng);
}

// A random text, now and then with zero bytes put in.
std::string RandomText(std::mt19937_64& rng) {
    static constexpr std::size_t kMaxLengths[] = {16, 64, 400, 1500};
    std::string text = RandomQh315Text(rng, kMaxLengths[rng() % std::size(kMaxLengths)]);
    if (!text.empty() && rng() % 4 == 0) {
        for (std::size_t k = rng() % 3 + 1; k > 0; --k) text[rng() % text.size()] = '\0';
    }
    return text;
}

TEST(Streaming, RandomTextsRandomCuts) {
    constexpr int kTexts = 3000;
    constexpr std::size_t kMostPieces[] = {1, 4, 32, 2048};
    constexpr std::size_t kMostSpans[] = {1, 4, 16, 300, 8192};
    std::mt19937_64 rng(20240605);
    int faults = 0;
    for (int k = 0; k < kTexts && faults < 5; ++k) {
        const std::string text = RandomText(rng);
        const mode m = kModes[rng() % std::size(kModes)];
        const std::size_t most_piece = kMostPieces[rng() % std::size(kMostPieces)];
        const std::size_t most_span = kMostSpans[rng() % std::size(kMostSpans)];
        const std::size_t least_span = rng() % 8 == 0 ? 0 : 1;
        Plan plan{[&] { return LogUniform(rng, 0, most_piece); },
                  [&] { return LogUniform(rng, least_span, most_span); }, rng() % 4 == 0};
        const std::string fault = StreamFault(text, m, std::move(plan));
        EXPECT_EQ(fault, "") << "text " << k << " (" << ModeName(m) << ")";
        faults += !fault.empty();
    }
}

// Feeds a prefix of the text through small spans, then the rest in one call into a span of
// max_output_size bytes: that call must finish the text.
std::string FinishInOneCallFault(std::string_view text, mode m, std::size_t cut) {
    converter c(m);
    std::string faults;
    CheckedCall call(c, faults);
    std::string out;
    std::size_t at = 0;
    while (at < cut && faults.empty()) {
        const qhzarn::result r = call(text.substr(at, cut - at), 1 + out.size() % 3, false, out);
        at += r.read;
        if (r.read == 0 && r.written == 0) call.Fault("no progress");
    }
    const std::string_view rest = text.substr(at);
    const std::optional<std::size_t> most = c.max_output_size(rest.size());
    if (!most) return "no max_output_size for " + std::to_string(rest.size()) + " bytes";
    const qhzarn::result r = call(rest, *most, true, out);
    if (r.status != status::input_empty) call.Fault("max_output_size was not enough");
    if (faults.empty()) faults = qhzarn_test::Difference(qhzarn::convert(text, m), out);
    if (faults.empty()) return {};
    return faults + "\n  text " + ToHex(text) + ", cut at " + std::to_string(cut);
}

TEST(Streaming, MaxOutputSizeFinishesInOneCall) {
    std::mt19937_64 rng(7);
    std::vector<std::string> texts;
    for (const auto& tricky : qhzarn_test::TrickyTexts()) texts.push_back(tricky.bytes);
    for (int k = 0; k < 300; ++k) texts.push_back(RandomText(rng));
    for (const std::string& text : texts) {
        for (const mode m : kModes) {
            const std::size_t cuts[] = {0, text.size() / 3, text.size() - text.size() / 4, text.size()};
            for (const std::size_t cut : cuts) {
                EXPECT_EQ(FinishInOneCallFault(text, m, cut), "") << ModeName(m);
            }
        }
    }
}

TEST(Streaming, MaxOutputSizeOverflowIsNothing) {
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    char out[64];
    EXPECT_EQ(converter().max_output_size(kMax), std::nullopt);
    EXPECT_EQ(converter().max_output_size(kMax / 4), kMax / 4 * 4);

    // F9 D4 F8 EC can still be rewritten by a BE 7C, so it is held; with it the worst case of
    // kMax / 4 more bytes no longer has a size.
    converter held(mode::convert);
    const qhzarn::result r = held.convert(qhzarn_test::FromHex("BE 37"), out, false);
    ASSERT_EQ(r.status, status::input_empty);
    EXPECT_EQ(r.written, 0u);
    EXPECT_EQ(held.max_output_size(kMax / 4), std::nullopt);

    // With the exact strip a later A1 BD can still drop 41 28, so nothing of it is delivered yet.
    converter stripping(mode::strip_exact);
    const qhzarn::result s = stripping.convert("A(", out, false);
    ASSERT_EQ(s.status, status::input_empty);
    EXPECT_EQ(s.written, 0u);
    EXPECT_EQ(stripping.max_output_size(kMax / 4), std::nullopt);

    // With the unit strip an open passage is held unconverted.
    converter by_units(mode::strip_brackets);
    const qhzarn::result u = by_units.convert(qhzarn_test::FromHex("A1 BC 41 28"), out, false);
    ASSERT_EQ(u.status, status::input_empty);
    EXPECT_EQ(u.written, 0u);
    EXPECT_EQ(by_units.max_output_size(kMax / 4), std::nullopt);
}

// A text that leaves context behind (lookbehind, held output, a pending lead byte, an open
// bracket), followed by one that would be converted differently with that context.
struct TextPair {
    const char* first;
    const char* second;
};

constexpr TextPair kTextPairs[] = {
    {"BE 2D", "BE 34 41"},        // lookbehind for XN
    {"BE 37", "BE 7C"},           // held output and lookbehind for XW
    {"BE 75 BE 69", "BE 7C 41"},  // triple rule
    {"41", "28 42"},              // parenthesis lookbehind
    {"41 B0", "A1 42"},           // lead byte at the end of the first text
    {"61 A1 BC 78", "A1 BD 62"},  // open passage
    {"61 A1", "BD 62"},           // half a bracket
    {"61 62", "A1 BD 63"},        // kept text before a closing bracket
};

std::string StreamAll(converter& c, std::string_view text, std::size_t span) {
    std::string faults;
    std::string out = Stream(c, text, {Fixed(3), Fixed(span)}, faults);
    EXPECT_EQ(faults, "") << ToHex(text);
    return out;
}

TEST(ConverterLifetime, ConvertsASecondTextAfterFinishingTheFirst) {
    for (const auto& [first_hex, second_hex] : kTextPairs) {
        const std::string first = qhzarn_test::FromHex(first_hex);
        const std::string second = qhzarn_test::FromHex(second_hex);
        for (const mode m : kModes) {
            for (const std::size_t span : {std::size_t{1}, std::size_t{4096}}) {
                converter c(m);
                EXPECT_EQ(Difference(qhzarn::convert(first, m), StreamAll(c, first, span)), "");
                EXPECT_EQ(Difference(qhzarn::convert(second, m), StreamAll(c, second, span)), "")
                    << first_hex << " then " << second_hex << " (" << ModeName(m) << ")";
            }
        }
    }
}

TEST(ConverterLifetime, ResetForgetsAnUnfinishedText) {
    for (const auto& [first_hex, second_hex] : kTextPairs) {
        const std::string first = qhzarn_test::FromHex(first_hex);
        const std::string second = qhzarn_test::FromHex(second_hex);
        for (const mode m : kModes) {
            for (const std::size_t span : {std::size_t{1}, std::size_t{4096}}) {
                converter c(m);
                std::vector<char> out(span);
                std::size_t at = 0;
                for (qhzarn::result r{status::output_full, 0, 0}; r.status == status::output_full; at += r.read) {
                    r = c.convert(std::string_view(first).substr(at), out, false);
                }
                c.reset();
                EXPECT_EQ(Difference(qhzarn::convert(second, m), StreamAll(c, second, span)), "")
                    << first_hex << ", reset, " << second_hex << " (" << ModeName(m) << ")";
            }
        }
    }
}

TEST(ConverterLifetime, EmptyOutputSpanWithoutStorage) {
    for (const mode m : kModes) {
        converter c(m);
        const std::string text = qhzarn_test::FromHex("41 BE 37");
        const qhzarn::result r = c.convert(text, std::span<char>{}, true);
        EXPECT_EQ(r.written, 0u);
        EXPECT_EQ(r.status, status::output_full);
        std::string rest;
        const std::string expected = qhzarn::convert(text, m);
        rest.resize(*c.max_output_size(text.size() - r.read));
        const qhzarn::result s = c.convert(std::string_view(text).substr(r.read), rest, true);
        EXPECT_EQ(s.status, status::input_empty);
        EXPECT_EQ(Difference(expected, rest.substr(0, s.written)), "") << ModeName(m);
    }
}

}  // namespace
