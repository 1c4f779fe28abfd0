#pragma once
// A test fixture whose every test has a temporary folder of its own: TMPDIR
// and the path registry point to it, the sub-folder name is the default
// "vantrel", and all of it is put back and removed after the test.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "Common/PathRegistry.h"
#include "Common/StringRef.h"
#include "Common/TempFilePrefix.h"
#include "Common/UString.h"

namespace kzr::test {

class PrivateTempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kzr-private-tmp-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        const char* tmpdir = std::getenv("TMPDIR");
        m_saved_tmpdir = tmpdir ? std::optional<std::string>(tmpdir) : std::nullopt;
        m_saved_path = GetTempPath();
        ::setenv("TMPDIR", m_root.c_str(), 1);
        SetTempPath(UString(StringRef(m_root)));
        m_saved_name = GetTempSubfolderName();
        SetTempSubfolderName("vantrel");
        m_sub = m_root + "/vantrel";
    }
    void TearDown() override {
        SetTempSubfolderName(m_saved_name);
        SetTempPath(m_saved_path);
        if (m_saved_tmpdir)
            ::setenv("TMPDIR", m_saved_tmpdir->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    std::string m_root;  // the test's folder
    std::string m_sub;   // its private sub-folder
    std::string m_saved_name;
    std::optional<std::string> m_saved_tmpdir;
    UString m_saved_path;
};

}  // namespace kzr::test
