#pragma once

#include <string>

// Raises vemra_exception "<source>: <fault>": the kernel's reader reads past
// the end or crashes on such text instead of reporting it.

// The section sizes a BREP text announces ("Curves 12") against the bytes
// that follow them (every item takes at least two bytes), and the type codes,
// degrees and counts of its curves and surfaces, on which the kernel's reader
// crashes when they are damaged.
void checkBrepSections(const std::string& content, const std::string& source);
