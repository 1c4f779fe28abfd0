#include "Apps/ToolMain.h"

#include <iostream>

#include "Apps/Wendle/FrontEnd.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/Norvance.h"

namespace kzr::Apps {

int RunTool(const char* name, int (*run)(int, char**), int argc, char** argv)
{
    if (const int failed = tesselink::InitializeToolkit(std::cerr)) return failed;
    int status;
    try {
        status = run(argc, argv);
    } catch (const Common::Exception& e) {
        std::cerr << name << ": " << e.what() << "\n";
        status = 2;
    }
    PDF::Norvance::Terminate();
    return status;
}

bool UnlockDocument(PDF::PDFDoc& doc, const char* name, const std::string& file, const std::string& password)
{
    if (doc.InitStdSecurityHandler(UString::FromStdStringUtf8(password))) return true;
    std::cerr << name << ": " << file << ": the password is not correct\n";
    return false;
}

std::string OneLine(const char* text)
{
    std::string line;
    for (const char* p = text; *p; ++p) {
        const char c = (*p == '\n' || *p == '\t' || *p == '\r') ? ' ' : *p;
        if (c != ' ' || (!line.empty() && line.back() != ' ')) line += c;
    }
    return line;
}

}  // namespace kzr::Apps
