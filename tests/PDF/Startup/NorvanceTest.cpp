#include "PDF/Startup/Norvance.h"

#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/BuildConfig.h"
#include "Common/ClientInfoFetcher.h"
#include "Common/Exception.h"
#include "Common/PathRegistry.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Annots/FieldTestUtil.h"
#include "CMS/LittleCMS.h"
#include "PDF/Color/StdColorSpaces.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/CMapStm.h"
#include "PDF/Font/ConfiguredSubstitutes.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/Font/StringTables.h"
#include "Support/ScratchDir.h"
#include "PDF/Font/Type1Font.h"
#include "PDF/Annot.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/StartupServices.h"
#include "SDF/FormFieldAccess.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Name.h"

namespace kzr::PDF {
namespace {

// Sets an environment variable for the test's lifetime, restoring the old
// value (or its absence) afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (m_had)
            ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

// What Initialize makes and Terminate frees, seen from outside.
struct Globals {
    bool initialised, registry, resource_doc, fonts, colour_engine, colour_spaces, task_pool, string_tables,
        width_tables;
};

Globals Observe() {
    return {IsInitialised(),
            PathRegistry::Instance() != nullptr,
            GetBuiltInResourceDoc() != nullptr,
            FT::GetFreeTypeLibrary() != nullptr,
            CMS::GetColorManagementEngine() != nullptr,
            GetStdColorSpaces() != nullptr,
            GetTaskPool(kTaskPoolGet) != nullptr,
            GetEncodingName(0) != nullptr,
            Fnt::GetBase14WidthTable(0) != nullptr};
}

void ExpectAll(const Globals& g, bool present) {
    EXPECT_EQ(g.initialised, present);
    EXPECT_EQ(g.registry, present);
    EXPECT_EQ(g.resource_doc, present);
    EXPECT_EQ(g.fonts, present);
    EXPECT_EQ(g.colour_engine, present);
    EXPECT_EQ(g.colour_spaces, present);
    EXPECT_EQ(g.task_pool, present);
    EXPECT_EQ(g.string_tables, present);
    EXPECT_EQ(g.width_tables, present);
}

class NorvanceTest : public ::testing::Test {
protected:
    void TearDown() override { Norvance::Terminate(); }
};

TEST_F(NorvanceTest, InitializeBuildsTheProcessStateAndTerminateFreesIt) {
    std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_FALSE(IsInitialised());
    Norvance::Initialize();
    ExpectAll(Observe(), true);
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
    std::shared_ptr<FT::FreeTypeLibrary> fonts = FT::GetFreeTypeLibrary();
    // The font folders end with the system's, and the working folder is none of them.
    const std::vector<UString> folders = fonts->GetFontFolders();
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.back().ConvertToUtf8(), "/usr/share/fonts/");
    for (const UString& f : folders) EXPECT_NE(f.ConvertToUtf8(), "./");
    EXPECT_TRUE(fonts->HasWebFontProvider());
    EXPECT_FALSE(GetCachePath().Empty());
    EXPECT_TRUE(WaitForFontConfig());
    fonts.reset();

