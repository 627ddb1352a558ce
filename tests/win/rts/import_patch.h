#pragma once
// Test doubles at the operating-system boundary: the framework is linked into the test
// program, so its calls into system DLLs go through the program's import table, where a
// test can put a function of its own for the length of a scope.
#include <windows.h>

class ImportPatch {
public:
    // Replaces the program's import of function from dll (for example "winmm.dll",
    // "waveInStop"); original() is the system's function. Fails the test when the program
    // does not import it.
    ImportPatch(const char* dll, const char* function, void* replacement);
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    template <class F>
    F original() const { return reinterpret_cast<F>(saved); }

private:
    void** slot;
    void* saved;
};
