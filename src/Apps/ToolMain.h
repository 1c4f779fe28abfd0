#pragma once
// The frame the measuring tools (render-page, text-dump, text-search) share
// around their own work.
#include <string>

namespace kzr::PDF {
class PDFDoc;
}

namespace kzr::Apps {

// Starts the toolkit, answers run(argc, argv) and ends the toolkit; a
// toolkit failure out of run is written as "name: message" and answers 2.
// A failed start answers its own status without calling run.
int RunTool(const char* name, int (*run)(int, char**), int argc, char** argv);

// Opens the standard security of doc with password. False after writing
// "name: file: the password is not correct".
bool UnlockDocument(PDF::PDFDoc& doc, const char* name, const std::string& file, const std::string& password);

// A report on one line of a tab-separated record: line breaks and tabs as
// single spaces.
std::string OneLine(const char* text);

}  // namespace kzr::Apps
