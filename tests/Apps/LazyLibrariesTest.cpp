// The program reaches fontconfig, ICU, Expat and lcms2 through forwarders
// that open each library on its first call (src/Apps/Lazy*.cpp). A document
// whose conversion first needs one of them converts in a fresh program
// process to the bytes the toolkit writes in this process, where the
// libraries are linked as usual: a forwarder that passed an argument wrongly,
// or named the wrong function, would show as a different package or a failed
// run.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Apps/Wendle/FrontEnd.h"
#include "PDF/Startup/Norvance.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"

namespace kzr::tesselink {
namespace {

struct LazyCase {
    const char* fixture;  // in tests/data/Apps
    const char* library;  // the soname the conversion opens first
};

// A CIDFont without its program is looked for among the system's fonts; a
// text field's appearance lays its value out through ICU; a free-text
// annotation's rich text is parsed by Expat; an ICC-based colour space's
// profile is read by lcms2.
constexpr LazyCase kLazyCases[] = {
    {"lazy-cid-font", "libfontconfig.so.1"},
    {"lazy-text-field", "libicuuc.so.72"},
    {"lazy-rich-text", "libexpat.so.1"},
    {"lazy-icc-colour", "liblcms2.so.2"},
};

std::string LazyFixture(const std::string& name) {
    const char* dir = std::getenv("KZR_TEST_DATA_DIR");
    return std::string(dir ? dir : "tests/data") + "/Apps/" + name + ".pdf";
}

class LazyLibraries : public ::testing::Test {
protected:
    void SetUp() override { PDF::Norvance::Initialize(); }
    void TearDown() override { PDF::Norvance::Terminate(); }
    support::ScratchDir m_dir{"kzr-lazy"};
};

TEST_F(LazyLibraries, FirstCallInAProcessConvertsLikeTheLinkedLibrary) {
    for (const LazyCase& c : kLazyCases) {
        SCOPED_TRACE(c.fixture);
        const std::string input = LazyFixture(c.fixture);
        const std::string here = m_dir.File(std::string(c.fixture) + "-here");
        const std::string there = m_dir.File(std::string(c.fixture) + "-program");

        std::vector<const char*> args = {"tesselink", "-o", here.c_str(), input.c_str()};
        ConversionSettings settings;
        std::ostringstream out;
        ASSERT_EQ(RunFrontEnd(static_cast<int>(args.size()), args.data(), settings, "/nowhere", out), 0) << out.str();

        const support::CommandResult run =
            support::RunCommand({"env", "LD_DEBUG=files", KZR_TESSELINK, "-o", there, input});
        ASSERT_TRUE(run.ran);
        ASSERT_EQ(run.status, 0) << run.output;
#ifdef KZR_PROGRAM_OPENS_ON_USE
        // The libraries the build links to be opened on use, comma-separated;
        // the loader names a library opened by dlopen as "dynamically loaded",
        // one needed at start-up as "needed by".
        const std::string lazy = std::string(",") + KZR_PROGRAM_OPENS_ON_USE + ",";
        const std::string stem(c.library, std::string(c.library).find('.'));
        if (lazy.find("," + stem + ",") != std::string::npos) {
            const std::string opened = std::string("file=") + c.library + " [0];  dynamically loaded by";
            EXPECT_NE(run.output.find(opened), std::string::npos) << c.library << " was not opened on use";
        }
#endif
        const std::string package = std::string("/") + c.fixture + ".xps";
        const std::string expected = support::ReadFile(here + package);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(support::ReadFile(there + package) == expected) << "the program's package differs";
    }
}

}  // namespace
}  // namespace kzr::tesselink
