/*
 * Runs a command-line tool's own function between starting and ending the toolkit, and gives it
 * shared steps for answering bad arguments, opening a document and writing output. Failures travel
 * two ways: expected ones are written to standard error where they are found and come back as a
 * status, null or false, while resource failures are thrown on through the helpers to RunTool,
 * which writes them and answers kToolUnreadable. OpenDocument checks the path before the document
 * is parsed and unlocks it last, so a document it returns has accepted the password.
 */
#include "Apps/ToolMain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>

#include "Apps/Wendle/FrontEnd.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/StdFile.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/Norvance.h"
#include "SDF/ReplacingFile.h"
#include "SDF/SDFDoc.h"
#include "SDF/TempFile.h"

namespace kzr::Apps {

namespace {

constexpr UInt64 kOutputBuffer = 64 * 1024;

// A build whose leak check runs at exit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeakChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
// The __has_feature test has a nested #if of its own because a preprocessor without that macro
// could not parse the call.
constexpr bool kLeakChecked = true;
#else
constexpr bool kLeakChecked = false;
#endif
#else
constexpr bool kLeakChecked = false;
#endif

// Without a password nothing was wrong but the missing one.
void WritePasswordProblem(const char* name, const std::string& file, const std::string& password)
{
    WriteFileProblem(name, file, password.empty() ? "needs a password (--password P)" : "the password is not correct");
}

}  // namespace

void WriteFileProblem(const char* name, const std::string& path, const std::string& problem)
{
    std::cerr << name << ": " << path << ": " << problem << "\n";
}

std::string ProblemText(const Common::Exception& e)
{
    const std::string text = OneLine(e.GetMessage());
    // The type name stands in when nothing is left of the message, which also happens when it
    // holds only blanks and line breaks, since OneLine drops leading ones.
    return text.empty() ? std::string(e.GetTypeName()) : text;
}

int RunTool(const char* name, int (*run)(int, char**), int argc, char** argv)
{
    // This return comes before the try, so Terminate is not called for a toolkit that did not
    // start.
    if (const int failed = tesselink::InitializeToolkit(std::cerr)) return failed;
    int status;
    try {
        status = run(argc, argv);
    } catch (const Common::Exception& e) {
        std::cerr << name << ": " << ProblemText(e) << "\n";
        status = kToolUnreadable;
    } catch (const std::exception& e) {
        std::cerr << name << ": " << OneLine(e.what()) << "\n";
        status = kToolUnreadable;
    }
    // Reached after a normal return and after either handler. By then the locals of run are
    // destroyed, so a document still held there is closed before the toolkit ends.
    PDF::Norvance::Terminate();
    return status;
}

bool IsHelpOption(const std::string& arg) { return arg == "--help" || arg == "-h"; }

int ShowUsage(const char* usage)
{
    std::cout << usage << "\n";
    return 0;
}

int UsageError(const char* usage)
{
    std::cerr << usage << "\n";
    return kToolBadArguments;
}

int ArgumentError(const char* name, const std::string& problem)
{
    std::cerr << name << ": " << problem << " (" << name << " --help shows the usage)\n";
    return kToolBadArguments;
}

int ValueError(const char* name, const std::string& expected, const char* given)
{
    // With name "text-search", expected "--mode takes a number" and given "abc" the line is:
    // text-search: --mode takes a number, not "abc" (text-search --help shows the usage).
    return ArgumentError(name, expected + ", not \"" + given + "\"");
}

bool CheckInputFile(const char* name, const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        WriteFileProblem(name, path, std::strerror(errno));
        return false;
    }
    // A folder needs its own test because opening one with O_RDONLY succeeds. stat follows links,
    // so a link to a folder is refused too.
    if (S_ISDIR(st.st_mode)) {
        WriteFileProblem(name, path, "is a folder, not a file");
        return false;
    }
    // Opening is the test of the permission; the descriptor itself is not used and is closed at
    // once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        WriteFileProblem(name, path, std::strerror(errno));
        return false;
    }
    ::close(fd);
    return true;
}

