/*
 * Walks an XML document with a pull parser and turns the entries it finds into handler calls.
 * ReadSubstConfig moves through the elements by raising and lowering the parser's level, and
 * ReadSubst interprets the attributes of one entry. Nothing is kept between entries, so the
 * handler hears of them as they are met.
 */
#include "PDF/Font/SubstConfigReader.h"

#include "Filters/FilterReader.h"
#include "PDF/Font/SubstituteLimits.h"
#include "XMLParserGen/XMLParser.h"

namespace kzr::PDF {

namespace {

// Changes ASCII letters alone, so the result does not depend on the locale and UTF-8 bytes pass
// through as they are.
std::string Lower(const char* text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The attributes of one subst element, by the state machine of the header.
void ReadSubst(const char* const* attributes, iSubstConfigHandler& handler) {
    // Once set, the state stays for the rest of the element: with name A, collection B and file f
    // in that order, f is registered for A and B is ignored.
    enum { e_none, e_named, e_collection } state = e_none;
    std::string remembered;
    for (const char* const* a = attributes; a[0] && a[1]; a += 2) {
        const std::string attribute = Lower(a[0]);
        if (state == e_none) {
            if (attribute == "name") {
                state = e_named;
                remembered = a[1];
            } else if (attribute == "collection") {
                state = e_collection;
                remembered = a[1];
            }
        } else if (attribute == "file") {
            if (state == e_named) {
                handler.OnSubstitute(remembered, a[1]);
            } else {
                handler.OnCollection(remembered, a[1]);
            }
        }
    }
}

}  // namespace

void ReadSubstConfig(Filters::FilterReader& input, iSubstConfigHandler& handler) {
    XML::XMLParser parser(&input, false, XML::ParseLimits{XML::kMaxXmlDepth, kMaxSubstConfigBytes});
    bool enabled = false;
    for (;;) {
        if (!parser.Advance()) {
            // Nothing is left at this level, so the walk resumes among the parent's siblings;
            // going below level 0 ends the document.
            parser.SetLevel(parser.GetLevel() - 1);
            if (parser.GetLevel() < 0) return;
            continue;
        }
        const std::string name = Lower(parser.GetName().c_str());
        if (enabled && name == "fonts") {
            // Its children are the entries; none of them is entered.
            parser.SetLevel(parser.GetLevel() + 1);
            while (parser.Advance())
                if (Lower(parser.GetName().c_str()) == "subst") ReadSubst(parser.GetAttributes(), handler);
            parser.SetLevel(parser.GetLevel() - 1);
            continue;
        }
        if (name == "config") enabled = true;
        parser.SetLevel(parser.GetLevel() + 1);
    }
}

}  // namespace kzr::PDF
