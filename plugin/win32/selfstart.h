#pragma once

// Makes the module that holds this code ready to run when a host has mapped the product's
// executable as a plug-in, which starts neither the C runtime nor the constructors and,
// under Wine, applies neither the relocations nor the imports. Checks the real state and
// does only what is missing: nothing at all in a DLL or in the running program. False when
// the module cannot be made to run (it was moved and has no relocations, or an import is
// missing). Any number of threads may call it at once: one starts the image, the others
// wait until it has.
//
// It runs before anything that needs relocation, so its file is compiled without jump
// tables, library call patterns, stack protection or exceptions, and it uses no literal,
// no global (but its start state, found by its offset in the image) and no imported
// function until the image is relocated and linked.
bool QV_selfstart();
