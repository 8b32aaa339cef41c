#!/usr/bin/python3
"""Makes the editor's two fonts, "Zorvik KQW 8" and "Zorvik KQW 10", from
DejaVu Sans (Debian's fonts-dejavu-core).

    make_fonts.py [--source-dir DIR] [--out DIR]

Each font is a renamed copy of DejaVu Sans, cut to Latin-1, with U+FB02
drawn as three dots: the editor appends that character as its elide mark
when a text does not fit. The forms use the fonts without antialiasing at 8
and 10 pixels, so each font's dots are squares placed on the pixel grid of
its own size. The DejaVu licence allows changed copies under another name;
its text is shipped beside the fonts (DejaVu-LICENSE.txt).

Both are made from DejaVu Sans itself, not from DejaVu Sans Condensed: the
narrower face would fit more of a name into the small fields, but without
antialiasing at 8 pixels its hinting drops strokes (the "i" of "Library"
disappears), and at 10 pixels its curves are uneven; DejaVu Sans stays
clean at both sizes.

The output is the same byte for byte on every run: fixed timestamps, no
FontForge time stamp table, and nothing taken from the clock or the
machine.
"""

import argparse
import os
import sys

from fontTools import subset
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.misc.timeTools import timestampFromString

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "fonts"))
DEFAULT_SOURCE = "/usr/share/fonts/truetype/dejavu"

# (file, family, pixel size the forms use it at,
#  side of one dot and the space between dots in pixels)
SOURCE_FACE = "DejaVuSans.ttf"
FONTS = [
    ("ZorvikKQW8.ttf", "Zorvik KQW 8", 8, 1, 1),
    ("ZorvikKQW10.ttf", "Zorvik KQW 10", 10, 1, 2),
]

ELIDE_MARK = 0xFB02
ELIDE_GLYPH = "elidemark"
LATIN1 = list(range(0x20, 0x7F)) + list(range(0xA0, 0x100))
# A fixed date for the font header, so that every run writes the same bytes.
TIMESTAMP = timestampFromString("Mon Jan  1 00:00:00 2024")
# Ligatures would turn "fi" and "fl" into single glyphs, which at 8 pixels
# only blur the text; keep kerning and the features that place marks.
FEATURES = ["kern", "mark", "mkmk", "ccmp", "locl", "case"]


def cut(source):
    options = subset.Options()
    options.layout_features = FEATURES
    options.name_IDs = ["*"]
    options.name_languages = [0x0409]
    options.name_legacy = False
    options.notdef_outline = True
    options.recalc_timestamp = False
    options.drop_tables += ["FFTM", "MATH"]
    font = TTFont(source, recalcTimestamp=False)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=LATIN1)
    subsetter.subset(font)
    return font


def add_elide_mark(font, pixels, dot, gap):
    """Three square dots on the baseline, `gap` apart, with one pixel of
    space on either side; every edge on the pixel grid at `pixels` ppem."""
    upem = font["head"].unitsPerEm
    unit = upem / pixels

    def at(px):
        return round(px * unit)

    pen = TTGlyphPen(None)
    for i in range(3):
        x0 = 1 + (dot + gap) * i
        left, right, bottom, top = at(x0), at(x0 + dot), 0, at(dot)
        pen.moveTo((left, bottom))
        pen.lineTo((left, top))
        pen.lineTo((right, top))
        pen.lineTo((right, bottom))
        pen.closePath()
    glyph = pen.glyph()
    advance = at(2 + 3 * dot + 2 * gap)

    order = font.getGlyphOrder() + [ELIDE_GLYPH]
    font.setGlyphOrder(order)
    font["glyf"].glyphOrder = order
    font["glyf"][ELIDE_GLYPH] = glyph
    glyph.recalcBounds(font["glyf"])
    font["hmtx"][ELIDE_GLYPH] = (advance, glyph.xMin)
    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap[ELIDE_MARK] = ELIDE_GLYPH
    if "post" in font and hasattr(font["post"], "extraNames"):
        font["post"].extraNames = []


def rename(font, family):
    postscript = family.replace(" ", "")
    name = font["name"]
    for name_id in (16, 17, 21, 22):
        name.removeNames(nameID=name_id)
    fields = {
        1: family,
        2: "Regular",
        3: family + "; made from DejaVu Sans 2.37",
        4: family,
        5: "Version 2.37",
        6: postscript,
    }
    for name_id, text in fields.items():
        name.removeNames(nameID=name_id)
        name.setName(text, name_id, 3, 1, 0x0409)
    font["OS/2"].usWeightClass = 400
    font["OS/2"].fsSelection = (font["OS/2"].fsSelection & ~0b1100001) | 0b1000000  # REGULAR


def make(source, out_dir, file_name, family, pixels, dot, gap):
    font = cut(source)
    add_elide_mark(font, pixels, dot, gap)
    rename(font, family)
    # Grid-fit at every size: the forms draw these fonts without
    # antialiasing, where an unhinted outline breaks up.
    gasp = newTable("gasp")
    gasp.version = 1
    gasp.gaspRange = {0xFFFF: 0x000F}
    font["gasp"] = gasp
    font["head"].created = TIMESTAMP
    font["head"].modified = TIMESTAMP
    font.save(os.path.join(out_dir, file_name), reorderTables=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--source-dir", default=DEFAULT_SOURCE)
    parser.add_argument("--out", default=DEFAULT_OUT)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    source = os.path.join(args.source_dir, SOURCE_FACE)
    if not os.path.exists(source):
        sys.exit("make_fonts.py: %s is missing (Debian's fonts-dejavu-core)" % source)
    for file_name, family, pixels, dot, gap in FONTS:
        make(source, args.out, file_name, family, pixels, dot, gap)


if __name__ == "__main__":
    main()
