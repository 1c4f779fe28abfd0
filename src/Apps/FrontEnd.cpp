/*
 * Turns a command line into settings, console output and an exit status. RunFrontEnd drives a run:
 * it builds an option table whose entries are bound to fields of the caller's ConversionSettings,
 * parses, and then answers help, answers version, or hands over to ApplyAndConvert.
 * InitializeToolkit and FindRunDirectory are separate steps for the caller, and both report
 * failure as text on the stream plus a nonzero result. ConsoleMessage serves the settings' message
 * callback and keeps its one piece of state, the last prompt answer, for the whole process.
 */
#include "Apps/FrontEnd.h"

#include <climits>
#include <iostream>
#include <string>

#include <unistd.h>

#include <boost/program_options.hpp>

#include "Common/BuildConfig.h"
#include "Common/Exception.h"
#include "PDF/Startup/Norvance.h"

namespace po = boost::program_options;

namespace kzr::tesselink {

namespace {

constexpr const char* kOwnershipNotice = "Copyright (c) 2026 the tesselink developers.";

// The one string that every prompt reuses for the rest of the process.
std::string& PromptAnswer() {
    static std::string answer;
    return answer;
}

// The table keeps pointers to the dpi, pages, config and verb fields of s, so s must outlive both
// the table and the po::notify call that fills them. Defaults are written the same way: a verb of
// 0 set by the caller becomes 1 unless the option is given. config has no default and keeps its
// earlier value when the option is absent.
po::options_description BuildOptionTable(ConversionSettings& s) {
    // The second number is the least width left for descriptions: with Boost's line length of 80,
    // they get at least 40 columns however long the option names are.
    po::options_description table("OPTIONS", po::options_description::m_default_line_length,
                                  po::options_description::m_default_line_length / 2);
    // clang-format off
    table.add_options()
        ("file...", po::value<std::vector<std::string>>(),
         "A list of folders and/or file names to process.\n")
        ("output,o", po::value<std::string>(),
         "The output folder used to store modified files. The default output folder is the current working folder.\n")
        ("subfolders",
         "Process all sub-directories for every directory specified in the argument list. By default, sub-directories are not processed.\n")
        ("dpi,d", po::value<unsigned>(&s.dpi)->default_value(92),
         "The output resolution, from 1 to 1000, in Dots Per Inch (DPI) at which to render elements which cannot be directly converted. The higher the DPI, the larger the image. The default resolution is 92 DPI.\n")
        ("prefix", po::value<std::string>(),
         "The prefix for the output file. The output filename will be constructed by concatenating the prefix string and the appropriate extension (e.g. myprefix.xps or myprefix.oxps).  The prefix option should be used only for conversion of individual documents. By default, each input filename will be used as a prefix.\n")
        ("pages,a", po::value<std::string>(&s.pages)->default_value("-"),
         "Specifies the list of pages to convert. By default, all pages are converted.\n")
        ("url_links",
         "For conversions to .xps, .qvd, .html or .epub only. By default links are not generated for urls found in the document. This option enables that generation.")
        ("printmode",
         "Displays annotations in the print mode. This option can be used to display 'Print Only' annotations and to hide 'Screen Only' annotations.\n")
        ("openxps", "Specifies the output format to be Open XPS rather than XPS.\n")
        ("norender", "Disables rendering of pages which cannot be mapped accurately to XPS.\n")
        ("enhance_thin_lines",
         "Makes thin lines appear thicker in the output document.  This is useful because some thin lines can appear invisible in XPS, but not in the source document.\n")
        ("config", po::value<std::string>(&s.config),
         "Load xml file to configure font substitution for missing fonts. By default, tries to load the file \"config.xml\" in the current working directory.\n")
        ("noprompt",
         "Disables any user input. By default, the application will ask for a valid password if the password is incorrect.\n")
        ("pass,p", po::value<std::string>(),
         "The password for the input file. Not required if the input document is not secured.\n")
        ("extension", po::value<std::string>()->default_value(".pdf"),
         "The default file extension used to process PDF documents. The default extension is \".pdf\".\n")
        ("verb", po::value<int>(&s.verb)->default_value(1),
         "Set the verbosity level. Valid parameter values are 0, 1, and 2. The higher number results in more feedback. The default is 1.\n")
        ("version,v", "Print the version information.\n")
        ("help,h", "Print a listing of available options.\n");
    // clang-format on
    return table;
}

void WriteHelp(std::ostream& out, const po::options_description& table) {
    WriteVersionBanner(out);
    // The product name is joined at compile time by adjacent string literals, so the macro must
    // stay a plain literal.
    out << "Usage: " KZR_PRODUCT_NAME " [<options>] file...\n";
    out << "\n";
    out << table;
    out << "\n";
    out << "Examples:\n";
    out << "  " KZR_PRODUCT_NAME " -o test_out/ex1 \"Vantrel Tesselink User Manual.pdf\"\n";
    out << "  " KZR_PRODUCT_NAME " -o test_out/ex3 -p tulmed secret.pdf\n";
    out << std::endl;
}

// Reads s.verb, so it must run after po::notify has stored the parsed value.
int ApplyAndConvert(const po::variables_map& vm, ConversionSettings& s, std::ostream& out) {
    // An empty input list counts as success: the status is 0, and verbosity 0 drops even the
    // message.
    if (!vm.count("file...")) {
        if (s.verb > 0) out << "No input files specified.\n";
        return kExitOk;
    }
    // The type given to as must match the one declared in the option table exactly; otherwise
    // Boost throws, and RunFrontEnd reports it.
    s.inputs = vm["file..."].as<std::vector<std::string>>();
    // Nothing beyond the command line exists yet: say so instead of pretending.
    if (s.verb > 0) {
        out << "Error: Conversion of PDF documents is not built yet; nothing was converted ("
            << s.inputs.size() << (s.inputs.size() == 1 ? " input" : " inputs") << " given)."
            << std::endl;
    }
    // Returned at verbosity 0 too, where it is the only sign that nothing was converted.
    return kExitNotBuilt;
}

}  // namespace

// The pointer returned for a prompt refers to the shared answer string, so it holds only until the
// next prompt; a caller that needs the text longer must copy it.
const char* ConsoleMessage(int kind, const char* text, void*) {
    switch (kind) {
        case 1:
            std::cout << "Error: " << text << "\n" << std::flush;
            return nullptr;
        case 2:
            std::cout << text;
            return nullptr;
        case 3:
            // Reads a single word: typing "two words" yields "two" and leaves the rest for the
            // next prompt. std::cin is tied to std::cout by default, so text written earlier
            // without a flush appears before the wait.
            std::cin >> PromptAnswer();
            return PromptAnswer().c_str();
        default:
            return nullptr;
    }
}

void WriteVersionBanner(std::ostream& out) {
    out << "\n" << KZR_PRODUCT_NAME << " V" << KZR_VERSION_TEXT << ".\n" << kOwnershipNotice << "\n\n";
}

int InitializeToolkit(std::ostream& out) {
    try {
        PDF::Norvance::Initialize();
        return 0;
    } catch (const Common::Exception& e) {
        out << "Error: " << e.GetMessage() << std::endl;
    } catch (const std::exception& e) {
        out << "Error: " << e.what() << std::endl;
    }
    // Reached from both handlers, after the reason has been printed.
    return kExitException;
}

// folder is assigned only in the last step, so it keeps its old value on failure.
int FindRunDirectory(std::string& folder, const char* argv0, std::ostream& out) {
    auto fail = [&out]() {
        out << "Error: Unable to find run directory." << std::endl;
        return -1;
    };
    if (!argv0 || !*argv0) return fail();
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd - 1)) return fail();

    std::string resolved;
    // A name without a slash was typically found through PATH and says nothing about its location,
    // so the kernel's link to the running executable is read instead. A name such as "./bin/tool"
    // can be resolved directly.
    if (std::string(argv0).find('/') == std::string::npos) {
        char target[4097];
        const ssize_t n = readlink("/proc/self/exe", target, 4096);
        if (n < 0) return fail();
        // readlink adds no terminating zero, so the length must come from n.
        resolved.assign(target, static_cast<std::size_t>(n));
    } else {
        char real[PATH_MAX];
        // Relative names resolve against the current directory, so this has to run before the
        // process changes it.
        if (!realpath(argv0, real)) return fail();
        resolved = real;
    }
    const std::string::size_type slash = resolved.rfind('/');
    if (slash == std::string::npos) return fail();
    // "/usr/bin/tool" has its last slash at 8 and gives "/usr/bin". For "/tool" the slash is at 0
    // and the substring would be empty, so the root is kept as "/".
    folder = slash == 0 ? std::string("/") : resolved.substr(0, slash);
    return 0;
}

