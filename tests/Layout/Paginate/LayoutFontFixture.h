#pragma once
// A font library of its own and the bytes of an installed font, for the
// layout's font chain tests; a missing font skips the case.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/UString.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout::test {

constexpr const char* kLayoutFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class LayoutFontFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::ifstream in(kLayoutFontPath, std::ios::binary);
        if (!in) KZR_SKIP_MISSING("fonts-dejavu-core");
        m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        m_library = std::make_unique<FT::FreeTypeLibrary>(UString(m_dir.Path().string(), UString::e_utf8), nullptr);
    }
    const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(m_bytes.data()); }
    UInt32 Size() const { return static_cast<UInt32>(m_bytes.size()); }
    FT::FreeTypeFacePtr MakeFace() {
        return std::make_shared<FT::FreeTypeFace>(*m_library, Bytes(), Size(), FT::FaceSizeKey(768, 720));
    }

    support::ScratchDir m_dir{"kzr-layoutfont"};
    std::string m_bytes;
    std::unique_ptr<FT::FreeTypeLibrary> m_library;
};

}  // namespace kzr::Layout::test
