// emf-to-pdf: one EMF picture converted into a PDF form and placed on a new
// page of the target box's size. The road to the converter until the flow
// output places pictures itself; built with the program, not installed.
//   emf-to-pdf IN.emf|IN.wmf OUT.pdf [--box x1 y1 x2 y2]
// The default box is the picture's frame at the origin (its EMR_HEADER's
// rclFrame; a WMF's from its EMF rewriting), 0 0 612 792 when the frame is
// empty or past the largest page; the picture is fitted into the box
// keeping its aspect. --help (-h) writes the usage; a failure is one line
// "emf-to-pdf: ..." on standard error. Exit status: 0 the whole picture
// converted, 1 bad arguments, 2 the input could not be read or converted
// (no EMF header), 3 the file was written but some records were not
// converted (the first distinct warnings, one line each, name them). A WMF
// is rewritten as EMF first.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Apps/ToolMain.h"
#include "Common/Exception.h"
#include "Common/RefCounted.h"
#include "Common/WarningCapture.h"
#include "PDF/DocSupport.h"
#include "PDF/EMF/EMF_ConvertBase.h"
#include "PDF/EMF/EmfRecord.h"
#include "PDF/EMF/WMF2EMF.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

constexpr const char* kName = "emf-to-pdf";
constexpr const char* kUsage = "Usage: emf-to-pdf IN.emf|IN.wmf OUT.pdf [--box x1 y1 x2 y2]";
constexpr int kPartial = 3;

bool ParseNumber(const char* text, double& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text, &end);
    return end != text && *end == 0 && errno == 0 && std::isfinite(out);
}

// The frame of the header in points; false when there is no header or the
// frame is empty or larger than a page may be.
bool FrameBox(const std::vector<UInt8>& bytes, PDF::Rect& box) {
    std::vector<UInt8> rewritten;
    const std::vector<UInt8>* emf = &bytes;
    if (!bytes.empty() && PDF::IsWMFData(bytes.data(), bytes.size())) {
        rewritten = PDF::EMF::ConvertWmfToEmf(bytes.data(), bytes.size()).emf;
        emf = &rewritten;
    }
    if (emf->empty()) return false;
    const PDF::EMF::EmfRecord header(emf->data(), emf->size());
    Int32 frame[4];
    if (!header.IsWhole() || header.Type() != 1) return false;
    for (int k = 0; k < 4; ++k) {
        if (!header.ReadI32(24 + 4 * UInt64(k), frame[k])) return false;
    }
    // rclFrame in 0.01 mm; the largest page side is 14,400 points.
    const double w = std::fabs(double(frame[2]) - frame[0]) * 72 / 2540;
    const double h = std::fabs(double(frame[3]) - frame[1]) * 72 / 2540;
    if (!(w >= 1 && h >= 1 && w <= 14400 && h <= 14400)) return false;
    box = PDF::Rect(0, 0, w, h);
    return true;
}

int Run(int argc, char** argv) {
    std::vector<std::string> paths;
    PDF::Rect box(0, 0, 612, 792);
    bool box_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (Apps::IsHelpOption(arg)) return Apps::ShowUsage(kUsage);
        if (arg == "--box") {
            if (argc - i < 5) return Apps::ArgumentError(kName, "--box needs four numbers");
            double v[4];
            for (int k = 0; k < 4; ++k) {
                if (!ParseNumber(argv[i + 1 + k], v[k])) {
                    return Apps::ValueError(kName, "--box takes numbers", argv[i + 1 + k]);
                }
            }
            box = PDF::Rect(v[0], v[1], v[2], v[3]);
            box.Normalize();
            if (!(box.Width() > 0 && box.Height() > 0)) {
                return Apps::ArgumentError(kName, "--box needs a width and a height above 0");
            }
            box_given = true;
            i += 4;
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') return Apps::ArgumentError(kName, "unknown option " + arg);
        paths.push_back(arg);
    }
    if (paths.size() != 2) return Apps::UsageError(kUsage);
    const std::string& input = paths[0];
    if (!Apps::CheckInputFile(kName, input)) return Apps::kToolUnreadable;
    std::ifstream in(input, std::ios::binary);
    const std::vector<UInt8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        Apps::WriteFileProblem(kName, input, std::string("cannot be read: ") + std::strerror(errno));
        return Apps::kToolUnreadable;
    }

    if (!box_given) FrameBox(bytes, box);

    auto sdf = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    PDF::PDFDoc doc(sdf.Get());
    PDF::PDFDoc::PagePushBack(*sdf, PDF::Page(PDF::CreateBlankPageDict(*sdf, box)));
    PDF::EMF::EMF2PDF_Base converter(*sdf);
    PDF::EMF::EMF_ConvertOptions options;
    PDF::EMF::SetEmfDefaults(options);
    options.m_targetBox = box;
    options.m_pictureName = input;
    PDF::EMF::EmfOutcome outcome = PDF::EMF::EmfOutcome::e_failed;
    static const UInt8 kNoBytes = 0;
    Common::WarningCapture warnings;
    try {
        converter.ReadAndPlace(doc.GetPage(1), bytes.empty() ? &kNoBytes : bytes.data(), bytes.size(), options,
                               outcome);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Apps::WriteFileProblem(kName, input, Apps::ProblemText(e));
        return Apps::kToolUnreadable;
    }
    if (outcome == PDF::EMF::EmfOutcome::e_failed) {
        Apps::WriteFileProblem(kName, input, "is not an EMF picture (no EMR_HEADER record)");
        return Apps::kToolUnreadable;
    }
    // The same input gives the same bytes: no dates.
    if (SDF::Obj* info = sdf->GetTrailer()->FindObj(SDF::Name("Info")); info && info->IsDict()) {
        info->Erase(SDF::Name("CreationDate"));
        info->Erase(SDF::Name("ModDate"));
    }
    if (!Apps::SaveDocument(kName, doc, paths[1])) return Apps::kToolUnreadable;
    if (outcome == PDF::EMF::EmfOutcome::e_partial) {
        Apps::WriteFileProblem(kName, input, "some records were not converted; the rest is in " + paths[1]);
        // What was lost, each message once, the picture's name (the input
        // path ending the messages) left out.
        constexpr std::size_t kShown = 5;
        std::vector<std::string> shown;
        std::size_t more = 0;
        for (std::string message : warnings.Messages()) {
            if (message.size() > input.size() && message.compare(message.size() - input.size(), input.size(), input) == 0)
                message.erase(message.size() - input.size());
            while (!message.empty() && message.back() == ' ') message.pop_back();
            if (message.empty() || std::find(shown.begin(), shown.end(), message) != shown.end()) continue;
            if (shown.size() < kShown)
                shown.push_back(message);
            else
                ++more;
        }
        for (const std::string& message : shown) Apps::WriteFileProblem(kName, input, message);
        if (more > 0) Apps::WriteFileProblem(kName, input, "and " + std::to_string(more) + " other warnings");
        return kPartial;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return kzr::Apps::RunTool(kName, &Run, argc, argv); }
