#include <iostream>
#include <string>

#include "Apps/FrontEnd.h"

int main(int argc, char** argv) {
    using namespace kzr::tesselink;
    std::string run_directory;
    if (FindRunDirectory(run_directory, argc > 0 ? argv[0] : nullptr, std::cout) != 0)
        return kExitNoRunDirectory;
    ConversionSettings settings;
    return RunFrontEnd(argc, argv, settings, run_directory, std::cout);
}