std::unique_ptr<PDF::PDFDoc> OpenDocument(const char* name, const std::string& file, const std::string& password)
{
    // The empty function tests false in the other overload, so the early unlock and the look are
    // skipped.
    return OpenDocument(name, file, password, {});
}

std::unique_ptr<PDF::PDFDoc> OpenDocument(const char* name, const std::string& file, const std::string& password,
                                          const std::function<void(PDF::PDFDoc&)>& look)
{
    if (!CheckInputFile(name, file)) return nullptr;
    std::unique_ptr<PDF::PDFDoc> doc;
    try {
        doc = std::make_unique<PDF::PDFDoc>(UString::FromStdStringUtf8(file));
        if (look) {
            // The object layer's unlock alone runs none of the form steps;
            // the document's unlock below then runs them.
            if (!doc->GetSDFDoc()->InitStdSecurityHandler(UString::FromStdStringUtf8(password))) {
                WritePasswordProblem(name, file, password);
                return nullptr;
            }
            // An exception of the toolkit thrown by look is handled like one from opening: a line
            // about the file and null, unless it is a resource failure.
            look(*doc);
        }
        if (!UnlockDocument(*doc, name, file, password)) return nullptr;
    } catch (const Common::Exception& e) {
        // Running out of a resource says nothing about the file, so it is passed on instead of
        // being reported as the file's problem.
        if (Common::IsResourceFailure(e)) throw;
        WriteFileProblem(name, file, ProblemText(e));
        return nullptr;
    }
    return doc;
}

bool UnlockDocument(PDF::PDFDoc& doc, const char* name, const std::string& file, const std::string& password)
{
    if (doc.InitStdSecurityHandler(UString::FromStdStringUtf8(password))) return true;
    WritePasswordProblem(name, file, password);
    return false;
}

bool WriteOutputFile(const char* name, const std::string& path, const std::function<void(Filters::Filter&)>& write)
{
    try {
        struct stat st {};
        // A path that does not exist fails stat and takes the replacing route below, as do regular
        // files and folders.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            // Renaming over a device or a pipe would replace it.
            Filters::StdFile out(path.c_str(), Filters::StdFile::e_write_mode, kOutputBuffer);
            write(out);
            out.Flush();
            return true;
        }
        SDF::ReplacingFile file(path);
        {
            // The inner block destroys the filter before Finish and Replace, so nothing of it is
            // still buffered or writing when the file is put in place. If write throws, both calls
            // are skipped and the target is not replaced.
            Filters::StdFile out(file.Stream(), file.TempPath().c_str(), Filters::StdFile::e_write_mode,
                                 kOutputBuffer);
            write(out);
            out.Flush();
        }
        file.Finish();
        std::string error;
        if (!file.Replace(error)) {
            WriteFileProblem(name, path, error);
            return false;
        }
        return true;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        WriteFileProblem(name, path, ProblemText(e));
        return false;
    }
}

bool SaveDocument(const char* name, PDF::PDFDoc& doc, const std::string& path)
{
    try {
        doc.GetSDFDoc()->Save(UString::FromStdStringUtf8(path), 0, nullptr, "%PDF-1.7");
        return true;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        WriteFileProblem(name, path, ProblemText(e));
        return false;
    }
}

void LeaveDocumentToExit(std::unique_ptr<PDF::PDFDoc>& doc)
{
    // After the release the caller's pointer is null and the document must not be used again. If
    // either condition fails, the caller still owns it and its destructor runs as usual.
    if (!kLeakChecked && SDF::LiveTempFileStorageCount() == 0) (void)doc.release();
}

std::string OneLine(const char* text)
{
    // A blank is added only after a character that is not one, so runs shrink to one space and
    // leading blanks vanish, while one trailing space stays: "\n a\t\nb\n" becomes "a b ". The
    // text must not be null.
    std::string line;
    for (const char* p = text; *p; ++p) {
        const char c = (*p == '\n' || *p == '\t' || *p == '\r') ? ' ' : *p;
        if (c != ' ' || (!line.empty() && line.back() != ' ')) line += c;
    }
    return line;
}

}  // namespace kzr::Apps
