#pragma once

#include <string>

// Raises vemra_exception "<source>: <fault>": the kernel's reader and transfer
// recurse, spin or read zeros on such text instead of reporting it.

// The text of a STEP file before it is read, in one pass over its instances:
// a cycle of references (a changed digit) makes the reader or the transfer
// recurse or loop without end, a point with fewer coordinates than its model
// has dimensions makes the transfer fault, and NaN or infinity written for a
// number is read as 0.
void checkStepText(const std::string& content, const std::string& source);
