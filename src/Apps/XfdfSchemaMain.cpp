// xfdf-schema: writes the XML Schema of the XFDF namespace that the XFDF
// binding's tables describe, for checking XFDF documents against what our
// reader knows (scripts/xfdf-validate). A measuring tool, built with the
// program and not installed.
//   xfdf-schema [OUT.xsd]
// Without OUT the schema goes to standard output. Exit status: 0 done, 1 bad
// arguments, 2 the schema could not be written ("xfdf-schema: message").
#include <iostream>
#include <string>

#include "Apps/ToolMain.h"
#include "Filters/FilterWriter.h"
#include "Filters/StdFile.h"
#include "XMLParserGen/XFDFSchemaDefinition.h"

namespace {

using namespace kzr;

int Run(int argc, char** argv)
{
    if (argc > 2 || (argc == 2 && std::string(argv[1]).rfind("-", 0) == 0)) {
        std::cerr << "Usage: xfdf-schema [OUT.xsd]\n";
        return 1;
    }
    const std::string schema = XFDF::XFDFSchemaDefinition();
    if (argc == 1) {
        std::cout << schema;
        std::cout.flush();
        return std::cout ? 0 : 2;
    }
    Filters::StdFile file(argv[1], Filters::StdFile::e_write_mode, 64 * 1024);
    Filters::FilterWriter out(&file);
    out.WriteBuffer(schema.data(), schema.size());
    out.Flush();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return kzr::Apps::RunTool("xfdf-schema", &Run, argc, argv);
}
