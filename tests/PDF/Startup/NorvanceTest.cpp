#include "PDF/Startup/Norvance.h"

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/ClientInfoFetcher.h"
#include "Common/Exception.h"
#include "Common/PathRegistry.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Annots/FieldTestUtil.h"
#include "CMS/LittleCMS.h"
#include "PDF/Color/StdColorSpaces.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/CMapStm.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/Font/StringTables.h"
#include "Support/ScratchDir.h"
#include "PDF/Font/Type1Font.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/StartupServices.h"
#include "SDF/FormFieldAccess.h"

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
            GetPathRegistry() != nullptr,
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

TEST_F(NorvanceTest, SecondInitializeAndTerminateWithoutInitializeDoNothing) {
    Norvance::Terminate();
    Norvance::Terminate();
    EXPECT_FALSE(IsInitialised());

    Norvance::Initialize();
    void* registry = GetPathRegistry();
    SDF::SDFDoc* doc = GetBuiltInResourceDoc();
    FT::FreeTypeLibrary* fonts = FT::GetFreeTypeLibrary().get();
    EXPECT_NO_THROW(Norvance::Initialize());
    EXPECT_EQ(GetPathRegistry(), registry);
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
        EXPECT_EQ(GetCachePath().ConvertToUtf8(), GetClientInfoFetcher().GetCachePath().ConvertToUtf8());
        EXPECT_NE(GetBase14Font("Times-Roman"), nullptr);
        EXPECT_NE(FindBuiltInResource("Identity-H"), nullptr);
        EXPECT_FALSE(FindFontFileWithFontConfig("Sans").empty());
        Norvance::Terminate();
        ExpectAll(Observe(), false);
    }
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
            EXPECT_NE(message.find(" for more information. Received exception: " + construction_error),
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