int RunFrontEnd(int argc, const char* const* argv, ConversionSettings& settings,
                const std::string& run_directory, std::ostream& out) {
    try {
        char cwd[4096];
        // Seeds the output folder with the working directory; if getcwd fails, the caller's value
        // stays.
        if (getcwd(cwd, sizeof cwd)) settings.output = cwd;

        po::options_description table = BuildOptionTable(settings);
        po::positional_options_description positional;
        // -1 lifts the limit on positional arguments, so every bare word becomes an input.
        positional.add("file...", -1);
        po::variables_map vm;
        po::store(po::command_line_parser(argc, argv).options(table).positional(positional).run(), vm);
        // The bound settings change only here. An error thrown while parsing, such as an unknown
        // option, is therefore reported under the verbosity the caller passed in, even if the
        // command line also holds "--verb 0".
        po::notify(vm);

        // Tested after parsing, so a malformed option is reported even beside --help; help also
        // wins when version is given too.
        if (argc <= 1 || vm.count("help")) {
            WriteHelp(out, table);
            return kExitOk;
        }
        if (vm.count("version")) {
            WriteVersionBanner(out);
            return kExitOk;
        }
        return ApplyAndConvert(vm, settings, out);
    } catch (const std::exception& e) {
        if (settings.verb > 0) out << e.what() << "\n";
    } catch (...) {
        if (settings.verb > 0) out << "An unknown error encountered\n.";
    }
    out.flush();
    // A failure already recorded in the settings takes precedence: status 2 is returned as 2,
    // while 0 becomes kExitException.
    return settings.status != 0 ? settings.status : kExitException;
}

}  // namespace kzr::tesselink
