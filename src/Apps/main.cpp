#include <iostream>
#include <string>

#include "Apps/Wendle/FrontEnd.h"
#include "PDF/Startup/Norvance.h"

int main(int argc, char** argv) {
    using namespace kzr::tesselink;
    std::string run_directory;
    if (FindRunDirectory(run_directory, argc > 0 ? argv[0] : nullptr, std::cout) != 0)
        return kExitNoRunDirectory;
    // Every answer, --help and --version included, runs with the toolkit set
    // up as it is for a document.
    if (const int failed = InitializeToolkit(std::cout)) return failed;
    ConversionSettings settings;
    const int status = RunFrontEnd(argc, argv, settings, run_directory, std::cout);
    kzr::PDF::Norvance::Terminate();
    return status;
}