    Norvance::Terminate();
    ExpectAll(Observe(), false);
    EXPECT_FALSE(WaitForFontConfig());
}

// A resource folder holding a web-font collection points the library's
// web-font provider at it; without one the provider keeps the default base
// (the system font folder has no collection here).
TEST_F(NorvanceTest, InitializeSetsUpLocalWebFontsFromTheResourceFolders) {
    support::ScratchDir dir("kzr-webfonts");
    dir.Write("fonts.json", R"({"versionMajor":2,"fontList":[{"id":"f","family":"F","ext":["ttf"],)"
                            R"("variants":{"500":"F"}}],"matchPatterns":[]})");
    Norvance::Initialize();
    std::shared_ptr<FT::FreeTypeLibrary> fonts = FT::GetFreeTypeLibrary();
    ASSERT_TRUE(fonts);
    ASSERT_TRUE(fonts->HasWebFontProvider());
    EXPECT_FALSE(fonts->HasWebFonts());
    // The path registry is made anew by each initialise: the folder is added
    // after it, and the set-up that initialise runs is run again.
    AddResourceSearchPath(UString(dir.Path().string(), UString::e_utf8));
    SetUpLocalWebFontsFromPaths();
    const std::string address = "file://" + dir.Path().string() + "/";
    EXPECT_EQ(fonts->GetLocalWebFontAddress().ConvertToUtf8(), address);
    EXPECT_EQ(fonts->GetWebFontProvider().GetBaseURL(), address);
    EXPECT_TRUE(fonts->HasWebFonts());
    RemoveResourceSearchPath(UString(dir.Path().string(), UString::e_utf8));
}

// The layers below the form layer know it only through the COS layer's
// form-field hook, which Initialize installs: before it, PDFDoc cannot see
// the signed field and signing would fail; after it, both reach the fields.
TEST_F(NorvanceTest, InitializeInstallsTheFormFieldHook) {
    SDF::iFormFieldAccess* const installed = SDF::SetFormFieldAccess(nullptr);
    Norvance::Terminate();
    PDFDoc doc = testing::OpenForm("[11 0 R]", {{11, "<< /FT /Sig /T (signed) /V << /Contents <00> >> >>"}});
    EXPECT_FALSE(doc.HasCryptographicSignatures());
    Norvance::Initialize();
    ASSERT_NE(SDF::GetFormFieldAccess(), nullptr);
    EXPECT_TRUE(doc.HasCryptographicSignatures());
    // Terminate leaves the stateless hook in place: documents still open
    // keep answering.
    Norvance::Terminate();
    EXPECT_TRUE(doc.HasCryptographicSignatures());
    SDF::SetFormFieldAccess(installed);
}

// Annot reaches the appearance refresh framework of the annotation layer
// through the hook that Initialize installs: before it, turning an
// appearance does nothing; after it, the form gets its /Matrix.
TEST_F(NorvanceTest, InitializeInstallsTheAppearanceRefresh) {
    const AppearanceFramework* const installed = SetAppearanceFramework(nullptr);
    Norvance::Terminate();
    PDFDoc doc =
        testing::OpenForm("[]", {{11, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 20] /AP << /N 12 0 R >> >>"},
                                 {12, "<< /Subtype /Form /BBox [0 0 10 20] /Length LEN >>\nstream\n0 0 m\nendstream"}});
    const Annot annot(doc.GetSDFDoc()->GetObj(11));
    annot.RotateAppearance(nullptr, 90);
    EXPECT_EQ(doc.GetSDFDoc()->GetObj(12)->FindObj(SDF::Name("Matrix")), nullptr);
    Norvance::Initialize();
    ASSERT_NE(GetAppearanceFramework(), nullptr);
    annot.RotateAppearance(nullptr, 90);
    EXPECT_NE(doc.GetSDFDoc()->GetObj(12)->FindObj(SDF::Name("Matrix")), nullptr);
    Norvance::Terminate();
    SetAppearanceFramework(installed);
}

TEST_F(NorvanceTest, SecondInitializeAndTerminateWithoutInitializeDoNothing) {
    Norvance::Terminate();
    Norvance::Terminate();
    EXPECT_FALSE(IsInitialised());

    Norvance::Initialize();
    void* registry = PathRegistry::Instance();
    SDF::SDFDoc* doc = GetBuiltInResourceDoc();
    FT::FreeTypeLibrary* fonts = FT::GetFreeTypeLibrary().get();
    EXPECT_NO_THROW(Norvance::Initialize());
    EXPECT_EQ(PathRegistry::Instance(), registry);
    EXPECT_EQ(GetBuiltInResourceDoc(), doc);
    EXPECT_EQ(FT::GetFreeTypeLibrary().get(), fonts);
    EXPECT_TRUE(IsInitialised());

    Norvance::Terminate();
    Norvance::Terminate();
    EXPECT_FALSE(IsInitialised());
}

TEST_F(NorvanceTest, InitializeAgainAfterTerminate) {
    for (int round = 0; round < 3; ++round) {
        Norvance::Initialize();
        ExpectAll(Observe(), true);
        // The defaults of the new registry are there before anything asks
        // for the temporary folder.
        EXPECT_EQ(GetCachePath().ConvertToUtf8(), GetPlatformInfo()->GetDefaultCachePath().ConvertToUtf8());
        EXPECT_NE(GetBase14Font("Times-Roman"), nullptr);
        EXPECT_NE(FindBuiltInResource("Identity-H"), nullptr);
        EXPECT_FALSE(FindFontFileWithFontConfig("Sans").empty());
        Norvance::Terminate();
        ExpectAll(Observe(), false);
    }
}

// What one initialisation was given does not outlive its terminate: the
// next one starts from a new registry, the built-in resource document and
// an empty substitute table.
TEST_F(NorvanceTest, TerminateForgetsWhatTheInitialisationWasGiven) {
    Norvance::Initialize();
    AddResourceSearchPath(UString(StringRef("/opt/kzr-startup-fonts/")));
    SetResourcesPath(UString(StringRef("/opt/kzr-startup-res/norvance.res")));
    ASSERT_TRUE(GetSubstituteRegistry().AddFace("KzrStartupFace", "Regular",
                                                ConfiguredFace{UString(StringRef("/opt/f.ttf")), 0}));
    // A replacement resource document (a copy of the built-in bytes).
    const auto bytes = GetBuiltInResourceBytes();
    auto copy = std::make_unique<Filters::MemoryFilter>(bytes.second, true);
    std::memcpy(copy->GetBuffer(), bytes.first, bytes.second);
    ASSERT_TRUE(SetResourceDoc(std::move(copy)));
    SDF::SDFDoc* replaced = GetBuiltInResourceDoc();
    ASSERT_NE(replaced, nullptr);
    const std::vector<UString> before = GetResourceSearchPaths();
    ASSERT_EQ(before.size(), 3u);

    Norvance::Terminate();
    EXPECT_FALSE(GetSubstituteRegistry().Lookup("KzrStartupFace"));
    EXPECT_TRUE(GetResourceSearchPaths().empty());
    EXPECT_FALSE(HasPlatformInfo());

    Norvance::Initialize();
    EXPECT_TRUE(GetResourceSearchPaths().empty());
    EXPECT_TRUE(GetResourcesPath().Empty());
    EXPECT_FALSE(GetSubstituteRegistry().Lookup("KzrStartupFace"));
    ASSERT_NE(GetBuiltInResourceDoc(), nullptr);
    EXPECT_EQ(GetBuiltInResourceDoc()->GetTrailer()->FindObj(SDF::Name("C"))->Size(), 121u);
    EXPECT_NE(FindBuiltInResource("UniJIS-UCS2-H"), nullptr);
}

// The temporary and cache folders come from TMPDIR only when it is an
// absolute path; an initialisation with a relative one writes nothing into
// the current folder. A folder that is missing does not stop it.
TEST_F(NorvanceTest, TemporaryFoldersFromTheEnvironment) {
    support::ScratchDir cwd("kzr-startup-cwd");
    const std::string missing = cwd.File("missing/deeper");
    struct Case {
        const char* tmpdir;  // null: unset
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, "/tmp/"}, {"", "/tmp/"}, {"relative", "/tmp/"}, {"./here/..", "/tmp/"}, {missing.c_str(), missing},
    };
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir(cwd.Path().c_str()), 0);
    for (const Case& c : cases) {
        const std::string label = c.tmpdir ? c.tmpdir : "(unset)";
        {
            std::unique_ptr<ScopedEnv> env;
            if (c.tmpdir) {
                env = std::make_unique<ScopedEnv>("TMPDIR", c.tmpdir);
            } else if (std::getenv("TMPDIR")) {
                env = std::make_unique<ScopedEnv>("TMPDIR", "");
                ::unsetenv("TMPDIR");
            }
            EXPECT_NO_THROW(Norvance::Initialize()) << label;
            EXPECT_EQ(GetCachePath().ConvertToUtf8(), c.expected) << label;
            EXPECT_EQ(GetTempPath().ConvertToUtf8(), c.expected) << label;
            EXPECT_TRUE(IsInitialised()) << label;
            Norvance::Terminate();
        }
        std::set<std::string> left = cwd.Entries();
        left.erase("missing");  // the one case that names a folder here
        EXPECT_EQ(left, std::set<std::string>{}) << label;
    }
    ASSERT_EQ(::chdir(saved), 0);
}

