#pragma once
// Helpers of the element tests: a one-page file around a content stream,
// a small operator loop that drives an element builder over the same stream
// (the content reader's dispatch, reduced to what the tests use), and the
// glyph positions and paths that mutool's trace device reports for the page.
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Filters/ExtBufInputFilter.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Parser.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::testing {

// A page of 300 x 300 with the content; fonts maps resource names to
// object numbers of extra (object 3 is the page, 4 the content).
inline std::string ContentFile(const std::string& content, const std::map<std::string, unsigned>& fonts = {},
                               const std::map<unsigned, std::string>& extra = {}) {
    std::string font_dict;
    for (const auto& [name, number] : fonts) font_dict += "/" + name + " " + std::to_string(number) + " 0 R ";
    std::map<unsigned, std::string> objects = extra;
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << " + font_dict +
                 ">> >> /Contents 4 0 R >>";
    objects[4] = "<< /Length LEN >>\nstream\n" + content + "\nendstream";
    return ObjectsFile(objects);
}

// A simple Type1 font with one width for every code from 32 to 126.
inline std::string UniformWidthFont(int width) {
    std::string widths;
    for (int c = 32; c <= 126; ++c) widths += std::to_string(width) + " ";
    return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 /Widths [" + widths +
           "] >>";
}

// Drives a builder over content the way the content reader does: each
// operator goes to the builder; a finished element is shown to on_element,
// then cleared with ResetElement (which may finish the next one: a TJ run,
// the run of a quote).
class ContentRunner {
public:
    using ElementFn = std::function<void(ElementBuilderImpl&)>;

    ContentRunner(ElementBuilderImpl& builder, std::map<std::string, Font> fonts)
        : m_builder(builder), m_fonts(std::move(fonts)) {}

    void Run(const std::string& content, const ElementFn& on_element) {
        Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(content.data()), content.size());
        SDF::Parser parser(nullptr, &input);
        for (;;) {
            const std::string op = parser.NextOperator();
            if (op.empty()) break;
            Dispatch(parser, op);
            while (m_builder.IsReady()) {
                on_element(m_builder);
                m_builder.ResetElement();
            }
        }
    }

private:
    static OwnedObj Take(SDF::Parser& p) { return OwnedObj(p.TakeTopObj()); }

    void Dispatch(SDF::Parser& p, const std::string& op) {
        ElementBuilderImpl& b = m_builder;
        GStateImpl& gs = b.GetGStateImpl();
        auto num = [&](int i) { return p.GetNumberAt(i); };
        const UInt32 n = p.GetValueCount();
        auto need = [&](UInt32 count) { return n >= count; };
        if (op == "q") b.q();
        else if (op == "Q") b.Q();
        else if (op == "cm" && need(6)) gs.Concat(num(0), num(1), num(2), num(3), num(4), num(5));
        else if (op == "w" && need(1)) b.w(num(0));
        else if (op == "j" && need(1)) b.j(static_cast<int>(num(0)));
        else if (op == "M" && need(1)) gs.SetMiterLimit(num(0));
        else if (op == "m" && need(2)) b.MoveTo(num(0), num(1));
        else if (op == "l" && need(2)) b.l(num(0), num(1));
        else if (op == "c" && need(6)) b.c(num(0), num(1), num(2), num(3), num(4), num(5));
        else if (op == "v" && need(4)) b.v(num(0), num(1), num(2), num(3));
        else if (op == "y" && need(4)) b.y(num(0), num(1), num(2), num(3));
        else if (op == "h") b.h();
        else if (op == "re" && need(4)) b.re(num(0), num(1), num(2), num(3));
        else if (op == "S") b.S();
        else if (op == "s") { b.h(); b.S(); }
        else if (op == "f" || op == "F") b.f();
        else if (op == "f*") b.f_star();
        else if (op == "B") b.B();
        else if (op == "B*") b.B_star();
        else if (op == "b") { b.h(); b.B(); }
        else if (op == "b*") { b.h(); b.B_star(); }
        else if (op == "n") b.n();
        else if (op == "W") b.W();
        else if (op == "W*") b.W_star();
        else if (op == "BT") b.BT();
        else if (op == "ET") b.ET();
        else if (op == "Tf" && need(2)) b.SetFont(m_fonts[p.GetObjAt(0)->GetName()], num(1));
        else if (op == "Tc" && need(1)) gs.SetCharSpacing(num(0));
        else if (op == "Tw" && need(1)) gs.SetWordSpacing(num(0));
        else if (op == "Tz" && need(1)) gs.SetHorizontalScale(num(0));
        else if (op == "TL" && need(1)) gs.SetLeading(num(0));
        else if (op == "Ts" && need(1)) gs.SetTextRise(num(0));
        else if (op == "Tr" && need(1)) gs.SetTextRenderMode(static_cast<int>(num(0)));
        else if (op == "Td" && need(2)) b.Td(num(0), num(1));
        else if (op == "TD" && need(2)) b.TD(num(0), num(1));
        else if (op == "T*") b.TT();
        else if (op == "Tm" && need(6)) b.Tm(num(0), num(1), num(2), num(3), num(4), num(5));
        else if (op == "Tj" && need(1)) b.TjOwned(Take(p));
        else if (op == "TJ" && need(1)) b.TJOwned(Take(p));
        else if (op == "'" && need(1)) b.Quote(Take(p));
        else if (op == "\"" && need(3)) {
            OwnedObj str = Take(p);
            b.DoubleQuoteOwned(num(0), num(1), std::move(str));
        } else if (op == "rg" && need(3)) b.rg(num(0), num(1), num(2));
        else if (op == "RG" && need(3)) b.RG(num(0), num(1), num(2));
        else if (op == "g" && need(1)) b.g(num(0));
        else if (op == "G" && need(1)) b.G(num(0));
        else if (op == "k" && need(4)) b.k(num(0), num(1), num(2), num(3));
        else if (op == "K" && need(4)) b.K(num(0), num(1), num(2), num(3));
    }

    ElementBuilderImpl& m_builder;
    std::map<std::string, Font> m_fonts;
};

// The glyph origins of every text element of the content, in user space
// (through the text matrix, not the CTM).
inline std::vector<std::pair<double, double>> BuilderGlyphs(ElementBuilderImpl& builder, ContentRunner& runner,
                                                            const std::string& content) {
    std::vector<std::pair<double, double>> glyphs;
    runner.Run(content, [&](ElementBuilderImpl& e) {
        if (e.GetType() != Element::e_text) return;
        const Common::Matrix2D tm = e.GetTextMatrix();
        for (CharIterator it = e.GetCharIterator(); !it.IsEnd(); it.Next()) {
            double x = it.GetGlyphX();
            double y = it.GetGlyphY();
            tm.Mult(x, y);
            glyphs.emplace_back(x, y);
        }
    });
    return glyphs;
}

// What "mutool trace" prints for page 1 of the file, or "" when mutool is
// missing (the caller skips).
inline std::string MutoolTrace(const std::string& file_bytes) {
    if (!support::HaveTool("mutool")) return "";
    support::ScratchDir dir("kzr-element");
    const std::string path = dir.Write("page.pdf", file_bytes);
    const support::CommandResult result = support::RunCommand({"mutool", "trace", path, "1"},
                                                              support::ErrorOutput::e_discard);
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
}

// The x and y of every <g .../> of the trace, in order.
inline std::vector<std::pair<double, double>> TraceGlyphs(const std::string& trace) {
    std::vector<std::pair<double, double>> glyphs;
    static const std::regex kGlyph(R"re(<g [^>]*\bx="([-0-9.e+]+)" y="([-0-9.e+]+)")re");
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), kGlyph); it != std::sregex_iterator(); ++it) {
        glyphs.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    }
    return glyphs;
}

}  // namespace kzr::PDF::testing
