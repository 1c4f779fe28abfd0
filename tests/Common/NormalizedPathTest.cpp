/*
 * Checks the path class through tables of input and expected text, with most results read back
 * through one helper as UTF-8. Constructors from a single text, and copies, turn backslashes into
 * slashes and resolve "." and ".." segments, while FromRaw and the constructor with a base and a
 * relative part leave the dot segments alone. The tests use these two whenever an edit has to meet
 * text that is not normalised. Further tables cover the edits on extension, file name and appended
 * parts, and the join under a root, which refuses a relative path that climbs out.
 */
#include "Common/NormalizedPath.h"

#include <string>

#include <gtest/gtest.h>

#include "Common/UString.h"
#include "Common/UStringRef.h"

namespace kzr {
namespace {

// Makes a copy, so the result stays valid when the path is edited or ends, as the temporaries in
// these tests do.
std::string Text(const NormalizedPath& p) { return p.AsStringRef().ToString(); }

struct NormalizeCase {
    const char* input;
    const char* text;
};

// A climb takes away the name before it together with the slash between them: "x/../y/./z/.."
// drops x, skips the dot, drops z and leaves "y". A slash after the last ".." is kept, so
// "a/b/../" gives "a/". Climbs with nothing left to remove stay in a relative path, as in
// "a/../../b", which gives "../b". Two leading slashes are kept and further ones dropped. A path
// that cancels out is empty, whereas an empty input becomes "./".
const NormalizeCase kNormalizeCases[] = {
    {"", "./"},
    {".", "./"},
    {"./a", "./a"},
    {"a/.", "a/"},
    {"a/b/../c", "a/c"},
    {"/a/./b", "/a/b"},
    {"a/b/..", "a"},
    {"a/..", ""},
    {"a/../../b", "../b"},
    {"x/../y/./z/..", "y"},
    {"/..", "/.."},
    {"..", ".."},
    {"../a", "../a"},
    {"a/.hidden/x", "a/.hidden/x"},
    {"a///b", "a/b"},
    {"a\\b\\..\\c", "a/c"},
    {"//server/share/./x", "//server/share/x"},
    {"C:\\dir\\file.txt", "C:/dir/file.txt"},
    // Further cases.
    {"/", "/"},
    {"//", "//"},
    {"///a", "//a"},
    {"/.", "/"},
    {"a/b/", "a/b/"},
    {"a/b/../", "a/"},
    {"a/b/../../c", "c"},
    {"a/b/../../..", ".."},
    {"a/../..", ".."},
    {"../../a/..", "../.."},
    {"a/./././b", "a/b"},
    {"./a/../b", "./b"},
    {"a/.../b", "a/.../b"},
    {"a/..b/c", "a/..b/c"},
    {"a/b/../.hidden", "a/.hidden"},
    {"/a/../..", "/.."},
    {"//a/..", "/"},
    // A ".." after a name that merely ends in two dots removes that name.
    {"a../..", ""},
    {"a/.../..", "a"},
    {"x/b../../y", "x/y"},
    // A dot name right after a climb back to the start stays relative.
    {"a/../.x", ".x"},
    {"x/../..h", "..h"},
    {"/a/../.x", "/.x"},
    // The leading "." of ./ is not a name that ".." removes.
    {"./..", ".."},
    {"./../a", "../a"},
    {"././..", ".."},
    {"./a/../..", ".."},
    // A doubled backslash keeps "//" inside the path; after a climb back to
    // the start it must not leave a leading "/".
    {"x/..\\\\w", "w"},
    {"/a/..\\\\b", "/b"},
    {"a\\\\b", "a//b"},
    // The in-place step: the output equals a later segment's text.
    {"//x/./x", "//x/x"},
    {"a/./a", "a/a"},
};

TEST(NormalizedPathTest, ConstructorNormalisesSeparatorsAndDotSegments) {
    for (const NormalizeCase& c : kNormalizeCases) {
        EXPECT_EQ(Text(NormalizedPath(StringRef(c.input))), c.text) << "input \"" << c.input << '"';
    }
}

// The constructor turns an empty text into "./"; FromPathText keeps it empty and otherwise gives
// the same result as the constructor.
TEST(NormalizedPathTest, FromPathTextKeepsAnEmptyInputEmpty) {
    EXPECT_TRUE(NormalizedPath::FromPathText("").empty());
    EXPECT_EQ(Text(NormalizedPath::FromPathText(".")), "./");
    EXPECT_EQ(Text(NormalizedPath::FromPathText("a/b/../c")), "a/c");
}

TEST(NormalizedPathTest, CopiesNormaliseAgainAndEmptyStaysEmpty) {
    // FromRaw changes the backslash and nothing else, so the dot segments are still there for the
    // copy and the assignment below to resolve.
    const NormalizedPath raw = NormalizedPath::FromRaw("a/./b\\..");
    EXPECT_EQ(Text(raw), "a/./b/..");
    EXPECT_EQ(Text(NormalizedPath(raw)), "a");
    const NormalizedPath empty;
    // A copy of an empty path stays empty, although the constructor makes "./" from an empty text.
    EXPECT_TRUE(NormalizedPath(empty).empty());
    NormalizedPath assigned("x");
    assigned = raw;
    EXPECT_EQ(Text(assigned), "a");
}

TEST(NormalizedPathTest, LongPathsMoveToTheHeapAndStayTerminated) {
    std::string input;
    // Each round adds 15 characters, of which 8 remain ("segment/"). The input has 603 characters
    // and the result 323, so both are long.
    for (int i = 0; i < 40; ++i) input += "segment/./x/../";
    input += "end";
    std::string want;
    for (int i = 0; i < 40; ++i) want += "segment/";
    want += "end";
    const NormalizedPath p{StringRef(input)};
    EXPECT_EQ(Text(p), want);
    // Reads up to the terminating zero, so a terminator that is missing or misplaced after the
    // text has shrunk would show here.
    EXPECT_EQ(std::string(p.c_str()), want);
}

TEST(NormalizedPathTest, BaseAndRelativeAreJoinedWithoutNormalising) {
    // The slash that ends the base and the one that starts the relative part become one, while the
    // dot segments stay. An empty base adds no slash of its own.
    EXPECT_EQ(Text(NormalizedPath("a/./", "/b/../c")), "a/./b/../c");
    EXPECT_EQ(Text(NormalizedPath("", "x")), "x");
}

struct AppendCase {
    const char* text;
    const char* part;
    const char* result;
};

// All separators where the two parts meet become a single slash, even when the text ends in two
// backslashes and the part starts with another. An empty part adds nothing, not even a slash, and
// an empty text keeps the slash that starts the part.
const AppendCase kAppendCases[] = {
    {"a/", "b", "a/b"},   {"a", "/b", "a/b"},   {"", "b", "b"},       {"a", "/", "a/"},
    {"/", "b", "/b"},     {"a\\\\", "\\b", "a/b"}, {"a", "", "a"},    {"", "/b", "/b"},
};

TEST(NormalizedPathTest, AppendJoinsWithOneSlash) {
    for (const AppendCase& c : kAppendCases) {
        NormalizedPath q(c.text, "");  // the text as given, backslashes kept
        q.Append(c.part);
        EXPECT_EQ(Text(q), c.result) << '"' << c.text << "\" + \"" << c.part << '"';
    }
}

// The arguments point into the very text that is being changed. An edit that moved or overwrote
// its text before reading the argument would give a wrong result here.
TEST(NormalizedPathTest, EditsMayTakeViewsOfTheirOwnText) {
    NormalizedPath p("dir/name.tar");
    p.Append(p.AsStringRef());
    EXPECT_EQ(Text(p), "dir/name.tar/dir/name.tar");
    NormalizedPath q("a/b.txt");
    q.ReplaceExtension(q.GetFileExtension());
    EXPECT_EQ(Text(q), "a/b.txt");
    NormalizedPath r("x/y/file");
    r.ReplaceFileName(GetFileNamePart(r.AsStringRef()));
    EXPECT_EQ(Text(r), "x/y/file");
}

struct ExtensionCase {
    const char* path;
    const char* extension;
};

// The extension starts at the last dot of the last segment. A name that ends in its dot has none,
// and neither has ".profile" alone, yet "a/.profile" gives ".profile". A dot in a folder name does
// not count, with either kind of slash.
const ExtensionCase kExtensionCases[] = {
    {"dir.d/file", ""},  {"file.tar.gz", ".gz"}, {"a\\b.c", ".c"},  {"x.d\\y", ""},
    {"name.", ""},       {"...", ""},            {".profile", ""},  {"..a.b", ".b"},
    {"a/", ""},          {"", ""},               {"a.b/", ""},      {"a/.profile", ".profile"},
};

TEST(NormalizedPathTest, FileExtensionRules) {
    for (const ExtensionCase& c : kExtensionCases) {
        EXPECT_EQ(GetFileExtension(c.path).ToString(), c.extension) << c.path;
        const auto split = SplitFileExtension(c.path);
        // The two halves have to add up to the input in every case, also when there is no
        // extension.
        EXPECT_EQ(split.first.ToString() + split.second.ToString(), c.path) << c.path;
    }
    EXPECT_EQ(NormalizedPath("a/b.pdf").GetFileExtension().ToString(), ".pdf");
}

TEST(NormalizedPathTest, ReplaceExtension) {
    // The dot in front of the new extension is optional.
    for (const char* ext : {"doc", ".doc"}) {
        NormalizedPath p("a/file.pdf");
        p.ReplaceExtension(ext);
        EXPECT_EQ(Text(p), "a/file.doc");
    }
    NormalizedPath p("a/file.pdf");
    // An empty extension removes the old one together with its dot.
    p.ReplaceExtension("");
    EXPECT_EQ(Text(p), "a/file");
    // The dot belongs to the folder, so the file has no extension to replace and the new one is
    // appended.
    NormalizedPath q("a.d/file");
    q.ReplaceExtension("xps");
    EXPECT_EQ(Text(q), "a.d/file.xps");
}

struct FileNameCase {
    const char* text;
    const char* name;
    const char* result;
};

// An empty name removes the last segment and the slash before it, so "a/b/" loses just its slash.
// A path without a folder becomes "." and then takes a new name as "./d", while a file directly
// under "/" keeps the slash: "/x" with "y" gives "/y".
const FileNameCase kFileNameCases[] = {
    {"a/b/c.txt", "", "a/b"}, {"c.txt", "", "."},        {"a/b/", "", "a/b"}, {"/", "", ""},
    {"a/b/c.txt", "d.pdf", "a/b/d.pdf"}, {"c.txt", "d", "./d"}, {"/x", "y", "/y"},
};

TEST(NormalizedPathTest, ReplaceFileName) {
    for (const FileNameCase& c : kFileNameCases) {
        // FromRaw keeps the text of the table as it is, so the edit alone is tested.
        NormalizedPath p = NormalizedPath::FromRaw(c.text);
        p.ReplaceFileName(c.name);
        EXPECT_EQ(Text(p), c.result) << c.text << " with \"" << c.name << '"';
    }
    NormalizedPath empty;
    empty.RemoveFileName();
    EXPECT_TRUE(empty.empty());
}

// The two Part functions fill in for a missing half: "./" for no folder and "." for no file name.
// SplitAtLastSlash leaves a missing half empty, so its halves can be joined again.
TEST(NormalizedPathTest, DirectoryAndFileNameParts) {
    EXPECT_EQ(GetDirectoryPart("file").ToString(), "./");
    EXPECT_EQ(GetFileNamePart("a/").ToString(), ".");
    EXPECT_EQ(GetDirectoryPart("a/b/c").ToString(), "a/b/");
    EXPECT_EQ(GetFileNamePart("a/b/c").ToString(), "c");
    EXPECT_EQ(GetDirectoryPart("a/").ToString(), "a/");
    // A backslash is no separator for these functions; they expect text whose separators are
    // slashes already.
    EXPECT_EQ(GetFileNamePart("a\\b").ToString(), "a\\b");
    const auto at_slash = SplitAtLastSlash("a/b/c");
    EXPECT_EQ(at_slash.first.ToString(), "a/b/");
    EXPECT_EQ(at_slash.second.ToString(), "c");
    EXPECT_TRUE(SplitAtLastSlash("a/").second.empty());
    EXPECT_TRUE(SplitAtLastSlash("abc").first.empty());
    EXPECT_EQ(SplitAtLastSlash("abc").second.ToString(), "abc");
}

struct RootCase {
    const char* root;
    const char* relative;
    const char* joined;  // null: refused
};

// The climb is judged step by step: "a/../../x" goes down one, back to the root, then above it,
// and is refused. Names such as "..a", "b.." and "..." are ordinary. A relative part that starts
// with a slash or backslash is refused. "../cache2/x" is refused although its target begins with
// the same characters as the root, so comparing text prefixes would not be enough.
const RootCase kRootCases[] = {
    {"/srv/cache", "fonts/a.ttf", "/srv/cache/fonts/a.ttf"},
    {"/srv/cache/", "a/../b", "/srv/cache/b"},
    {"/srv/cache", "", "/srv/cache"},
    {"/srv/cache", ".", "/srv/cache"},
    {"/srv/cache", "a/..", "/srv/cache"},
    {"/srv/cache", "./x/./y", "/srv/cache/x/y"},
    {"/srv/cache", "..a/b..", "/srv/cache/..a/b.."},
    {"/srv/cache", "...", "/srv/cache/..."},
    {"cache", "x", "cache/x"},
    {"a/..", "x", "./x"},
    {"/srv/cache", "..", nullptr},
    {"/srv/cache", "../cache2/x", nullptr},
    {"/srv/cache", "a/../../x", nullptr},
    {"/srv/cache", "a\\..\\..\\x", nullptr},
    {"/srv/cache", "/etc/passwd", nullptr},
    {"/srv/cache", "\\etc", nullptr},
    {"/srv/cache", "a/b/../../..", nullptr},
    {"/srv/cache", "a//..//..//x", nullptr},
};

TEST(NormalizedPathTest, JoinUnderRootRefusesEveryClimbAboveTheRoot) {
    for (const RootCase& c : kRootCases) {
        // Starts with a known text, because a refused join has to leave the result untouched.
        NormalizedPath result("unchanged");
        const bool joined = NormalizedPath::JoinUnderRoot(c.root, c.relative, result);
        if (c.joined) {
            EXPECT_TRUE(joined) << c.root << " + " << c.relative;
            EXPECT_EQ(Text(result), c.joined) << c.root << " + " << c.relative;
        } else {
            EXPECT_FALSE(joined) << c.root << " + " << c.relative;
            EXPECT_EQ(Text(result), "unchanged");
        }
    }
}

// UTF-16 units of a literal.
UString Units(const char16_t* text) {
    std::u16string s(text);
    // The length is passed in 16-bit units, not bytes.
    return UString(reinterpret_cast<const Unicode*>(s.data()), static_cast<int>(s.size()));
}

TEST(NormalizedPathTest, UnicodePathsAreNormalisedInTheirUtf8Form) {
    EXPECT_EQ(Text(NormalizedPath(UStringRef(Units(u"d\u00e9j\u00e0\\./x/../\u6587.pdf")))),
              "d\xC3\xA9j\xC3\xA0/\xE6\x96\x87.pdf");
    EXPECT_EQ(Text(NormalizedPath(UStringRef())), "./");
    EXPECT_TRUE(NormalizedPath::FromPathText(UStringRef()).empty());
    EXPECT_EQ(Text(NormalizedPath::FromPathText(UStringRef(Units(u"a/b/..")))), "a");
    // A surrogate on its own has no UTF-8 form, so the constructor throws instead of storing a
    // changed name.
    const Unicode lone_surrogate[] = {'a', 0xDC00, 'b'};  // a low surrogate with no high one
    EXPECT_THROW(NormalizedPath(UStringRef(lone_surrogate, 3)), Common::Exception);
}

}  // namespace
}  // namespace kzr
