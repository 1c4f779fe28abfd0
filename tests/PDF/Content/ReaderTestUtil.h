#pragma once
// Helpers of the content-reader tests: a document of pages built from
// content strings, and a walk of a page through the reader that enters
// forms and names each element by its kind.
#include <map>
#include <string>
#include <vector>

#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/Content/GState.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"

namespace kzr::PDF::testing {

// A stream object body with the content as its data.
inline std::string StreamBody(const std::string& content, const std::string& dict = "") {
    return "<< " + dict + " /Length LEN >>\nstream\n" + content + "\nendstream";
}

// One page (object 3) whose /Contents is contents_entry (object 4 holds the
// content when contents_entry is empty) and whose /Resources is resources.
inline std::string ReaderFile(const std::string& content, const std::string& resources = "<< >>",
                              const std::map<unsigned, std::string>& extra = {},
                              const std::string& contents_entry = "4 0 R") {
    std::map<unsigned, std::string> objects = extra;
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources " + resources +
                 " /Contents " + contents_entry + " >>";
    if (!objects.count(4)) objects[4] = StreamBody(content);
    return ObjectsFile(objects);
}

inline const char* KindName(int type) {
    static const char* const kNames[] = {"null", "path", "BT", "text", "Td", "ET", "image", "inline", "shading",
                                         "form", "q", "Q", "BMC", "EMC", "MP"};
    return type >= 0 && type <= 14 ? kNames[type] : "?";
}

// The kinds of the elements read from the current level, one word each
// (paths as path:f, path:s, path:fs, path:n with :W for a clip), entering
// every form when enter_forms is set (its elements between "{" and "}").
inline void WalkLevel(IElementReader& reader, bool enter_forms, std::string& out) {
    while (Element* e = reader.Next()) {
        if (!out.empty()) out += ' ';
        out += KindName(e->GetType());
        if (e->GetType() == Element::e_path) {
            out += ':';
            if (e->IsFilled()) out += 'f';
            if (e->IsStroked()) out += 's';
            if (!e->IsFilled() && !e->IsStroked()) out += 'n';
            if (e->IsClippingPath()) out += 'W';
        }
        if (enter_forms && e->GetType() == Element::e_form) {
            reader.FormBegin();
            std::string inner;
            WalkLevel(reader, enter_forms, inner);
            reader.End();
            out += " {" + (inner.empty() ? std::string() : " " + inner + " ") + "}";
        }
    }
}

// The kinds of every element of page 1.
inline std::string ReadKinds(PDFDoc& doc, bool enter_forms = true) {
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    std::string out;
    WalkLevel(reader, enter_forms, out);
    reader.End();
    return out;
}

inline PDFDoc OpenFile(const std::string& bytes) {
    return PDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
}

}  // namespace kzr::PDF::testing
