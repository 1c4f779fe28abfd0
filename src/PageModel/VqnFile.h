#pragma once
// The engine's file helpers: opening with failure reporting, removing,
// measuring, the temporary folder, and splitting paths and file names.
// Paths are bytes with '/' as the separator. Outputs take their size: text
// that does not fit is cut and terminated.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kzr::PageModel {

std::FILE* vqnFOpen(const char* path, const char* mode);
int vqnFClose(std::FILE* stream);
// 2 when the path is null or absent, else unlink's result.
int vqnRemoveFile(const char* path);
int vqnFileExists(const char* path);
// 0 for an empty file and (with status 5) for one that cannot be opened.
std::int64_t vqnFileSize(const char* path);
// The folder of temporary files, probed by creating and removing a file in it.
int vqnGetTempFolder(char* buffer, std::size_t size);
// The text before and after the last '/'; either output may be null.
void vqnSplitPath(char* folder, std::size_t folderSize, char* name, std::size_t nameSize, const char* path);
// The text before and after the last '.' that is not the first character.
void vqnSplitExtension(char* stem, std::size_t stemSize, char* extension, std::size_t extensionSize,
                       const char* fileName);
// The text after the last '/' (the whole text without one).
const char* vqnBaseName(const char* path);

}  // namespace kzr::PageModel
