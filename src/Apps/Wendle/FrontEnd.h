#pragma once
// The command-line front end of tesselink: settings, options, help, version
// and the exit status. All output goes to standard output; standard input is
// read only for passwords.
#include <iosfwd>
#include <string>
#include <vector>

#include "Apps/Wendle/DocumentConverter.h"

namespace kzr::tesselink {

// kind 1 error line, 2 text, 3 prompt (returns the line read, or null at the
// end of the input; the answer stays valid until the next call), 4 forget
// the last answer (overwritten), other: nothing.
using MessageCallback = const char* (*)(int kind, const char* text, void* data);
const char* ConsoleMessage(int kind, const char* text, void* data);

// The exit statuses. A run that converts reports the highest failure seen
// over all inputs (ConversionSettings::status); 0 only when every input was
// converted with every selected page.
enum ExitStatus : int {
    kExitOk = 0,
    kExitNoRunDirectory = 1,
    kExitConversion = 1,  // a conversion error, or a selected page not converted
    kExitPassword = 2,
    kExitOutput = 4,      // the output folder or an output file cannot be written
    kExitUnreadable = 5,  // a missing input or an unreadable document
    kExitException = 5,   // the command line is wrong, or the run was stopped
};

struct ConversionSettings {
    bool printmode = false;
    int status = 0;  // the highest failure so far, one of the ExitStatus values
    unsigned dpi = 92;
    int verb = 1;
    bool subfolders = false;
    bool noprompt = false;
    bool openxps = false;
    bool norender = false;
    bool enhance_thin_lines = false;
    std::string output;
    std::wstring prefix;
    std::wstring extension = L".pdf";
    std::string pages = "-";
    std::string pass;  // UTF-8; overwritten when the run is over
    std::string config;
    bool url_links = false;
    MessageCallback callback = ConsoleMessage;
    void* callback_data = nullptr;
    std::vector<std::string> inputs;
    // One converter per document; tests give their own.
    ConverterFactory make_converter = MakeTesselinkConverter;
    void* converter_data = nullptr;
};

// Sets folder to the folder that holds the executable (no trailing separator)
// and returns 0, or prints "Error: Unable to find run directory." and returns -1.
int FindRunDirectory(std::string& folder, const char* argv0, std::ostream& out);

// Brings the toolkit into its working state (once, before the first
// document). On failure writes "Error: " and the reason and returns
// kExitException; 0 otherwise. main calls the toolkit's terminate after
// RunFrontEnd has returned.
int InitializeToolkit(std::ostream& out);

// Parses the command line, answers help or version, or applies the options and
// walks the inputs; returns the exit status.
int RunFrontEnd(int argc, const char* const* argv, ConversionSettings& settings,
                const std::string& run_directory, std::ostream& out);

// The version banner.
void WriteVersionBanner(std::ostream& out);

}  // namespace kzr::tesselink
