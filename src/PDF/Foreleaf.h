#pragma once
// The Foreleaf description: a document may carry a stream under the
// catalog's "__kzrPrime". A linearized save replaces its data with compact
// JSON telling the geometry of every page (runs of equal pages) and where
// the image data of each page thumbnail that names its page ("__kzrPrimePg")
// lies in the saved file. The linearization dictionary then points at the
// description ("__kzrPrStart", "__kzrPrSize", "__kzrPrTotalBytes").
//
// Nothing in the toolkit reads the description back.
#include <string>

#include "Common/KeyValueSerializerBase.h"
#include "Common/Types.h"

namespace kzr::SDF {
class Indirect;
class SDFDoc;
struct SaveContext;
}  // namespace kzr::SDF

namespace kzr::PDF {

struct LinInfo;

// A JSON writer with no white space: members and elements are separated by
// commas only. Keys and strings are escaped; numbers that are not finite
// are written as 0 (JSON has no form for them). The root value is the first
// one started or put.
class CompactJsonWriter final : public KeyValueSerializerBase {
public:
    CompactJsonWriter& PutString(StringRef key, StringRef value) override;
    CompactJsonWriter& PutNull(StringRef key) override;
    CompactJsonWriter& PutBool(StringRef key, bool value) override;
    CompactJsonWriter& PutInt32(StringRef key, Int32 value) override;
    CompactJsonWriter& PutUInt32(StringRef key, UInt32 value) override;
    CompactJsonWriter& PutDouble(StringRef key, double value) override;
    CompactJsonWriter& PutUInt64(StringRef key, UInt64 value) override;
    CompactJsonWriter& StartArray(StringRef key) override;
    CompactJsonWriter& EndArray() override;
    CompactJsonWriter& StartObject(StringRef key) override;
    CompactJsonWriter& EndObject() override;

    // The text so far; containers still open are closed first.
    const std::string& GetText();

private:
    // The separator and the key (when not empty) before a value.
    void Begin(StringRef key);
    void AppendQuoted(StringRef text);

    std::string m_text;
    // One byte per open container: '}' or ']'.
    std::string m_open;
    bool m_first = true;
};

// Writes the member "pages" into the writer's current object: one element
// per run of consecutive pages of equal geometry, each with "i" (first page
// number), "n" (pages in the run), "w" and "h" (displayed size) and "mtx"
// (the display matrix a, b, c, d, h, v). Pages compare equal when their
// normalised crop boxes and the images of the unit square under their
// display matrices agree after scaling by 432 and rounding.
void WriteForeleafPages(SDF::SDFDoc& doc, CompactJsonWriter& json);

// Replaces the Foreleaf object's data with the description for the offsets
// now recorded on the entries (page thumbnails, which the file holds before
// the Foreleaf object, must have theirs), records where that data lies in
// info.foreleaf_start / foreleaf_size, and answers the object's written
// length. A thumbnail naming a page with no record fails ("Failed to save
// viewer optimized PDF. There was a page data mismatch."). Lengths count
// numbers as the save's context writes them.
UInt64 CreateForeleafJson(SDF::SDFDoc& doc, LinInfo& info, SDF::Indirect& foreleaf,
                          SDF::SaveContext* context = nullptr);

}  // namespace kzr::PDF
