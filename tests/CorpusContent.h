#pragma once
// What the font corpus tests read of a page without a content reader: the
// strings of the text-showing operators (Tj, TJ, ' and ") in content order
// with the font dictionary selected by the last Tf, following form XObjects
// and the normal appearances of the page's annotations as a viewer shows
// them. Inline image data is cut out first (it is no content syntax).
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/Types.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "PDF/Font/Font.h"
#include "PDF/Page.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/Parser.h"

namespace kzr::PDF::corpus {

// The value of key in a dictionary or stream, null when missing or null.
SDF::Obj* Find(SDF::Obj* dict, const char* key);
// The annotation's flags (/F), 0 when it has none.
int AnnotFlags(SDF::Obj* annot);
// The normal appearance a viewer shows for the annotation (the one of its
// /AS state where /N holds states); null for a hidden one or none.
SDF::Obj* ShownAppearance(SDF::Obj* annot);
// The decoded bytes of a stream (at most 64 MiB), empty for anything else.
std::string Decoded(SDF::Obj* stm);
// The page's content streams, joined with a line break.
std::string PageContent(SDF::Obj* page);

// Every font dictionary reachable from the page's resources (forms and
// Type 3 glyph resources included, to max_depth levels) and from its
// annotations' normal appearances, each once, in the order met.
void CollectPageFonts(SDF::Obj* page, std::vector<SDF::Obj*>& fonts, std::set<SDF::Obj*>& seen, int max_depth = 8);

// Calls fn(code) for each character code of a string shown with font: a
// byte each for a simple font, cut by the encoding CMap for a Type0 font.
template <typename Fn>
void ForEachCode(const Font& font, const UInt8* bytes, Int32 n, Fn&& fn) {
    const bool composite = font.GetType() == Font::e_Type0;
    for (Int32 at = 0; at < n;) {
        UInt32 code = bytes[at];
        if (composite) {
            UInt32 cid = 0;
            const int used = font.MapToCID(bytes + at, n - at, &code, &cid);
            if (used <= 0) return;
            at += used;
        } else {
            ++at;
        }
        fn(code);
    }
}

// Receives each shown string with the font dictionary it is shown with
// (null when Tf named no font of the resources).
using ShownString = std::function<void(SDF::Obj* font_dict, const UInt8* bytes, Int32 size)>;

class ShownStrings {
public:
    explicit ShownStrings(ShownString sink, int max_form_depth = 8)
        : m_sink(std::move(sink)), m_max_depth(max_form_depth) {}

    // The page's content and its annotations' appearances.
    void ReadPage(SDF::Obj* page);
    void Read(const std::string& content, SDF::Obj* resources, int depth);

private:
    void ReadAppearances(SDF::Obj* page);

