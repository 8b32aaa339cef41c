#!/usr/bin/python3
"""Makes the editor's two fonts, "Zorvik KQW 8" and "Zorvik KQW 10", from
DejaVu Sans (Debian's fonts-dejavu-core).

    make_fonts.py [--source-dir DIR] [--out DIR]

Each font is a renamed copy of DejaVu Sans, cut to Latin-1, with U+FB02
drawn as three dots: the editor appends that character as its elide mark
when a text does not fit. The DejaVu licence allows changed copies under
another name; its text is shipped beside the fonts (DejaVu-LICENSE.txt).

The forms use "Zorvik KQW 8" at 8 pixels and "Zorvik KQW 10" at 10 pixels,
always without antialiasing. No outline survives that: grid-fitted or not,
at 8 pixels strokes merge ("rv" turns into an "n"), break up or vanish, and
where the glyphs land depends on FreeType's version and the machine's
hinting settings. So each font carries a bitmap strike of its own for the
one size it is used at: every glyph drawn by hand, pixel by pixel, in
strike-8px.txt and strike-10px.txt beside this script, which FreeType
takes instead of the outline at that size, whatever the hinting. The
pictures keep to a few rules that the editor's small-text test checks
through Qt: each letter and digit is one shape, its ink keeps off the
first column of its cell (so two letters side by side always have a blank
column between them), a blank is at least two pixels wide, and no two
characters look the same. The advances stay within about a pixel of
DejaVu's at that size (T, Y and the i with a circumflex or diaeresis
take a little more), so the texts still fit their fields. Every other
size still draws the DejaVu outline (the manual is printed with it).

The outline advance widths are set to the strike's whole pixels at that
size, so Qt places the glyphs at the same whole pixels whether it uses
hinted or design metrics. Kerning is dropped: at these sizes a pair kerned
by a fraction of a pixel either moves a whole pixel, which only brings
letters into touch, or not at all.

The output is the same byte for byte on every run: fixed timestamps, no
FontForge time stamp table, and nothing taken from the clock or the
machine.
"""

import argparse
import math
import os
import re
import sys

from fontTools import subset
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables.BitmapGlyphMetrics import SmallGlyphMetrics
from fontTools.ttLib.tables.E_B_D_T_ import ebdt_bitmap_format_1
from fontTools.ttLib.tables.E_B_L_C_ import SbitLineMetrics, Strike, eblc_index_sub_table_1
from fontTools.misc.timeTools import timestampFromString

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "fonts"))
DEFAULT_SOURCE = "/usr/share/fonts/truetype/dejavu"

# (file, family, pixel size the forms use it at, the strike's pictures,
#  side of one dot of the elide mark's outline and the space between dots
#  in pixels)
SOURCE_FACE = "DejaVuSans.ttf"
FONTS = [
    ("ZorvikKQW8.ttf", "Zorvik KQW 8", 8, "strike-8px.txt", 1, 1),
    ("ZorvikKQW10.ttf", "Zorvik KQW 10", 10, "strike-10px.txt", 1, 2),
]

ELIDE_MARK = 0xFB02
ELIDE_GLYPH = "elidemark"
LATIN1 = list(range(0x20, 0x7F)) + list(range(0xA0, 0x100))
# A fixed date for the font header, so that every run writes the same bytes.
TIMESTAMP = timestampFromString("Mon Jan  1 00:00:00 2024")


def cut(source):
    options = subset.Options()
    # No layout features: no kerning (see above), no ligatures, no case
    # forms; Latin-1 needs no mark placement.
    options.layout_features = []
    options.drop_tables += ["FFTM", "MATH", "GSUB", "GPOS", "GDEF"]
    options.name_IDs = ["*"]
    options.name_languages = [0x0409]
    options.name_legacy = False
    options.notdef_outline = True
    options.recalc_timestamp = False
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


class StrikeError(Exception):
    pass


HEADER = re.compile(r"^(U\+[0-9A-F]{4,6}|\.notdef)(\s.*)?$")


def read_strike(path):
    """The pictures of a strike file: {key: (rows above the baseline, rows
    below)}, key "U+XXXX" or ".notdef", in file order; the number of rows
    above and below, which every picture shares."""
    pictures = {}
    key = None
    with open(path, encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f]
    for number, line in enumerate(lines, 1):
        where = "%s:%d" % (os.path.basename(path), number)
        if re.fullmatch(r"[.#]+|-+", line):
            if key is None:
                raise StrikeError("%s: a picture row outside a glyph" % where)
            pictures[key].append(line)
        elif HEADER.match(line):
            key = HEADER.match(line).group(1)
            if key in pictures:
                raise StrikeError("%s: %s is drawn twice" % (where, key))
            pictures[key] = []
        elif line.startswith("#") or not line.strip():
            key = None
        else:
            raise StrikeError("%s: cannot read %r" % (where, line))
    result = {}
    shape = None
    for key, rows in pictures.items():
        rules = [i for i, row in enumerate(rows) if row.startswith("-")]
        if len(rules) != 1:
            raise StrikeError("%s: %s needs exactly one baseline rule" % (path, key))
        above, below = rows[: rules[0]], rows[rules[0] + 1 :]
        if len({len(row) for row in rows}) != 1:
            raise StrikeError("%s: the rows of %s differ in width" % (path, key))
        if shape is None:
            shape = (len(above), len(below))
        if (len(above), len(below)) != shape:
            raise StrikeError("%s: %s has %d rows above and %d below the baseline, not %d and %d"
                              % (path, key, len(above), len(below), shape[0], shape[1]))
        result[key] = (above, below)
    return result, shape


