#pragma once
// Helpers of the content-writer tests: content read from a one-page file
// and written back into a new stream, with the bytes shown with a line
// break for each carriage return.
#include <string>

#include "Filters/FilterReader.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "ReaderTestUtil.h"
#include "SDF/Obj.h"

namespace kzr::PDF::testing {

// The decoded data of a stream.
inline std::string StreamText(SDF::Obj* stream) {
    Filters::FilterPtr data = stream->Resolve(true)->GetDecodedStream();
    Filters::FilterReader reader(data.get());
    std::string out;
    for (int c; (c = reader.Get()) >= 0;) out.push_back(static_cast<char>(c));
    return out;
}

// Carriage returns shown as line breaks.
inline std::string Lines(std::string text) {
    for (char& c : text) {
        if (c == '\r') c = '\n';
    }
    return text;
}

// Every element of page 1 (forms not entered) written into a new stream of
// the same document; the stream is returned.
inline SDF::Obj* RewritePage(PDFDoc& doc, ElementWriter& writer) {
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    writer.Begin(*doc.GetSDFDoc(), false);
    while (Element* e = reader.Next()) writer.WriteElement(*e);
    return writer.End();
}

// The written text of the content of a page with these resources.
inline std::string Rewritten(const std::string& content, const std::string& resources = "<< >>",
                             const std::map<unsigned, std::string>& extra = {}) {
    PDFDoc doc = OpenFile(ReaderFile(content, resources, extra));
    ElementWriter writer;
    return Lines(StreamText(RewritePage(doc, writer)));
}

}  // namespace kzr::PDF::testing
