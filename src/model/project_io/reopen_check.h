#pragma once

#include <string>

#include "model/project_file/project_document.h"

class ProjectDocumentWriter;

// Reads the document a save is about to write the way an open reads a file: every block and
// record read with the reader's rules, then the master and project-wide record checks. A save
// that skipped this could report success and leave a file that no longer opens. What is read back
// is the very text written, parsed a chunk of records at a time, so the whole text is never
// parsed at once. False with the reason in `refusal`: the reader's message and, where the reader
// can tell, the record at fault.
//
// The text of the document is written in the same pass into `text`, so a save produces every
// record once. After a refusal `text` holds only part of the document.
bool DocumentReopens(const ProjectDocumentWriter& document, std::string& refusal, ProjectTextPieces& text);
