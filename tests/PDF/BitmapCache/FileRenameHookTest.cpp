// The hook is SDF's; its one listener is this module, whose tests carry it.
#include "SDF/FileRenameHook.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kzr::SDF {
namespace {

std::vector<std::pair<std::string, std::string>> g_heard;

void Hear(const UString& old_path, const UString& new_path) noexcept {
    g_heard.emplace_back(old_path.ConvertToUtf8(), new_path.ConvertToUtf8());
}

TEST(FileRenameHook, HearsOnlyAFileThatMovedFromAPath) {
    g_heard.clear();
    NotifyFileRenamed(UString("a"), UString("b"));  // nobody listens yet
    const FileRenameHook before = SetFileRenameHook(&Hear);
    NotifyFileRenamed(UString(), UString("first"));  // a first path is no move
    NotifyFileRenamed(UString("same"), UString("same"));
    NotifyFileRenamed(UString("old"), UString("new"));
    NotifyFileRenamed(UString("old"), UString());
    EXPECT_EQ(SetFileRenameHook(before), &Hear);
    NotifyFileRenamed(UString("x"), UString("y"));
    const std::vector<std::pair<std::string, std::string>> expected = {{"old", "new"}, {"old", ""}};
    EXPECT_EQ(g_heard, expected);
}

}  // namespace
}  // namespace kzr::SDF
