/*
 * Turns a command line into ConversionSettings, passes them to WalkInputs and answers the status
 * found there afterwards. RunFrontEnd parses the options and answers help and version itself;
 * ApplyAndConvert then fills in the remaining settings, loads the font configuration and prepares
 * the output folder before the inputs are walked. Passwords are kept in few places and overwritten
 * after use: the parser's copies once they are stored, the settings' copy and the prompt's answer
 * at the end of a run. Starting the toolkit and finding the run directory are separate steps for
 * the caller, who passes the directory in.
 */
#include "Apps/Wendle/FrontEnd.h"

#include <climits>
#include <filesystem>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

#include <boost/program_options.hpp>

#include "Common/BuildConfig.h"
#include "Apps/Wendle/InputWalk.h"
#include "Apps/Wendle/misc.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Startup/Norvance.h"
#include "PDF/Startup/NorvanceConfig.h"

namespace po = boost::program_options;

namespace kzr::tesselink {

namespace {

constexpr const char* kOwnershipNotice = "Copyright (c) 2026 the tesselink developers.";

constexpr const char* kPasswordMask = "********";

// The one string that every prompt reuses for the rest of the process.
std::string& PromptAnswer() {
    // Static, so that the pointer ConsoleMessage returns stays valid after the call.
    static std::string answer;
    return answer;
}

// One line of standard input, without echo when it is a terminal. False at
// the end of the input.
bool ReadSecretLine(std::string& line) {
    termios saved{};
    // False for a pipe or a file, and also when the terminal's state cannot be read: without a
    // saved state there would be nothing to restore.
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards what was typed before the prompt, so stray keys do not become
        // part of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    // The old answer is wiped before reserve, which may move the string and free the old memory
    // with its contents still in it.
    WipeString(line);
    line.reserve(256);  // a short password is never moved while it is read
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    // Echo comes back whether or not a line was read. The line break replaces the one the user
    // typed, which was not shown.
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::cout << "\n" << std::flush;
    }
    // Piped input may have CR LF line ends; getline removes just the LF, so "abc\r" becomes "abc"
    // here.
    if (read && !line.empty() && line.back() == '\r') line.pop_back();
    return read;
}

// Each wchar_t becomes one UInt32 unit for UString. The result is used for messages; the settings
// keep the wide string.
std::string Ascii(const std::wstring& wide) { return UString(std::basic_string<UInt32>(wide.begin(), wide.end())).ConvertToAscii(false); }

// The options bound to a field of s are written by po::notify, not by po::store, so s must outlive
// the table and its fields keep their earlier values until then. Options without a value are
// switches, tested with vm.count. Those with a default count as present even when not given, which
// is why "extension" can be read without a test.
po::options_description BuildOptionTable(ConversionSettings& s) {
    // The second argument is the least width kept for the descriptions, here half of the line.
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
    out << "Usage: " KZR_PRODUCT_NAME " [<options>] file...\n";
    out << "\n";
    out << table;
    out << "\n";
    out << "Examples:\n";
    out << "  " KZR_PRODUCT_NAME " -o test_out/ex1 \"Vantrel Tesselink User Manual.pdf\"\n";
    out << "  " KZR_PRODUCT_NAME " -o test_out/ex3 -p tulmed secret.pdf\n";
    out << "\n";
    // The numbers below are plain text, not built from the kExit constants, so a change to one of
    // those needs a change here too.
    out << "Exit status:\n";
    out << "  0  every input was converted with every selected page (also after --help,\n"
           "     --version and when no input is given)\n";
    out << "  1  a conversion error, or a selected page was not converted; also when the\n"
           "     program's own folder cannot be found\n";
    out << "  2  a document needs a password that was not given\n";
    out << "  4  the output folder or an output file cannot be written\n";
    out << "  5  an input is missing or is not a readable PDF document, or the command\n"
           "     line is wrong\n";
    out << "  When several inputs fail, the status is the highest of these values.\n";
    out << std::endl;
}

// The field is assigned in both cases, so a switch that is not given turns off a value the caller
// had set. The echo needs a verbosity above 1, and so a parsed s.verb.
void EchoSwitch(const po::variables_map& vm, const char* name, bool& field, const ConversionSettings& s,
                std::ostream& out) {
    field = vm.count(name) != 0;
    if (field && s.verb > 1) out << "'" << name << "' parameter: true" << std::endl;
}

void LoadFontConfiguration(const po::variables_map& vm, ConversionSettings& s, const std::string& run_directory) {
    // "config" has no default value, so a count of zero means that the user named no file. The
    // optional one is then looked for in run_directory.
    if (!vm.count("config")) {
        const std::string fallback = run_directory + "/config.xml";
        std::error_code ec;
        // With the error code, exists does not throw; a path that cannot be examined is treated as
        // missing.
        if (!std::filesystem::exists(fallback, ec)) return;
        try {
            PDF::LoadConfigFile(fallback);
        } catch (const std::exception&) {
            // The default file is optional: a broken one is passed over.
        }
        return;
    }
    try {
        PDF::LoadConfigFile(s.config);
    } catch (const std::exception&) {
        // A file the user named is not passed over in silence, but its failure is only a message:
        // the conversion goes on without it.
        s.callback(2, "\nFailed to load Norvance xml configuration file.", s.callback_data);
    }
}

// Makes the output folder absolute and creates it; false when it cannot be.
bool PrepareOutputFolder(const po::variables_map& vm, ConversionSettings& s, std::ostream& out) {
    // Without a folder, or with an empty one, s.output keeps the current folder that RunFrontEnd
    // put there.
    if (!vm.count("output")) return true;
    const std::string value = vm["output"].as<std::string>();
    if (value.empty()) return true;
    namespace fs = std::filesystem;
    // Taken against the current folder: "out/a" given in /work becomes /work/out/a, and
    // create_directories below makes both levels if needed.
    s.output = fs::absolute(value).native();
    std::error_code ec;
    if (s.output.empty() || fs::exists(fs::status(s.output, ec))) return true;
    fs::create_directories(s.output, ec);
    // The status query above may have left "not found" in ec; create_directories clears it on
    // success, so this tests the creation alone.
    if (!ec) return true;
    if (s.verb > 0) out << "Error: Failed to create the output directory: " << s.output << std::endl;
    return false;
}

// Expects a map that has been through po::notify, since s.verb decides what is written. The steps
// are ordered so that settings, font configuration and output folder are in place when WalkInputs
// starts.
int ApplyAndConvert(po::variables_map& vm, ConversionSettings& s, const std::string& run_directory,
                    std::ostream& out) {
    // Having nothing to convert is a success, and it returns before a configuration is loaded or a
    // folder created.
    if (!vm.count("file...")) {
        if (s.verb > 0) out << "No input files specified.\n";
        return kExitOk;
    }
    const bool echo = s.verb > 1;
    if (vm.count("output") && echo) {
        out << "'output' parameter: " << UString::FromStdStringUtf8(vm["output"].as<std::string>()) << std::endl;
    }
    // Unlike the switches below, this one is only ever turned on here: a true value set by the
    // caller stays.
    if (vm.count("subfolders")) {
        s.subfolders = true;
        if (echo) out << "'subfolders' parameter: true" << std::endl;
    }
    EchoSwitch(vm, "noprompt", s.noprompt, s, out);
    EchoSwitch(vm, "openxps", s.openxps, s, out);
    EchoSwitch(vm, "norender", s.norender, s, out);
    EchoSwitch(vm, "printmode", s.printmode, s, out);
    EchoSwitch(vm, "url_links", s.url_links, s, out);
    EchoSwitch(vm, "enhance_thin_lines", s.enhance_thin_lines, s, out);
    LoadFontConfiguration(vm, s, run_directory);
    if (vm.count("pass")) {
        // The parser's copy is overwritten: only settings.pass keeps it.
        std::string& given = boost::any_cast<std::string&>(vm.at("pass").value());
        // Wiped first because the assignment may move to a larger buffer and free the old one
        // unchanged.
        WipeString(s.pass);
        s.pass = given;
        WipeString(given);
        if (echo) out << "'pass' parameter: " << kPasswordMask << std::endl;
    }
    s.extension = WideFromUtf8(vm["extension"].as<std::string>());
    if (echo) out << "'extension' parameter: " << Ascii(s.extension) << std::endl;
    if (vm.count("prefix")) {
        const std::wstring given = WideFromUtf8(vm["prefix"].as<std::string>());
        s.prefix = MakeHarmlessName(given);
        if (echo) out << "'prefix' parameter: " << Ascii(given) << std::endl;
        // A difference means that MakeHarmlessName altered the name, and the user is told which
        // one is used instead. An empty prefix gets no message.
        if (!given.empty() && s.prefix != given && s.verb > 0) {
            out << "The prefix may not name another folder: the output name is " << Ascii(s.prefix) << "."
                << std::endl;
        }
    }
    s.inputs = vm["file..."].as<std::vector<std::string>>();

    // A folder that cannot be made ends the run before an input is walked.
    if (!PrepareOutputFolder(vm, s, out)) return kExitOutput;
    if (s.verb > 0) out << "Processing... " << std::endl;
    WalkInputs(s, out);
    return s.status;
}

}  // namespace