def bitmap_glyph(above, below):
    """One glyph's picture as an EBDT image: small metrics, byte-aligned
    rows of its ink's bounding box (one blank pixel for a blank glyph)."""
    rows = above + below
    width = len(rows[0])
    # y of each row: -1 is the row on the baseline, +1 the first below it.
    ys = list(range(-len(above), 0)) + list(range(1, len(below) + 1))
    ink = [(x, i) for i, row in enumerate(rows) for x, c in enumerate(row) if c == "#"]
    metrics = SmallGlyphMetrics()
    metrics.Advance = width
    if not ink:
        metrics.width, metrics.height, metrics.BearingX, metrics.BearingY = 1, 1, 0, 0
        data = b"\0"
    else:
        left = min(x for x, _ in ink)
        right = max(x for x, _ in ink)
        top = min(i for _, i in ink)
        bottom = max(i for _, i in ink)
        metrics.width = right - left + 1
        metrics.height = bottom - top + 1
        metrics.BearingX = left
        y = ys[top]
        metrics.BearingY = -y if y < 0 else 1 - y
        data = b""
        for row in rows[top : bottom + 1]:
            bits = row[left : right + 1]
            padded = bits + "." * (-len(bits) % 8)
            data += bytes(int(padded[i : i + 8].replace("#", "1").replace(".", "0"), 2)
                          for i in range(0, len(padded), 8))
    glyph = ebdt_bitmap_format_1(None, None)
    glyph.metrics = metrics
    glyph.imageData = data
    return glyph


def line_metrics(ascender, descender, width_max):
    metrics = SbitLineMetrics()
    for field in ("caretSlopeDenominator", "caretOffset", "minOriginSB", "minAdvanceSB", "maxBeforeBL",
                  "minAfterBL", "pad1", "pad2"):
        setattr(metrics, field, 0)
    metrics.ascender, metrics.descender, metrics.widthMax = ascender, descender, width_max
    metrics.caretSlopeNumerator = 1
    return metrics


def add_strike(font, pixels, path):
    """The strike for `pixels` ppem from the pictures in `path`: every
    character of the font and .notdef has one, and each of their outline
    advances becomes its picture's. The accents and other parts that the
    outlines of accented letters are built from are never drawn alone and
    have no picture."""
    pictures, _ = read_strike(path)
    names = {".notdef": ".notdef"}
    names.update({"U+%04X" % code: glyph for code, glyph in font.getBestCmap().items()})
    unknown = sorted(key for key in pictures if key not in names)
    missing = sorted(key for key in names if key not in pictures)
    if unknown or missing:
        raise StrikeError("%s: no such character %s; not drawn %s" % (path, unknown, missing))
    drawn = {names[key]: picture for key, picture in pictures.items()}

    upem = font["head"].unitsPerEm
    glyphs = {}
    runs = []
    for glyph_id, glyph in enumerate(font.getGlyphOrder()):
        if glyph not in drawn:
            continue
        picture = drawn[glyph]
        glyphs[glyph] = bitmap_glyph(*picture)
        advance = len(picture[0][0])
        # The smallest advance in font units that is this many pixels: Qt
        # truncates design advances to 1/64 pixel.
        font["hmtx"][glyph] = (math.ceil(advance * upem / pixels), font["hmtx"][glyph][1])
        # The index covers runs of consecutive glyph ids.
        if runs and runs[-1][0] == glyph_id - 1:
            runs[-1] = (glyph_id, runs[-1][1] + [glyph])
        else:
            runs.append((glyph_id, [glyph]))

    # With a strike in the font, Qt takes the line's ascent and descent from
    # FreeType, which rounds the scaled ascender up and the descender down,
    # where it took DejaVu's rounded to the nearest pixel without one. The
    # line keeps DejaVu's whole pixels at this size (the same text boxes and
    # baselines in every widget) when the line metrics are those pixels,
    # just under, in font units.
    hhea = font["hhea"]
    ascent = round(hhea.ascent * pixels / upem)
    descent = round(-hhea.descent * pixels / upem)
    hhea.ascent = math.floor(ascent * upem / pixels)
    hhea.descent = -math.floor(descent * upem / pixels)

    ebdt = newTable("EBDT")
    ebdt.version = 2.0
    ebdt.strikeData = [glyphs]
    strike = Strike()
    size = strike.bitmapSizeTable
    width_max = max(glyph.metrics.Advance for glyph in glyphs.values())
    size.hori = line_metrics(ascent, -descent, width_max)
    size.vert = line_metrics(ascent, -descent, width_max)
    size.colorRef = 0
    size.ppemX = size.ppemY = pixels
    size.bitDepth = 1
    size.flags = 1  # horizontal metrics
    for _, run in runs:
        index = eblc_index_sub_table_1(None, None)
        index.indexFormat = 1
        index.imageFormat = 1
        index.names = run
        strike.indexSubTables.append(index)
    eblc = newTable("EBLC")
    eblc.version = 2.0
    eblc.strikes = [strike]
    font["EBDT"] = ebdt
    font["EBLC"] = eblc
    font["OS/2"].recalcAvgCharWidth(font)


def make(source, out_dir, file_name, family, pixels, strike_file, dot, gap):
    font = cut(source)
    add_elide_mark(font, pixels, dot, gap)
    rename(font, family)
    add_strike(font, pixels, os.path.join(HERE, strike_file))
    # Grid-fit the outlines at every other size.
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
    try:
        for file_name, family, pixels, strike_file, dot, gap in FONTS:
            make(source, args.out, file_name, family, pixels, strike_file, dot, gap)
    except StrikeError as error:
        sys.exit("make_fonts.py: %s" % error)


if __name__ == "__main__":
    main()
