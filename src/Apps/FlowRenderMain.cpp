// flow-render: flow documents from the command line, the measuring tool of
// the flow layout's property streams. Built with the program and not
// installed.
//   flow-render [--flags N] -o OUT FILE
// reads FILE, a flow document in the properties form (JSON, as a tree
// serializer writes it: the root group's properties, its sections and their
// content, named objects under "Resources"), rebuilds the document through
// the objects' settable properties and writes it back as OUT with the
// writing flags N (0 by default; 1 writes every value, also defaults).
//   flow-render --dump-tree FILE
// writes the document's structure dump on standard output instead.
//   flow-render --elements [--allow-files DIR] -o OUT.pdf FILE
// replays FILE, an element stream in its JSON form (Layout/Stream/
// ElementStreamJson.h), through a recorder into the PDF output in page mode
// and saves the new document as OUT.pdf; font files named in FILE are read
// only under DIR.
// --help (-h) writes the usage; a failure is one line "flow-render: ..." on
// standard error. Exit status: 0 done (also after --help), 1 bad arguments,
// 2 FILE could not be read (missing, too large, malformed JSON, an unknown
// type) or OUT not written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "Apps/ToolMain.h"
#include "Common/RefCounted.h"
#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/FlowDocumentProperties.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/ResourcePolicy.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/ElementStreamJson.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

constexpr const char* kName = "flow-render";
constexpr const char* kUsage =
    "Usage: flow-render [--flags N] -o OUT FILE | flow-render --dump-tree FILE\n"
    "  -o OUT       the document read from FILE (properties JSON) written back as OUT with the writing flags N\n"
    "  --dump-tree  the document's structure dump on standard output\n"
    "  --elements [--allow-files DIR] -o OUT.pdf FILE: the element stream FILE (JSON) as a new PDF, fonts and images read under DIR";

bool ReadInput(const std::string& path, std::string& text) {
    if (!Apps::CheckInputFile(kName, path)) return false;
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<unsigned long long>(size) > Layout::Limits::kMaxPropertyStreamBytes) {
        Apps::WriteFileProblem(kName, path, size < 0 ? "cannot be read" : "is larger than the limit of 64 MiB");
        return false;
    }
    in.seekg(0, std::ios::beg);
    text.resize(static_cast<std::size_t>(size));
    if (size && !in.read(&text[0], size)) {
        Apps::WriteFileProblem(kName, path, "cannot be read");
        return false;
    }
    return true;
}

bool WriteOutput(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (out) out.close();
    if (!out) {
        Apps::WriteFileProblem(kName, path, std::string("cannot be written: ") + std::strerror(errno));
        return false;
    }
    return true;
}

// The element stream in text, recorded and replayed into a page-mode PDF
// output on a new document, saved at output.
int RenderElements(const std::string& input, const std::string& text, const std::string& output,
                   const std::string& files) {
    Layout::ResourcePolicy policy;
    if (!files.empty() && !policy.AllowFilesUnder(files)) {
        return Apps::ArgumentError(kName, "no folder " + files);
    }
    auto sdf = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    PDF::PDFDoc doc(sdf.Get());
    {
        PDF::ElementWriter writer;
        PDF::FlowToPDFStream stream(doc, writer);
        stream.SetPageMode(true);
        stream.SetImagePolicy(policy);
        // The stream is recorded first and replayed as records, as the
        // layout's own content reaches the output.
        Layout::ElementStreamJsonReader reader(&policy);
        reader.RequirePages(true);
        Layout::ContentBufferSink recorder;
        try {
            reader.Replay(StringRef(text.data(), static_cast<UInt32>(text.size())), recorder);
            stream.AddElements(static_cast<const Layout::ContentBufferSink&>(recorder).SavedStream(false));
            // A stream that leaves its last page open still gets that page.
            if (stream.IsPageOpen()) stream.EndPage();
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            Apps::WriteFileProblem(kName, input, Apps::ProblemText(e));
            return Apps::kToolUnreadable;
        }
    }
    // A new document records when it was made: the same input must give the
    // same bytes, so the dates go.
    if (SDF::Obj* info = sdf->GetTrailer()->FindObj(SDF::Name("Info")); info && info->IsDict()) {
        info->Erase(SDF::Name("CreationDate"));
        info->Erase(SDF::Name("ModDate"));
    }
    return Apps::SaveDocument(kName, doc, output) ? 0 : Apps::kToolUnreadable;
}

int Run(int argc, char** argv) {
    std::string input, output, files;
    UInt32 flags = 0;
    bool dump = false;
    bool elements = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (Apps::IsHelpOption(arg)) return Apps::ShowUsage(kUsage);
        if (arg == "--dump-tree") {
            dump = true;
        } else if (arg == "--elements") {
            elements = true;
        } else if (arg == "-o" || arg == "--flags" || arg == "--allow-files") {
            if (i + 1 >= argc) return Apps::UsageError(kUsage);
            const char* value = argv[++i];
            if (arg == "-o") {
                output = value;
                continue;
            }
            if (arg == "--allow-files") {
                files = value;
                continue;
            }
            char* end = nullptr;
            errno = 0;
            const unsigned long n = std::strtoul(value, &end, 10);
            if (!*value || *end || errno || n > 0xFFFFFFFFul || value[0] == '-') {
                return Apps::ValueError(kName, "a number of writing flags", value);
            }
            flags = static_cast<UInt32>(n);
        } else if (!arg.empty() && arg[0] == '-') {
            return Apps::ArgumentError(kName, "unknown option " + arg);
        } else if (input.empty()) {
            input = arg;
        } else {
            return Apps::UsageError(kUsage);
        }
    }
    if (input.empty() || dump == !output.empty() || (elements && dump) || (!elements && !files.empty())) {
        return Apps::UsageError(kUsage);
    }

    std::string text;
    if (!ReadInput(input, text)) return Apps::kToolUnreadable;
    if (elements) return RenderElements(input, text, output, files);
    Layout::SimpleFlowDocument document;
    try {
        Layout::ReadFlowDocument(text, document);
    } catch (const Common::Exception& e) {
        // Running out of memory is no fault of the file.
        if (Common::IsResourceFailure(e)) throw;
        Apps::WriteFileProblem(kName, input, Apps::ProblemText(e));
        return Apps::kToolUnreadable;
    }
    if (dump) {
        std::cout << Layout::DumpFlowDocument(document);
        std::cout.flush();
        return std::cout ? 0 : Apps::kToolUnreadable;
    }
    return WriteOutput(output, Layout::WriteFlowDocument(document, flags)) ? 0 : Apps::kToolUnreadable;
}

}  // namespace

int main(int argc, char** argv) {
    return kzr::Apps::RunTool(kName, &Run, argc, argv);
}
