"""Copies a TrueType font under a family name of our own, so that the family the programs lay
pages out with can only be the copy they carry, never a font of the machine's that happens to
share its name. Usage: carry_font.py SOURCE.ttf TARGET.ttf "FAMILY" """
import sys

from fontTools.ttLib import TTFont

source, target, family = sys.argv[1:4]
# The source's own date stays, so that the same source gives the same bytes.
font = TTFont(source, recalcTimestamp=False)
names = font["name"]
style = names.getDebugName(2) or "Regular"
plain = style in ("Regular", "Book", "Normal")
full = family if plain else f"{family} {style}"
postscript = family.replace(" ", "") + ("" if plain else "-" + style.replace(" ", ""))
for record in names.names:
    if record.nameID in (1, 16):
        record.string = family
    elif record.nameID in (3, 4):
        record.string = full
    elif record.nameID == 6:
        record.string = postscript
    elif record.nameID == 17:
        record.string = style
font.save(target)
