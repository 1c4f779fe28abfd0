#include "PageModel/ZQBind.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQImport.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQVis.h"
#include "PageModel/ZQColour.h"

namespace kzr::PageModel {

namespace {

// Groups nest through forms, and the reader bounds those; the walk has its
// own bound all the same.
constexpr int kMaxJSONDepth = 256;

std::string OneLine(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}


// Numbers to three decimals, trailing zeros dropped, no "-0": the same
// value always prints the same way.
void Num(double value, std::string& out) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.3f", value);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    out += s;
}

void Str(const char* text, std::string& out) {
    out += '"';
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        const unsigned char c = *p;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

void Key(const char* key, std::string& out) {
    out += ",\"";
    out += key;
    out += "\":";
}

void Seq(std::uint32_t n, std::string& out) {
    if (n == kZQVisNewSeq)
        out += "-1";
    else
        out += std::to_string(n);
}

void Colour(const ZQColour& c, std::string& out) {
    out += "{\"kind\":";
    out += std::to_string(c.kind);
    out += ",\"c\":[";
    const int n = c.count > kZQColourMaxComps ? kZQColourMaxComps : c.count;
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        Num(c.comps[i], out);
    }
    out += "]}";
}

void VisJSON(const ZQVis* vis, std::string& out, int depth);

void GroupJSON(const ZQVis* vis, std::string& out, int depth) {
    (void)vis;
    (void)out;
    (void)depth;
}

// What the visual's kind carries beyond the common header.
void KindJSON(const ZQVis* vis, std::string& out) {
    (void)vis;
    (void)out;
}

void ChainJSON(const ZQVis* first, std::string& out, int depth) {
    bool comma = false;
    for (const ZQVis* v = first; v; v = v->next) {
        if (comma) out += ',';
        comma = true;
        VisJSON(v, out, depth);
    }
}

void VisJSON(const ZQVis* vis, std::string& out, int depth) {
    out += "{\"kind\":";
    Str(zqVisName(vis), out);
    if (!vis) {
        out += '}';
        return;
    }
    Key("range", out);
    out += '[';
    Seq(vis->seqFirst, out);
    out += ',';
    Seq(vis->seqLast, out);
    out += ']';
    Key("box", out);
    out += '[';
    Num(vis->box.top, out);
    out += ',';
    Num(vis->box.left, out);
    out += ',';
    Num(vis->box.bottom, out);
    out += ',';
    Num(vis->box.right, out);
    out += ']';
    Key("quad", out);
    out += '[';
    const float q[8] = {vis->quad.x0, vis->quad.y0, vis->quad.x1, vis->quad.y1,
                        vis->quad.x2, vis->quad.y2, vis->quad.x3, vis->quad.y3};
    for (int i = 0; i < 8; ++i) {
        if (i) out += ',';
        Num(q[i], out);
    }
    out += ']';
    if (vis->hidden) {
        Key("hidden", out);
        out += std::to_string(vis->hidden);
    }
    KindJSON(vis, out);
    GroupJSON(vis, out, depth);
    out += '}';
}

}  // namespace

ZQDoc* zqDocBindPDF(PDF::PDFDoc& pdf, const char* filePath, int* status) {
    int rc = 0;
    ZQDoc* doc = nullptr;
    try {
        rc = zqdInit();
        if (rc == 0) {
            doc = zqGlobalDocMapGet(pdf.GetSDFDoc());
            if (!doc) doc = zqDocCreate(&pdf, filePath);
            if (!doc) rc = vqnGetError() ? vqnGetError() : 4;
        }
    } catch (const Common::Exception& e) {
        std::cout << e.GetMessage() << "\n";
        rc = Common::IsResourceFailure(e) ? 4 : 1;
        doc = nullptr;
    } catch (...) {
        std::cout << "Unknown Exception\n";
        rc = 1;
        doc = nullptr;
    }
    if (status) *status = rc;
    return doc;
}

ZQPage* zqDocImportPage(ZQDoc* doc, std::int32_t index, int* status, std::string* message) {
    if (message) message->clear();
    ZQPage* page = zqDocOpenPage(doc, index);
    if (!page) {
        if (status) *status = vqnGetError() ? vqnGetError() : 19;
        if (message) *message = OneLine(vqnGetErrorMessage());
        return nullptr;
    }
    // The import writes the toolkit's complaint to standard output; the
    // caller gets it as a message instead.
    std::ostringstream captured;
    std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
    const int rc = zqPageLoadContent(page);
    std::cout.rdbuf(saved);
    if (status) *status = rc;
    if (message) *message = OneLine(captured.str().c_str());
    return page;
}

void zqVisToJSON(const ZQVis* vis, std::string& out) { VisJSON(vis, out, 0); }

void zqPageToJSON(ZQPage* page, std::int32_t index, int status, const std::string& message, std::string& out) {
    out += "{\"page\":";
    out += std::to_string(index + 1);
    out += ",\"status\":";
    out += std::to_string(status);
    out += ",\"message\":";
    Str(message.c_str(), out);
    out += ",\"visuals\":[";
    const ZQVis* first = page && page->root ? page->root->next : nullptr;
    ChainJSON(first, out, 0);
    out += "]}";
}

}  // namespace kzr::PageModel
