// Fuzz target for floating boxes through pagination: the input describes
// floats (every setting a document may give them: mode, ranges, limits,
// alignments, positions, relative offsets, paddings, outline, size, flags)
// between paragraphs and anchored in their text, paginated whole into a
// handler that keeps nothing.
// Contract: returns, or throws kzr::Common::Exception; no sanitizer report;
// at most the page cap of pages, so no float waits for ever.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Style/iTextStyle.h"

namespace {

// Used twice, as the paginator's m_page_limit and as the handler's trap threshold. Raising only
// the first would make a legal run trap, and lowering only the first would hide an overrun.
constexpr std::uint32_t kFloatFuzzPageCap = 40;
// Bytes that describe one float.
constexpr std::size_t kFloatFuzzRecord = 40;

// Checks the page protocol: BeginPage and EndPage must alternate, starting with BeginPage. A page
// still open when pagination stops is not checked, because an exception may end a run midway.
class FloatFuzzHandler final : public kzr::Layout::NullContentStream {
public:
    void BeginPage(kzr::Int32, kzr::Int32) override {
        // The count rises before the test, so pages 1 to 40 pass and a 41st traps. A trap ends the
        // process, so the catch in the entry point can't swallow it as it would an exception.
        if (++m_pages > kFloatFuzzPageCap) __builtin_trap();
        if (m_open) __builtin_trap();
        m_open = true;
    }
    void EndPage() override {
        if (!m_open) __builtin_trap();
        m_open = false;
    }

private:
    std::uint32_t m_pages = 0;
    bool m_open = false;
};

kzr::FT::FreeTypeLibrary& FloatFuzzLibrary() {
    // Built on the first call and shared by every later input in the process, so the pointer put
    // in the settings outlives each document.
    static kzr::FT::FreeTypeLibrary library(kzr::UString(), nullptr);
    return library;
}

struct FloatFuzzReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    // Past the end this returns 0 and leaves the position alone, so a record cut short still
    // decodes, with zeros for its remaining fields.
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    // Big-endian: 00 00 00 28 gives 40 and FF FF FF FF gives -1. The bits are copied, so the full
    // signed range can occur, the minimum included.
    kzr::Int32 Int() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
        kzr::Int32 out;
        std::memcpy(&out, &v, sizeof out);
        return out;
    }
    // Takes eight bytes, high byte first, as a raw bit pattern: 3F F0 and six zero bytes give 1.0.
    // NaN, infinities and subnormals are possible too.
    double Double() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | Byte();
        double out;
        std::memcpy(&out, &v, sizeof out);
        return out;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The shift binds tighter than the comparison, so the limit is 4096 bytes and an input of
    // exactly that size still runs.
    if (size > 1 << 12) return 0;
    FloatFuzzReader in{data, size};
    try {
        kzr::Layout::SimpleFlowDocument document;
        kzr::Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
        const std::uint8_t page = in.Byte();
        // Bits 0-2 set the width and bits 3-5 the height, each 72 to 576 in steps of 72. For
        // example, 0x0A gives 216 by 144. The smallest side, less two margins of 6, leaves 60.
        d.SetPageSize(72.0 * (1 + (page & 7)), 72.0 * (1 + ((page >> 3) & 7)));
        d.SetMargins(6, 6, 6, 6);
        if (page & 0x40) document.BeginLayoutMode1();
        // A float, then a paragraph, while the input lasts (at most 12 floats).
        for (int n = 0; n < 12 && in.at < size; ++n) {
            kzr::Layout::SimpleFloatingBox* f = document.CurrentSection().AddFloatingBox(kzr::Layout::ChildPosition::End());
            if (!f) break;
            // Gives 1 to 7, so mode 0 is never requested.
            f->SetSpaceFillingMode(1 + in.Byte() % 7);
            f->SetHorizontalRange(in.Byte() % 16);
            f->SetVerticalRange(in.Byte() % 16);
            f->SetHorizontalSizeLimit(in.Byte() % 16);
            f->SetVerticalSizeLimit(in.Byte() % 16);
            f->SetHorizontalAlignment(in.Byte() % 8);
            f->SetVerticalAlignment(in.Byte() % 8);
            // Bits 0 to 6 drive the setters just below; bit 7 is held back for the vertical
            // relative offset.
            const std::uint8_t flags = in.Byte();
            f->SetIsBehindText(flags & 1);
            f->SetIsPageSpanning(flags & 2);
            f->SetShouldConstrainToPage({(flags & 4) != 0, (flags & 8) != 0});
            f->SetAllowsNegativeMovement({(flags & 16) != 0, (flags & 32) != 0});
            f->SetFirstExtraFlag(flags & 64);
            f->SetXPosition(in.Int());
            f->SetYPosition(in.Int());
            f->SetXRelativeOffset(in.Double());
            // The eight bytes are consumed whatever bit 7 says, so later fields keep their place
            // in the input. With the bit clear a finite value becomes zero, but NaN or infinity
            // times 0.0 is still NaN.
            f->SetYRelativeOffset(in.Double() * ((flags & 128) ? 1.0 : 0.0));
            // Each side gets -2000 to 8200 in steps of 40; byte 50 gives 0.
            for (std::uint8_t side = 0; side < 4; ++side) f->SetExtraOuterPadding(side, kzr::Int32(in.Byte()) * 40 - 2000);
            kzr::Layout::SimpleBox* box = f->AddBox(kzr::Layout::ChildPosition::End());
            if (box) {
                box->SetWidth(in.Byte() * 4.0);
                box->SetHeight(in.Byte() * 8.0);
                box->SetBackground(0xFF808080u);
            }
            kzr::Layout::SimpleParagraph& para = document.AddParagraph();
            kzr::Layout::StyleHandle style = document.StyleManager().NewTextStyle();
            style.TextStyle()->SetFontFace("Liberation Serif");
            style.TextStyle()->SetFontSize(4 + in.Byte() % 20);
            std::string text;
            const int words = in.Byte();
            // The two word lengths vary where lines can break: 8 words put the longer one at
            // positions 0 and 7. A count of 0 still inserts an empty run.
            for (int w = 0; w < words; ++w) text += (w % 7 == 0) ? "wrapping " : "text ";
            para.InsertTextRun(text, style, kzr::Layout::ChildPosition::End());
            // More settings: push-down, nested floats positioned locally, the
            // second flag, and text inside the float (a paragraph of up to
            // 1020 words, which a page-spanning float carries over pages).
            const std::uint8_t more = in.Byte();
            f->SetLastExtraFlag(more & 1);
            f->SetPositionNestedFloatsLocally(more & 2);
            f->SetSecondExtraFlag(more & 4);
            if (more & 8) {
                kzr::Layout::SimpleParagraph* inside = f->AddParagraph(kzr::Layout::ChildPosition::End());
                std::string inner;
                // Read before the paragraph pointer is tested, so a null result doesn't shift the
                // bytes that follow.
                const int inner_words = 4 * int(in.Byte());
                for (int w = 0; w < inner_words; ++w) inner += (w % 5 == 0) ? "inside " : "float ";
                if (inside) inside->InsertTextRun(inner, style, kzr::Layout::ChildPosition::End());
            }
            if (more & 16) {
                // A paragraph that starts with a float anchored in its text,
                // placed from inside a line (its insertion outlives the line).
                kzr::Layout::SimpleParagraph& holder = document.AddParagraph();
                // These floats come on top of the loop's own, so 12 rounds can create up to 24.
                kzr::Layout::SimpleFloatingBox* anchored = holder.AddFloatingBox(kzr::Layout::ChildPosition::End());
                if (anchored) {
                    anchored->SetSpaceFillingMode(1 + in.Byte() % 7);
                    anchored->SetHorizontalRange(in.Byte() % 16);
                    anchored->SetVerticalRange(in.Byte() % 16);
                    anchored->SetHorizontalAlignment(in.Byte() % 8);
                    anchored->SetVerticalAlignment(in.Byte() % 8);
                    // Only side 2 is padded here, and never negatively: 0 to 10200.
                    anchored->SetExtraOuterPadding(2, kzr::Int32(in.Byte()) * 40);
                    anchored->SetIsPageSpanning(more & 32);
                    anchored->SetYPosition(kzr::Int32(in.Byte()) * 40 - 2000);
                    if (kzr::Layout::SimpleBox* b = anchored->AddBox(kzr::Layout::ChildPosition::End())) {
                        b->SetWidth(in.Byte() * 4.0);
                        b->SetHeight(in.Byte() * 8.0);
                        b->SetBackground(0xFF404040u);
                    }
                    if (more & 64) {
                        // Text in the anchored float too (a page-spanning one
                        // carries it over pages from inside its line).
                        anchored->SetHorizontalSizeLimit(in.Byte() % 16);
                        anchored->SetVerticalSizeLimit(in.Byte() % 16);
                        std::string inner;
                        const int inner_words = 4 * int(in.Byte());
                        for (int w = 0; w < inner_words; ++w) inner += (w % 5 == 0) ? "anchored " : "float ";
                        if (kzr::Layout::SimpleParagraph* inside = anchored->AddParagraph(kzr::Layout::ChildPosition::End()))
                            inside->InsertTextRun(inner, style, kzr::Layout::ChildPosition::End());
                    }
                }
                // Added after the float so that the float comes first in the paragraph; it reuses
                // this round's text and style.
                holder.InsertTextRun(text, style, kzr::Layout::ChildPosition::End());
            }
        }
        kzr::Layout::PaginationSettings settings;
        settings.SetFontData(kzr::Layout::BuiltInFontData());
        settings.m_font_library = &FloatFuzzLibrary();
        settings.m_page_limit = kFloatFuzzPageCap;
        settings.m_limit_ends_quietly = true;
        // A fresh handler for each input, so its page count starts at zero.
        FloatFuzzHandler handler;
        // Pagination starts only once the whole document is built. Only the library's own
        // exception type is absorbed; any other exception leaves the entry point and ends the run.
        kzr::Layout::PaginateAll(document, document.CurrentDescription(), handler, settings);
    } catch (const kzr::Common::Exception&) {
    }
    return 0;
}
