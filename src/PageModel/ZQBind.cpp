/*
 * Turns toolkit failures into a status and a message at the two entry points that find or create a
 * document and load a page, then writes the loaded visuals as JSON. The writer is a set of small
 * appenders sharing one output string, so the order of the calls is the order of the text.
 * ChainJSON, VisJSON and GroupJSON call one another to walk the tree and pass down a depth that
 * ends the descent. Key writes its own leading comma, so an object must already hold a member
 * before Key is used.
 */
#include "PageModel/ZQBind.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQImport.h"
#include "PageModel/ZQPath.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQVis.h"
#include "PageModel/ZQColour.h"
#include "SDF/Obj.h"

namespace kzr::PageModel {

namespace {

// Groups nest through forms, and the reader bounds those; the walk has its
// own bound all the same.
constexpr int kMaxJSONDepth = 256;

// Each CR or LF becomes a space, so "a\r\nb" keeps two spaces in the middle, and spaces at the end
// are cut. Null gives an empty string.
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
    // JSON has no literal for infinity or NaN, and printf would write "inf" or "nan" here.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The largest float takes 39 digits, a sign, a point and three decimals: 44 characters and the
    // terminator.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.3f", value);
    std::string s = buf;
    // Zeros may be cut only behind a point: "1.500" becomes "1.5", and "2.000" becomes "2." and
    // then "2".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A small negative such as -0.0004 prints as "-0.000" and has shrunk to "-0" by now.
    if (s == "-0") s = "0";
    out += s;
}

// Bytes are read as unsigned: as signed values, UTF-8 bytes from 0x80 up would be negative and
// fall into the control-character branch. Null gives an empty string.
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

// The marker goes out as -1, which no unsigned number prints as, so a reader can tell it from a
// real position.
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
    // The count is capped before it indexes comps; zero or less gives an empty list.
    const int n = c.count > kZQColourMaxComps ? kZQColourMaxComps : c.count;
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        Num(c.comps[i], out);
    }
    out += "]}";
}

