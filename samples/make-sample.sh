#!/bin/sh
# Writes sample.qh315, the bundled Qh315 text: three lines ending in CR LF.
set -eu
cd "$(dirname "$0")"
{
    # ASCII, the parentheses and a GB2312 word (CA BE C0 FD).
    printf 'Qh315 sample (\312\276\300\375)\r\n'
    # Glyph words: BE 2D BE 34 and BE 37 BE 7C merge in pairs, BE 75 BE 69 BE 7C in a triple,
    # BE 3F BE 45 in a pair.
    printf '\276\055\276\064 \276\067\276\174 \276\165\276\151\276\174 \276\077\276\105\r\n'
    # Glyphs around a bracketed passage A1 BC ... A1 BD, which --strip removes.
    printf '\276\106\276\107 \241\274\276\110\276\111 note\241\275 \276\112\276\113\r\n'
} > sample.qh315