// The kind selects the action: 1 writes an error line, 2 writes the text as it is, 3 reads a
// secret answer and 4 wipes it; others do nothing. The pointer returned for kind 3 belongs to this
// file's static string and holds its text only until the next call of kind 3 or 4, so a caller
// that needs it longer must copy it.
const char* ConsoleMessage(int kind, const char* text, void*) {
    switch (kind) {
        case 1:
            std::cout << "Error: " << text << "\n" << std::flush;
            return nullptr;
        case 2:
            std::cout << text << std::flush;
            return nullptr;
        case 3:
            // Null means the end of the input. An empty line is still an answer and gives a
            // pointer to an empty string.
            return ReadSecretLine(PromptAnswer()) ? PromptAnswer().c_str() : nullptr;
        case 4:
            WipeString(PromptAnswer());
            return nullptr;
        default:
            return nullptr;
    }
}

void WriteVersionBanner(std::ostream& out) {
    out << "\n" << KZR_PRODUCT_NAME << " V" << KZR_VERSION_TEXT << ".\n" << kOwnershipNotice << "\n\n";
}

// Answers 0 or kExitException, with the reason written to out, so a caller can return a nonzero
// result as its exit status, as RunTool does.
int InitializeToolkit(std::ostream& out) {
    try {
        PDF::Norvance::Initialize();
        return 0;
    } catch (const Common::Exception& e) {
        out << "Error: " << e.GetMessage() << std::endl;
    } catch (const std::exception& e) {
        out << "Error: " << e.what() << std::endl;
    }
    return kExitException;
}

