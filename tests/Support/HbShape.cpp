/*
 * Runs hb-shape on a text and a font and turns its JSON answer into glyph records. The text is
 * passed in a file, and direction and features are added only when set. The raw output is kept
 * even when the run or the parsing fails, with ok left false, so that a test can show it.
 */
#include "Support/HbShape.h"

#include "Common/StringRef.h"
#include "Common/WorkerVar.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"

namespace kzr::support {

Int64 HbShapeResult::TotalAdvance() const {
    Int64 total = 0;
    for (const HbShapeGlyph& g : glyphs) total += g.x_advance;
    return total;
}

HbShapeResult RunHbShape(const HbShapeRequest& request) {
    ScratchDir dir("kzr-hb-shape");
    std::vector<std::string> argv = {"env", "LC_ALL=C", "hb-shape", "--font-funcs=ft",
                                     "--font-size=" + std::to_string(request.font_size), "--no-glyph-names", "-O",
                                     "json", "--text-file=" + dir.Write("text.txt", request.text)};
    if (request.utf8_clusters) argv.push_back("--utf8-clusters");
    if (!request.direction.empty()) argv.push_back("--direction=" + request.direction);
    if (!request.features.empty()) argv.push_back("--features=" + request.features);
    argv.push_back(request.font_file);
    // Standard error is dropped, because a warning mixed into the output would break the JSON.
    const CommandResult r = RunCommand(argv, ErrorOutput::e_discard);
    HbShapeResult out;
    out.output = r.output;
    if (!r.ran || r.status != 0) return out;
    const WorkerVar json = WorkerVar::FromJson(StringRef(r.output));
    if (!json.IsArray()) return out;
    for (UInt32 i = 0; i < json.Size(); ++i) {
        const WorkerVar& g = json.At(i);
        // "g" can be read as a number because glyph names are switched off above.
        out.glyphs.push_back({static_cast<UInt32>(g.GetByKey(StringRef("g")).AsInt()),
                              static_cast<UInt32>(g.GetByKey(StringRef("cl")).AsInt()),
                              static_cast<Int64>(g.GetByKey(StringRef("ax")).AsInt())});
    }
    out.ok = true;
    return out;
}

}  // namespace kzr::support
