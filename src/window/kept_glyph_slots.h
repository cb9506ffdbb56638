#pragma once

#include <imgui.h>

#include "platform/texture_factory.h"

// Room in the interface font's atlas for the glyphs of kept characters (kept_characters.h): the
// atlas is built once, so a few slots are reserved in it and each stand-in given later has its
// glyph drawn into one between frames. A stand-in without one (no font has its character, or the
// slots are all taken) stays the box. One set of slots per atlas; GUI thread only.

// Before the atlas is built.
void ReserveKeptGlyphSlots(ImFontAtlas& atlas);
// Right after it is built: notes where the slots lie and gives `font` room for their glyphs.
void FinishKeptGlyphSlots(ImFontAtlas& atlas, ImFont& font);

// True when stand-ins were given since the atlas last placed glyphs.
bool KeptGlyphsAwaiting(const ImFontAtlas& atlas);
// Between frames: the glyphs of the stand-ins given since, placed into free slots, into the
// atlas's pixels while it keeps them and, with `textures`, into its texture (one-byte coverage).
// True when a glyph was placed.
bool PlaceKeptGlyphs(ImFontAtlas& atlas, hmi::platform::TextureFactory* textures);
// True when a font has the stand-in's character but the atlas had no room left for its glyph.
bool KeptGlyphLeftOut(const ImFontAtlas& atlas, char32_t stand_in);
// How many glyphs of kept characters an atlas has room for.
int KeptGlyphSlotCount();
