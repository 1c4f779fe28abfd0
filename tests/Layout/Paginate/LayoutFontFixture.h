#pragma once
// A font library of its own and the bytes of an installed font, for the
// layout's font chain tests; a missing font skips the case. Or the built-in
// packs over a library of its own, for the tests of the pagination's fonts.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/UString.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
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

// The built-in packs and a font library in a scratch folder, so that what
// the machine's fontconfig knows does not change the outcome; without the
// packs the case is skipped. A subclass's SetUp calls this one first and
// returns when it skipped.
class BuiltInFontsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_data = BuiltInFontData();
        if (m_data.m_packed_data == nullptr || m_data.m_box_data == nullptr)
            KZR_SKIP_MISSING("fonts-liberation2 and fonts-dejavu-core (the built-in packs)");
        m_library = std::make_unique<FT::FreeTypeLibrary>(UString(m_dir.Path().string(), UString::e_utf8), nullptr);
    }
    bool Ready() const { return m_library != nullptr; }
    // A pagination's settings over the built-in packs and this library.
    PaginationSettings CoreSettings() const {
        PaginationSettings settings;
        settings.SetFontData(m_data);
        settings.m_font_library = m_library.get();
        return settings;
    }

    support::ScratchDir m_dir{"kzr-builtinfonts"};
    SimpleFlowDocument m_document;
    LayoutFontData m_data;
    std::unique_ptr<FT::FreeTypeLibrary> m_library;
};

}  // namespace kzr::Layout::test
