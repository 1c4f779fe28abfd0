#pragma once
// The command-line front end of tesselink: settings, options, help, version
// and the exit status. All output goes to standard output.
#include <iosfwd>
#include <string>
#include <vector>

namespace kzr::tesselink {

// kind 1 error, 2 text, 3 prompt (returns the word read), other: nothing.
using MessageCallback = const char* (*)(int kind, const char* text, void* data);
const char* ConsoleMessage(int kind, const char* text, void* data);

struct ConversionSettings {
    bool printmode = false;
    int status = 0;  // last document failure: 1 conversion, 2 password, 4 output, 5 unreadable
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
    std::string pass;
    std::string config;
    bool url_links = false;
    MessageCallback callback = ConsoleMessage;
    void* callback_data = nullptr;
    std::vector<std::string> inputs;
};

// Exit statuses of the program.
enum ExitStatus : int {
    kExitOk = 0,
    kExitNoRunDirectory = 1,
    kExitNotBuilt = 3,  // conversion is not part of this build yet
    kExitOutputFolder = 4,
    kExitException = 5,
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

// The version banner and the help text.
void WriteVersionBanner(std::ostream& out);

}  // namespace kzr::tesselink
