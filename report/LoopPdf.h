#pragma once
// The loop sheet's PDF as the shell asks for it: the shell links no toolkit (so every verb
// starts as a plain program does) and loads the one piece that draws with Qt, a module of
// its own, only when a sheet is asked for. This is what crosses between them; both sides
// are built from this tree by one compiler, so C++ types may cross. No Qt.

#include "report/LoopSheet.h"

#include <functional>
#include <string>
#include <vector>

struct LoopPdfCall {
    std::string path;
    const std::vector<LoopSheet>* sheets = nullptr;
    std::function<std::string(const Phrase&)> translate; // the caller's language
    std::string error;                                   // why the file was not written
};

namespace LoopPdf {
// The module's file name, and where it lies from the program's own folder: installed,
// then as built (report/ beside cli/).
inline constexpr const char* kFileName = "dalvex-loopsheet.so";
// The entry the module exports: true once the PDF is written.
inline constexpr const char* kEntry = "DalvexWriteLoopPdf";
using Entry = bool (*)(LoopPdfCall&);
} // namespace LoopPdf
