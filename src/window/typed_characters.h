#pragma once

#include <vector>

// Hands a character typed on the keyboard to the GUI. Its 16-bit queue cannot hold a character
// beyond the Basic Multilingual Plane, and its text fields drop private-use characters typed: such
// a character is queued as U+FFFD and kept here with its place in the queue (a U+FFFD typed is kept
// too, so that every U+FFFD queued is accounted for). A text field that edits through stand-ins
// takes them back with TakeTypedCharacters and puts them in place of the marks as the GUI reads
// them; any other field reads U+FFFD.
void QueueTypedCharacter(unsigned int character);

// The characters typed for the U+FFFD marks still in the current context's queue, in the order the
// marks stand there; the record is emptied.
void TakeTypedCharacters(std::vector<char32_t>& typed);
