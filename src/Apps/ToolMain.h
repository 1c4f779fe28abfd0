#pragma once
// The frame the measuring tools (render-page, text-dump, text-search, the
// xfdf tools, annot-appearances) share around their own work, and the way
// they answer: the usage on standard output for --help (-h), and every
// failure as one line "name: ..." on standard error, naming the file and
// the problem, never the fields of the exception behind it.
#include <functional>
#include <memory>
#include <string>

namespace kzr::Common {
class Exception;
}
namespace kzr::Filters {
class Filter;
}
namespace kzr::PDF {
class PDFDoc;
}

namespace kzr::Apps {

// The statuses every tool documents.
constexpr int kToolBadArguments = 1;
constexpr int kToolUnreadable = 2;

// Starts the toolkit, answers run(argc, argv) and ends the toolkit; a
// failure out of run is written as "name: message" and answers
// kToolUnreadable. A failed start answers its own status without calling run.
int RunTool(const char* name, int (*run)(int, char**), int argc, char** argv);

// "--help" or "-h".
bool IsHelpOption(const std::string& arg);
// The usage on standard output, for --help: 0.
int ShowUsage(const char* usage);
// The usage on standard error, for a command line without the arguments
// the tool takes: kToolBadArguments.
int UsageError(const char* usage);
// "name: problem" on standard error, for an argument the tool cannot take:
// kToolBadArguments.
int ArgumentError(const char* name, const std::string& problem);
// ArgumentError for a value the tool cannot take: "name: expected, not
// "given"".
int ValueError(const char* name, const std::string& expected, const char* given);

// "name: path: problem" on standard error.
void WriteFileProblem(const char* name, const std::string& path, const std::string& problem);
// The problem a report names: its message on one line, without the fields
// the error report adds (condition, source file and line, version).
std::string ProblemText(const Common::Exception& e);

// Whether path names a file that can be opened for reading; false after
// "name: path: problem" (missing, a folder, no permission).
bool CheckInputFile(const char* name, const std::string& path);

// Opens file as a PDF document and its standard security with password.
// Null after one line "name: file: problem" (CheckInputFile's, no PDF
// document, a password is needed, the password is not correct). Running
// out of memory or storage is thrown.
std::unique_ptr<PDF::PDFDoc> OpenDocument(const char* name, const std::string& file, const std::string& password);
// The same, with look called on the unlocked document before the open's
// form steps (PDF::PDFDoc::InitStdSecurityHandler: the XFA data, and the
// fields' appearances of a form with /NeedAppearances), so that it sees
// the objects as the file has them.
std::unique_ptr<PDF::PDFDoc> OpenDocument(const char* name, const std::string& file, const std::string& password,
                                          const std::function<void(PDF::PDFDoc&)>& look);

// Opens the standard security of doc with password. False after writing
// "name: file: needs a password (--password P)" when password is empty,
// else "name: file: the password is not correct".
bool UnlockDocument(PDF::PDFDoc& doc, const char* name, const std::string& file, const std::string& password);

// Writes the file at path through write. A regular file (or a new one) is
// written beside its name and put in its place only when complete, so a
// failure leaves no file behind and an older file as it was; a device or a
// pipe (/dev/stdout) is written in place. False after "name: path:
// problem"; running out of memory or storage is thrown.
bool WriteOutputFile(const char* name, const std::string& path, const std::function<void(Filters::Filter&)>& write);

// Saves doc in full at path (a save writes beside the target and renames).
// False after "name: path: problem".
bool SaveDocument(const char* name, PDF::PDFDoc& doc, const std::string& path);

// For a tool about to return from run with nothing more to write: outside
// a sanitized build, and while no temporary file waits for its holder to
// remove it, lets go of doc without closing it, since closing the graph
// object by object costs a twentieth of a large form's run and the process
// ending frees it all at once. The sanitized build closes it as before, so
// its leak check still sees every object freed.
void LeaveDocumentToExit(std::unique_ptr<PDF::PDFDoc>& doc);

// A report on one line of a tab-separated record: line breaks and tabs as
// single spaces.
std::string OneLine(const char* text);

}  // namespace kzr::Apps
