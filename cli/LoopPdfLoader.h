#pragma once
// Finds and loads the module that draws the loop sheet's PDF (report/LoopPdf.h), beside
// the program only: never from the working folder or a path the environment names.

#include "report/LoopPdf.h"

#include <string>

class LoopPdfLoader {
public:
    enum class Status { Loaded, Missing, Broken };

    LoopPdfLoader() = default;
    LoopPdfLoader(const LoopPdfLoader&) = delete;
    LoopPdfLoader& operator=(const LoopPdfLoader&) = delete;

    // Missing: no module beside the program (a build without Qt); Broken: there, but it
    // would not load (`why` has the loader's words and the path).
    Status Load(std::string& why);
    // Writes the PDF; false with the reason in `call.error`. After a Load that loaded.
    bool Write(LoopPdfCall& call) const;

private:
    LoopPdf::Entry m_entry = nullptr;
};
