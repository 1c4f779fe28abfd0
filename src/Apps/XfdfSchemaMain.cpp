// xfdf-schema: writes the XML Schema of the XFDF namespace that the XFDF
// binding's tables describe, with what our export writes beyond them, for
// checking XFDF documents against our vocabulary (scripts/xfdf-validate). A measuring tool, built with the
// program and not installed.
//   xfdf-schema [OUT.xsd]
// Without OUT the schema goes to standard output; OUT is written beside its
// name and put in its place when complete. --help (-h) writes the usage; a
// failure is one line "xfdf-schema: ..." on standard error. Exit status: 0
// done (also after --help), 1 bad arguments, 2 the schema could not be
// written.
#include <iostream>
#include <string>

#include "Apps/ToolMain.h"
#include "Filters/FilterWriter.h"
#include "XMLParserGen/XFDFSchemaDefinition.h"

namespace {

using namespace kzr;

constexpr const char* kName = "xfdf-schema";
constexpr const char* kUsage = "Usage: xfdf-schema [OUT.xsd]";

int Run(int argc, char** argv)
{
    if (argc >= 2 && Apps::IsHelpOption(argv[1])) return Apps::ShowUsage(kUsage);
    if (argc >= 2 && argv[1][0] == '-')
        return Apps::ArgumentError(kName, std::string("unknown option ") + argv[1]);
    if (argc > 2) return Apps::UsageError(kUsage);
    const std::string schema = XFDF::XFDFSchemaDefinition();
    if (argc == 1) {
        std::cout << schema;
        std::cout.flush();
        return std::cout ? 0 : Apps::kToolUnreadable;
    }
    const bool written = Apps::WriteOutputFile(kName, argv[1], [&](Filters::Filter& file) {
        Filters::FilterWriter out(&file);
        out.WriteBuffer(schema.data(), schema.size());
        out.Flush();
    });
    return written ? 0 : Apps::kToolUnreadable;
}

}  // namespace

int main(int argc, char** argv)
{
    return kzr::Apps::RunTool(kName, &Run, argc, argv);
}
