#pragma once
// XML that a fuzz target wrote without an exception must parse: our own
// reader reads it to the end, else the target aborts with the text.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "XMLParserGen/XMLParser.h"

namespace kzr::fuzz {

inline void RequireWellFormedXml(const std::string& xml) {
    Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(xml.data()), xml.size());
    Filters::FilterReader reader(&input);
    try {
        XML::XMLParser parser(&reader, true);
        parser.ReadToEnd();
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        std::fprintf(stderr, "%s\n%s\n", e.GetMessage(), xml.c_str());
        std::abort();
    }
}

}  // namespace kzr::fuzz
