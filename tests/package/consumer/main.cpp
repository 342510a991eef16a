// Converts one text in one piece and in two, as a program using the installed library would.
#include <qhzarn/qhzarn.h>

#include <array>
#include <iostream>
#include <string>

int main() {
    // BE 2D BE 34: a glyph and the marked glyph that merges with it.
    const std::string text = "\xBE\x2D\xBE\x34";
    const std::string expected = "\xF9\xC5\xF8\xD7";

    qhzarn::converter converter;
    std::array<char, 16> output{};
    std::string streamed;
    for (const auto& [piece, last] : {std::pair{text.substr(0, 3), false}, std::pair{text.substr(3), true}}) {
        const qhzarn::result r = converter.convert(piece, output, last);
        streamed.append(output.data(), r.written);
    }
    if (qhzarn::convert(text) != expected || streamed != expected) {
        std::cerr << "consumer: wrong conversion\n";
        return 1;
    }
    std::cout << "consumer: qhzarn " << qhzarn::version << " converts\n";
    return 0;
}
