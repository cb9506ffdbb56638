#pragma once

// Gives the GUI library's buffers of a quarter megabyte and more large pages of their own: the draw
// list of a page of thousands of widgets is tens of megabytes written for the first time in the
// frame that opens the page, and in memory from the heap that took a page fault every few
// kilobytes. Called before the first GUI context is made; it stays for the process.
void UseLargePagesForGuiBuffers();