// Answers 0 with the program's folder, without a trailing slash except for the root, or -1 after a
// message, with folder left as it was.
int FindRunDirectory(std::string& folder, const char* argv0, std::ostream& out) {
    auto fail = [&out]() {
        out << "Error: Unable to find run directory." << std::endl;
        return -1;
    };
    if (!argv0 || !*argv0) return fail();
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd - 1)) return fail();

    std::string resolved;
    // A name without a slash was found through PATH and does not say where the program is, so the
    // link /proc/self/exe is read instead.
    if (std::string(argv0).find('/') == std::string::npos) {
        char target[4097];
        const ssize_t n = readlink("/proc/self/exe", target, 4096);
        if (n < 0) return fail();
        // readlink writes no terminating zero, so the length it returned sets the end of the
        // string.
        resolved.assign(target, static_cast<std::size_t>(n));
    } else {
        char real[PATH_MAX];
        // realpath makes a relative path absolute and follows links, so the folder found is that
        // of the real program, not of a link to it.
        if (!realpath(argv0, real)) return fail();
        resolved = real;
    }
    const std::string::size_type slash = resolved.rfind('/');
    if (slash == std::string::npos) return fail();
    // "/opt/bin/tool" gives "/opt/bin". For "/tool" the slash is at 0 and substr would give an
    // empty string, so the root is named directly.
    folder = slash == 0 ? std::string("/") : resolved.substr(0, slash);
    return 0;
}

namespace {

void ForgetPasswords(ConversionSettings& settings) {
    WipeString(settings.pass);
    // Kind 4 lets the callback wipe the answer it keeps, as ConsoleMessage does. settings.callback
    // must be set, even for a run without a prompt.
    settings.callback(4, "", settings.callback_data);
}

}  // namespace

int RunFrontEnd(int argc, const char* const* argv, ConversionSettings& settings,
                const std::string& run_directory, std::ostream& out) {
    try {
        char cwd[4096];
        // The default output folder; PrepareOutputFolder replaces it when --output names one.
        if (getcwd(cwd, sizeof cwd)) settings.output = cwd;

        po::options_description table = BuildOptionTable(settings);
        po::positional_options_description positional;
        // -1 lets any number of arguments without an option name count as inputs.
        positional.add("file...", -1);
        po::variables_map vm;
        po::parsed_options parsed = po::command_line_parser(argc, argv).options(table).positional(positional).run();
        // The map takes its own copies of the values, so the parser's can be wiped right after
        // this.
        po::store(parsed, vm);
        // The parser's copies of a password go at once; the map's at the option's use.
        for (po::option& option : parsed.options) {
            if (option.string_key != "pass") continue;
            for (std::string& text : option.value) WipeString(text);
            for (std::string& text : option.original_tokens) WipeString(text);
        }
        // Fills the bound settings, s.verb among them. An error thrown earlier, such as an unknown
        // option, is therefore reported by the verbosity the caller had set.
        po::notify(vm);

        // Help is tested before version, so with both given only the help is written. A command
        // line without arguments gets it too, as a success.
        if (argc <= 1 || vm.count("help")) {
            WriteHelp(out, table);
            return kExitOk;
        }
        if (vm.count("version")) {
            WriteVersionBanner(out);
            return kExitOk;
        }
        const int status = ApplyAndConvert(vm, settings, run_directory, out);
        ForgetPasswords(settings);
        return status;
    } catch (const std::exception& e) {
        if (settings.verb > 0) out << e.what() << "\n";
    } catch (...) {
        if (settings.verb > 0) out << "An unknown error encountered\n.";
    }
    // Reached only after an exception, so that passwords are wiped on this way out as well.
    ForgetPasswords(settings);
    out.flush();
    // A status already recorded for an input outranks the general one: if settings.status was 2
    // when the exception came, the answer is 2, and kExitException is used only when it was still
    // 0.
    return settings.status != 0 ? settings.status : kExitException;
}

}  // namespace kzr::tesselink