// Several threads initialising, using and terminating at once: every
// initialise succeeds, nothing is used after it is freed (the sanitizer
// build reports that), and the last terminate leaves nothing behind.
TEST_F(NorvanceTest, ConcurrentInitializeUseAndTerminate) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 5;
    std::atomic<int> ready{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                try {
                    Norvance::Initialize();
                    std::unique_ptr<Fnt::Type1Font> font = GetBase14Font("Times-Roman");
                    if (!font || font->GetWidth('A') != 722) ++failures;
                    (void)FindBuiltInResource("Identity-V");
                    (void)GetCachePath();
                    (void)GetResourceSearchPaths();
                    if (std::shared_ptr<FT::FreeTypeLibrary> fonts = FT::GetFreeTypeLibrary())
                        (void)fonts->GetFontFolders();
                    Norvance::Terminate();
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // A font asked for after another thread's terminate opened the document
    // again on demand; one more round frees it with the rest.
    Norvance::Initialize();
    Norvance::Terminate();
    ExpectAll(Observe(), false);
}

TEST_F(NorvanceTest, ConcurrentFirstUseFromManyThreads) {
    for (int round = 0; round < 3; ++round) {
        constexpr int kThreads = 8;
        std::atomic<int> ready{0};
        std::atomic<int> failures{0};
        std::atomic<int> saw_initialised{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&] {
                ++ready;
                while (ready.load() < kThreads) std::this_thread::yield();
                try {
                    Norvance::Initialize();
                    // Every caller sees the first one's result once its own call returns.
                    if (IsInitialised()) ++saw_initialised;
                    if (!GetBase14Font("Helvetica")) ++failures;
                } catch (...) {
                    ++failures;
                }
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_EQ(failures.load(), 0);
        EXPECT_EQ(saw_initialised.load(), kThreads);
        ExpectAll(Observe(), true);
        Norvance::Terminate();
        ExpectAll(Observe(), false);
    }
}

// Readers on other threads may wait for the init and global mutexes while
// terminate runs: the mutexes must outlive it (ASan reports a use after free
// otherwise).
TEST_F(NorvanceTest, ReadersRacingInitializeAndTerminate) {
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                try {
                    (void)IsInitialised();
                    (void)FindBuiltInResource("Identity-H");
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    for (int round = 0; round < 20; ++round) {
        Norvance::Initialize();
        Norvance::Terminate();
    }
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(failures.load(), 0);
    ExpectAll(Observe(), false);
}

TEST_F(NorvanceTest, UnavailableLocaleStopsBeforeAnythingHappens) {
    const char* kMissing = "xx_NOWHERE.UTF-8";
    // A locale kept from an earlier start does not stand in for the check.
    Norvance::Initialize();
    Norvance::Terminate();
    for (const char* variable : {"LC_ALL", "LANG"}) {
        ScopedEnv unset_all("LC_ALL", "");
        ScopedEnv broken(variable, kMissing);
        try {
            Norvance::Initialize();
            ADD_FAILURE() << variable << ": no exception";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetConditionalExpression(), "localesConfiguredCorrectly");
            EXPECT_STREQ(e.GetFunction(), "Initialize");
            const std::string message = e.GetMessage();
            EXPECT_EQ(message.rfind("An error was detected with your environment's locale configuration. Please "
                                    "refer to ",
                                    0),
                      0u)
                << message;
            // The text of the failed locale construction ends the message.
            std::string construction_error;
            try {
                std::locale probe("");
            } catch (const std::runtime_error& r) {
                construction_error = r.what();
            }
            EXPECT_FALSE(construction_error.empty());
            EXPECT_NE(message.find(std::string("refer to ") + KZR_LOCALE_HELP_ADDRESS +
                                   " for more information. Received exception: " + construction_error),
                      std::string::npos)
                << message;
        }
        EXPECT_FALSE(IsInitialised());
        EXPECT_EQ(FT::GetFreeTypeLibrary(), nullptr);
        EXPECT_EQ(GetBuiltInResourceDoc(), nullptr);
    }
    // With the environment restored the toolkit starts.
    EXPECT_NO_THROW(Norvance::Initialize());
    EXPECT_TRUE(IsInitialised());
}

TEST_F(NorvanceTest, ResourceDocumentLoadedBeforeInitializeStillGetsTheOtherSingletons) {
    // A standard font asked for before Initialize opens the resource document
    // on demand; Initialize must still make the registry, the colour spaces
    // and the colour engine.
    EXPECT_NE(GetBase14Font("Courier"), nullptr);
    ASSERT_NE(GetBuiltInResourceDoc(), nullptr);
    Norvance::Initialize();
    ExpectAll(Observe(), true);
}

}  // namespace
}  // namespace kzr::PDF