// One UTF-16 unit (surrogates and U+E501 as they are) as UTF-8.
void Utf8(std::uint32_t u, std::string& out) {
    // U+00E9 takes two bytes, C3 A9, and U+20AC three, E2 82 AC. The last branch has room for 16
    // bits only, so u must not exceed 0xFFFF.
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// One pass builds two strings: utf8, the readable text, and chars, one [code, unicode, x, y] entry
// per character. They can differ in length, since one code may add several characters to the text
// but has a single entry.
void TextJSON(const ZQText* text, std::string& out) {
    const std::uint64_t n = zqTextCount(text);
    const ZQCharEntry* entries = text->chars ? zqCharEntries(text->chars) : nullptr;
    std::string utf8;
    std::string chars = "[";
    for (std::uint64_t i = 0; i < n && entries; ++i) {
        std::uint32_t u = zqTextUnicodeAt(text, static_cast<std::int64_t>(i));
        // A pair of surrogates or a lone one stays a replacement character:
        // the JSON must be valid UTF-8.
        if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
        // U+E501 goes out as a plain space, in the text as well as in the entry.
        if (u == 0xE501) u = ' ';
        // A code may stand for several characters (a ligature, a cluster):
        // the text has them all, the character entry its first.
        std::uint16_t* all = text->font && !zqTextIsUnicode(text)
                                 ? zqFontCodeToUnicodeStr(text->font, entries[i].code, 1)
                                 : nullptr;
        // Needs at least two units; a single one is left to the branch below, which uses u.
        // Surrogates are replaced unit by unit, so a pair gives two replacement characters.
        if (all && all[0] && all[1]) {
            for (int k = 0; k < 11 && all[k]; ++k) {
                const std::uint32_t unit = all[k] >= 0xD800 && all[k] < 0xE000 ? 0xFFFD : all[k];
                Utf8(unit == 0xE501 ? ' ' : unit, utf8);
            }
        } else if (u) {
            // A zero adds nothing to the text, because Str stops at the first zero byte and would
            // drop the rest. The entry below is still written, with 0.
            Utf8(u, utf8);
        }
        // The array is this loop's to free; free accepts the null of the other case.
        std::free(all);
        if (i) chars += ',';
        chars += '[';
        chars += std::to_string(entries[i].code);
        chars += ',';
        chars += std::to_string(u);
        chars += ',';
        Num(entries[i].startX, chars);
        chars += ',';
        Num(entries[i].startY, chars);
        chars += ']';
    }
    chars += ']';
    Key("text", out);
    Str(utf8.c_str(), out);
    Key("font", out);
    Str(text->font ? PDF::zqFontGetName(text->font) : "", out);
    Key("size", out);
    Num(text->size, out);
    Key("render", out);
    out += std::to_string(text->render);
    if (const ZQColour* fill = zqTextColourGet(&text->fill)) {
        Key("fill", out);
        Colour(*fill, out);
    }
    if (const ZQColour* stroke = zqTextColourGet(&text->stroke)) {
        Key("stroke", out);
        Colour(*stroke, out);
    }
    Key("chars", out);
    out += chars;
}

// Declared ahead because a group writes its children through ChainJSON, which comes back to
// VisJSON and GroupJSON.
void VisJSON(const ZQVis* vis, std::string& out, int depth);
void ChainJSON(const ZQVis* first, std::string& out, int depth);

// Runs for every non-null visual and adds nothing unless it is a group. The casts rest on the kind
// and the subkind, so both are tested first.
void GroupJSON(const ZQVis* vis, std::string& out, int depth) {
    if (vis->kind != kZQVisGroup) return;
    const ZQGroup* group = static_cast<const ZQGroup*>(vis);
    Key("sub", out);
    out += std::to_string(group->subkind);
    if (group->subkind == kZQGroupForm) {
        // The form XObject's object number (0 for a direct or missing one).
        const SDF::Obj* form = static_cast<const ZQFormGroup*>(group)->formObject;
        Key("form", out);
        out += std::to_string(form && form->IsIndirect() ? form->GetObjNum() : 0);
    }
    Key("children", out);
    out += '[';
    // At the bound the children are left out but the brackets stay, so the JSON is still well
    // formed.
    if (depth < kMaxJSONDepth) ChainJSON(group->firstChild, out, depth + 1);
    out += ']';
}

// What the visual's kind carries beyond the common header.
void KindJSON(const ZQVis* vis, std::string& out) {
    switch (vis->kind) {
    case kZQVisText:
        TextJSON(static_cast<const ZQText*>(vis), out);
        break;
    case kZQVisPath: {
        const ZQPathVis* path = static_cast<const ZQPathVis*>(vis);
        Key("paint", out);
        out += std::to_string(path->paintKind);
        Key("width", out);
        Num(path->scaledWidth, out);
        Key("fill", out);
        Colour(path->fill, out);
        Key("stroke", out);
        Colour(path->stroke, out);
        // The elements as their type letters: m move, l line, c curve, h close.
        std::string ops;
        std::int64_t n = 0;
        // The counter ends the walk at kZQPathMaxElems even when the list is longer or loops.
        for (const ZQPathElem* e = path->path; e && n < kZQPathMaxElems; e = e->next, ++n) {
            switch (zqPathElemType(e)) {
            case kZQPathMove: ops += 'm'; break;
            case kZQPathLine: ops += 'l'; break;
            case kZQPathCurve: ops += 'c'; break;
            case kZQPathClose: ops += 'h'; break;
            // Rectangles have a letter of their own and unlisted types give '?', so each element
            // walked adds one letter: move, line, line, close is "mllh".
            case kZQPathRect: ops += 'r'; break;
            default: ops += '?'; break;
            }
        }
        Key("ops", out);
        Str(ops.c_str(), out);
        break;
    }
    case kZQVisImage:
    case kZQVisInlineImage: {
        const ZQImage* image = static_cast<const ZQImage*>(vis);
        Key("width", out);
        // An image without picInfo is written as 0 by 0.
        out += std::to_string(image->picInfo ? image->picInfo->width : 0);
        Key("height", out);
        out += std::to_string(image->picInfo ? image->picInfo->height : 0);
        break;
    }
    default:
        break;
    }
}

// Siblings are walked in a loop and only nesting recurses, so a long page does not deepen the
// stack.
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
    // The order is top, left, bottom, right; readers depend on the position, as the numbers carry
    // no names.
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
    // Written only when it is not zero; a missing member means 0.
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
        // Typed text needs faces by name: the embedding program's road is
        // where the system's fonts come in. Without them lookups fall back.
        if (rc == 0 && PDF::zqFontProviders().empty()) (void)PDF::zqFontProvidersInstall();
        if (rc == 0) {
            // A document already in the map is reused, and filePath then has no effect.
            doc = zqGlobalDocMapGet(pdf.GetSDFDoc());
            if (!doc) doc = zqDocCreate(&pdf, filePath);
            // A failure that recorded no status is reported as 4, so null never comes with status
            // 0.
            if (!doc) rc = vqnGetError() ? vqnGetError() : 4;
        }
    } catch (const Common::Exception& e) {
        // The toolkit's complaint becomes the engine's status and message.
        rc = Common::IsResourceFailure(e) ? 4 : 1;
        // The message is passed as an argument and not as the format, so a percent sign in it is
        // printed as it is.
        VQN_SET_ERROR(rc, "%s", OneLine(e.GetMessage()).c_str());
        doc = nullptr;
    } catch (...) {
        rc = 1;
        VQN_SET_ERROR(rc, "Unknown Exception");
        doc = nullptr;
    }
    if (status) *status = rc;
    return doc;
}

ZQPage* zqDocImportPage(ZQDoc* doc, std::int32_t index, int* status, std::string* message) {
    if (message) message->clear();
    ZQPage* page = nullptr;
    try {
        page = zqDocOpenPage(doc, index);
    } catch (const Common::Exception& e) {
        // A page the toolkit cannot give (a damaged page tree).
        if (status) *status = Common::IsResourceFailure(e) ? 4 : 1;
        if (message) *message = OneLine(e.GetMessage());
        return nullptr;
    } catch (...) {
        if (status) *status = 1;
        if (message) *message = "Unknown Exception";
        return nullptr;
    }
    if (!page) {
        // 19 stands in when the open left no status behind.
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
    // A failed load still hands out the page with its status, so the caller owes the reference in
    // both cases.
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
    const ZQImportData* data = page ? static_cast<const ZQImportData*>(page->importData) : nullptr;
    out += ",\"inlineImages\":";
    out += std::to_string(data ? data->inlineImages : 0);
    out += ",\"forms\":";
    out += std::to_string(data ? data->forms : 0);
    out += ",\"visuals\":[";
    // The chain starts behind the root, which is not written itself. A null page gives a complete
    // object with zero counts and no visuals.
    const ZQVis* first = page && page->root ? page->root->next : nullptr;
    ChainJSON(first, out, 0);
    out += "]}";
}

}  // namespace kzr::PageModel