    ShownString m_sink;
    int m_max_depth;
    std::set<SDF::Obj*> m_forms;
};

namespace detail {

inline bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

// Inline image data is no content syntax: cut from "ID" to "EI".
inline std::string CutInlineImages(std::string s) {
    for (std::size_t at = 0; (at = s.find("ID", at)) != std::string::npos;) {
        if ((at > 0 && !IsSpace(s[at - 1])) || at + 2 >= s.size() || !IsSpace(s[at + 2])) {
            at += 2;
            continue;
        }
        std::size_t end = at + 3;
        while ((end = s.find("EI", end)) != std::string::npos) {
            if (IsSpace(s[end - 1]) && (end + 2 >= s.size() || IsSpace(s[end + 2]))) break;
            end += 2;
        }
        if (end == std::string::npos) return s.substr(0, at);
        s.erase(at, end + 2 - at);
    }
    return s;
}

// Every font dictionary reachable from a resource dictionary.
inline void CollectFonts(SDF::Obj* resources, std::vector<SDF::Obj*>& fonts, std::set<SDF::Obj*>& seen, int depth,
                         int max_depth);

}  // namespace detail

inline SDF::Obj* Find(SDF::Obj* dict, const char* key) {
    if (!dict || !(dict->IsDict() || dict->IsStream())) return nullptr;
    SDF::Obj* v = dict->FindObj(SDF::Name(key));
    return v && !v->IsNull() ? v : nullptr;
}

inline int AnnotFlags(SDF::Obj* annot) {
    SDF::Obj* flags = Find(annot, "F");
    return flags && flags->IsNumber() ? static_cast<int>(flags->GetNumber()) : 0;
}

inline SDF::Obj* ShownAppearance(SDF::Obj* annot) {
    if (!annot || !annot->IsDict() || (AnnotFlags(annot) & (2 | 32))) return nullptr;  // Hidden, NoView
    SDF::Obj* normal = Find(Find(annot, "AP"), "N");
    if (normal && normal->IsDict() && !normal->IsStream()) {
        SDF::Obj* state = Find(annot, "AS");
        normal = state && state->IsName() ? Find(normal, state->GetName()) : nullptr;
    }
    return normal && normal->IsStream() ? normal : nullptr;
}

inline std::string Decoded(SDF::Obj* stm) {
    std::string out;
    if (!stm || !stm->IsStream()) return out;
    Filters::FilterPtr f = stm->GetDecodedStream();
    if (!f) return out;
    Filters::FilterReader reader(f.get());
    unsigned char buf[16384];
    for (UInt64 n; (n = reader.Read(buf, sizeof buf)) > 0 && out.size() < (64u << 20);) {
        out.append(reinterpret_cast<char*>(buf), n);
    }
    return out;
}

inline std::string PageContent(SDF::Obj* page) {
    SDF::Obj* contents = Find(page, "Contents");
    if (!contents) return {};
    if (!contents->IsArray()) return Decoded(contents);
    std::string all;
    for (UInt32 i = 0; i < contents->Size(); ++i) all += Decoded(contents->GetAt(i)) + "\n";
    return all;
}

inline void ShownStrings::ReadPage(SDF::Obj* page) {
    try {
        Read(PageContent(page), Page::FindInheritedResources(page), 0);
    } catch (const Common::Exception&) {
    }
    ReadAppearances(page);
}

inline void ShownStrings::Read(const std::string& content, SDF::Obj* resources, int depth) {
    const std::string data = detail::CutInlineImages(content);
    Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    SDF::Parser parser(nullptr, &input);
    SDF::Obj* font = nullptr;
    const auto show = [&](SDF::Obj* str) {
        if (str && str->IsString()) m_sink(font, str->GetBuffer(), static_cast<Int32>(str->Size()));
    };
    for (;;) {
        const std::string op = parser.NextOperator();
        if (op.empty()) break;
        const UInt32 n = parser.GetValueCount();
        if (op == "Tf" && n >= 2) {
            SDF::Obj* name = parser.GetObjAt(static_cast<Int32>(n - 2));
            SDF::Obj* dict = name && name->IsName() ? Find(Find(resources, "Font"), name->GetName()) : nullptr;
            if (dict) dict = dict->Resolve(true);
            font = dict && dict->IsDict() ? dict : nullptr;
        } else if ((op == "Tj" || op == "'") && n >= 1) {
            show(parser.GetObjAt(static_cast<Int32>(n - 1)));
        } else if (op == "\"" && n >= 3) {
            show(parser.GetObjAt(static_cast<Int32>(n - 1)));
        } else if (op == "TJ" && n >= 1) {
            SDF::Obj* arr = parser.GetObjAt(static_cast<Int32>(n - 1));
            if (arr && arr->IsArray()) {
                for (UInt32 i = 0; i < arr->Size(); ++i) show(arr->GetAt(i));
            }
        } else if (op == "Do" && n >= 1 && depth < m_max_depth) {
            SDF::Obj* name = parser.GetObjAt(static_cast<Int32>(n - 1));
            SDF::Obj* xobj = name && name->IsName() ? Find(Find(resources, "XObject"), name->GetName()) : nullptr;
            SDF::Obj* subtype = Find(xobj, "Subtype");
            if (xobj && xobj->IsStream() && subtype && subtype->IsName() &&
                std::string(subtype->GetName()) == "Form" && m_forms.insert(xobj).second) {
                SDF::Obj* own = Find(xobj, "Resources");
                Read(Decoded(xobj), own ? own : resources, depth + 1);
                m_forms.erase(xobj);
            }
        }
    }
}

// The normal appearances of a page's annotations, as a viewer shows them:
// hidden ones left out, a state dictionary read at /AS.
inline void ShownStrings::ReadAppearances(SDF::Obj* page) {
    SDF::Obj* annots = Find(page, "Annots");
    if (!annots || !annots->IsArray()) return;
    for (UInt32 i = 0; i < annots->Size(); ++i) {
        try {
            SDF::Obj* normal = ShownAppearance(annots->GetAt(i));
            if (normal) Read(Decoded(normal), Find(normal, "Resources"), 1);
        } catch (const Common::Exception&) {
        }
    }
}

inline void detail::CollectFonts(SDF::Obj* resources, std::vector<SDF::Obj*>& fonts, std::set<SDF::Obj*>& seen,
                                 int depth, int max_depth) {
    if (!resources || depth > max_depth || !seen.insert(resources).second) return;
    if (SDF::Obj* font_dict = Find(resources, "Font"); font_dict && font_dict->IsDict()) {
        for (auto it = font_dict->DictBegin(); it != font_dict->DictEnd(); ++it) {
            SDF::Obj* font = it->second ? it->second->Resolve(true) : nullptr;
            if (font && font->IsDict() && seen.insert(font).second) {
                fonts.push_back(font);
                CollectFonts(Find(font, "Resources"), fonts, seen, depth + 1, max_depth);  // Type 3 glyphs
            }
        }
    }
    if (SDF::Obj* xobjects = Find(resources, "XObject"); xobjects && xobjects->IsDict()) {
        for (auto it = xobjects->DictBegin(); it != xobjects->DictEnd(); ++it) {
            SDF::Obj* xobject = it->second ? it->second->Resolve(true) : nullptr;
            if (xobject && xobject->IsStream()) {
                CollectFonts(Find(xobject, "Resources"), fonts, seen, depth + 1, max_depth);
            }
        }
    }
}

inline void CollectPageFonts(SDF::Obj* page, std::vector<SDF::Obj*>& fonts, std::set<SDF::Obj*>& seen,
                             int max_depth) {
    detail::CollectFonts(Page::FindInheritedResources(page), fonts, seen, 0, max_depth);
    SDF::Obj* annots = Find(page, "Annots");
    if (!annots || !annots->IsArray()) return;
    for (UInt32 i = 0; i < annots->Size(); ++i) {
        SDF::Obj* normal = Find(Find(annots->GetAt(i), "AP"), "N");
        if (normal && normal->IsStream()) {
            detail::CollectFonts(Find(normal, "Resources"), fonts, seen, 1, max_depth);
        } else if (normal && normal->IsDict()) {
            for (auto it = normal->DictBegin(); it != normal->DictEnd(); ++it) {
                SDF::Obj* state = it->second ? it->second->Resolve(true) : nullptr;
                if (state && state->IsStream()) detail::CollectFonts(Find(state, "Resources"), fonts, seen, 1, max_depth);
            }
        }
    }
}

}  // namespace kzr::PDF::corpus
