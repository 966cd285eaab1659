#pragma once

#include <string>

#include <STEPControl_Reader.hxx>

// Raises vemra_exception "Could not read STEP file <name>: <fault>": the
// transfer dereferences null or faults on such a model instead of reporting it.

// The STEP model the reader read from the file (`name` names it in the
// messages), before the transfer: its global check, the parts of its geometry
// and topology that the transfer follows without a test, its units (a length
// unit that is a length, with a positive factor), the coordinates of its
// points and the length of the directions the transfer reaches. Syntax errors
// that the reader recovered from, and the references to the instances it
// skipped, are warnings when the entities the transfer reaches pass (faces of
// a shell and edges of a loop it skipped are left out, as the transfer does);
// so is a `$` or an unquoted value the reader read past in FILE_NAME or
// FILE_DESCRIPTION, which carry no geometry. Without a syntax error any other
// fault of the global check refuses the file. Entity-level load messages are
// not looked at: sound files carry many of them. Returns whether the reader
// recovered from syntax errors.
bool checkStepModel(STEPControl_Reader& reader, const std::string& name);
