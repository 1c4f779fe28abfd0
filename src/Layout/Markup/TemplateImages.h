#pragma once
// Images and QR codes of template nodes: a dictionary with "image_url",
// "qr_code" or "_kzr_image_buffer" hides the node's placeholder and appends
// a box of the asked size holding an image node. Nothing is read here: the
// image loads its source when it is laid out, through its document's
// resource policy (data URIs only unless the caller allows files under a
// folder or the network), and a byte buffer is shared with the data, held
// by the image for as long as it lives.
#include "Common/Types.h"
#include "Common/WorkerVar.h"

namespace kzr::Layout {
class SimpleBox;
class SimpleImage;
class SimpleTemplateNode;
struct TemplateFillContext;
}  // namespace kzr::Layout

namespace kzr::Layout::Template {

// The keys of an image dictionary.
struct TemplateDict {
    struct Keyword {
        static constexpr const char* k_width = "width";
        static constexpr const char* k_height = "height";
        static constexpr const char* k_size = "size";
    };
};

void ProcessImage(SimpleTemplateNode& node, const WorkerVar& dict, TemplateFillContext& context);
// Points: a number as it is, a text as a CSS length (default unit pt); any
// other value falls back on "size" (for "width" and "height").
double ReadImageWidthHeight(const SimpleTemplateNode& node, const WorkerVar& dict, const char* key,
                            const TemplateFillContext& context);
void ProcessImageUrl(SimpleTemplateNode& node, const WorkerVar& value, SimpleImage& image);
void ProcessQrCode(SimpleTemplateNode& node, const WorkerVar& qr_code, const WorkerVar& dict, SimpleBox& box,
                   SimpleImage& image);
// "L", "M", "Q", "H" or 0 to 3 (a double rounded); undefined gives 2.
Int32 ReadEccLevel(const WorkerVar& value);

}  // namespace kzr::Layout::Template
