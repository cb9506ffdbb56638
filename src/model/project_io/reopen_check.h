#pragma once

#include <string>


// Reads the text of a document about to be saved the way an open reads a file: parsed, every
// block and record read with the reader's rules, then the master and project-wide record checks.
// A save that skipped this could report success and leave a file that no longer opens. False
// with the reason in `refusal`: the reader's message and, where the reader can tell, the record
// at fault.
bool DocumentReopens(const std::string& text, std::string& refusal);
