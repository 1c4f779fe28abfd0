/*
 * Turns an image dictionary into nodes under a template node: a box of the asked size holding one
 * image, whose source is a QR text, a URL or path, or a byte buffer. ProcessImage drives the work:
 * it reads both sizes, hides the placeholder, builds the box and the image, then lets
 * ProcessQrCode or ProcessImageUrl set the source, or hands over the buffer itself. The sizes are
 * read before the node is first changed, so a dictionary with a bad size leaves the tree as it
 * was.
 */
#include "Layout/Markup/TemplateImages.h"

#include <cmath>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/URIDataProvider.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Markup/SimpleTemplateNode.h"
#include "Layout/Markup/TemplateCss.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleImage.h"
#include "Layout/Model/SimpleTransformation.h"
#include "Layout/ResourcePolicy.h"

namespace kzr::Layout::Template {

// The key's own value wins and "size" stands in for one that is neither number nor text: with
// "width" 20 and "size" 30, the width is 20 and the height 30. A number or text that is out of
// range does not fall back on "size"; it fails.
double ReadImageWidthHeight(const SimpleTemplateNode& node, const WorkerVar& dict, const char* key,
                            const TemplateFillContext& context) {
    const WorkerVar value = dict.GetByKey(StringRef(key));
    double size = 0;
    if (value.IsNumber()) {
        size = value.AsDouble();
    } else if (value.IsString()) {
        size = ReadCSSLength(value.AsStringRef(), node.ResolvedTextStyle(), context.m_document.mp_units, StringRef("pt"));
    } else {
        const StringRef size_key(TemplateDict::Keyword::k_size);
        // The comparison ends the recursion: once the key is "size" itself, a value of the wrong
        // type fails below instead of calling again.
        if (StringRef(key) != size_key && dict.HasKey(size_key.ToString()))
            return ReadImageWidthHeight(node, dict, TemplateDict::Keyword::k_size, context);
        KZR_TEMPLATE_FAIL("false", "ReadImageWidthHeight", "Template error: Invalid type for image %s", key);
    }
    // The size becomes the box's: a negative one draws the image mirrored,
    // one past any page's length cannot be laid out.
    if (!(size >= 0 && size <= Limits::kMaxPageLength))
        KZR_TEMPLATE_FAIL("size >= 0 && size <= Limits::kMaxPageLength", "ReadImageWidthHeight",
                          "Template error: Invalid type for image %s", key);
    // The range test is written as a negated "inside" so that a NaN, for which both comparisons
    // are false, is refused as well.
    return size;
}

void ProcessImage(SimpleTemplateNode& node, const WorkerVar& dict, TemplateFillContext& context) {
    const WorkerVar qr_code = dict.GetByKey(StringRef("qr_code"));
    // "width" without "height" is not enough unless "size" is there to supply the other one.
    const bool has_size = (dict.HasKey(std::string(TemplateDict::Keyword::k_width)) &&
                           dict.HasKey(std::string(TemplateDict::Keyword::k_height))) ||
                          dict.HasKey(std::string(TemplateDict::Keyword::k_size));
    if (!has_size)
        KZR_TEMPLATE_FAIL("(dict.HasKey(TemplateDict::Keyword::k_width) && dict.HasKey(TemplateDict::Keyword::k_height)) "
                          "|| dict.HasKey(TemplateDict::Keyword::k_size)",
                          "ProcessImage",
                          "Template error: The %s directive requires '%s' and '%s' properties, or '%s' property",
                          qr_code.IsUndefined() ? "image_url" : "qr_code", TemplateDict::Keyword::k_width,
                          TemplateDict::Keyword::k_height, TemplateDict::Keyword::k_size);
    const double width = ReadImageWidthHeight(node, dict, TemplateDict::Keyword::k_width, context);
    const double height = ReadImageWidthHeight(node, dict, TemplateDict::Keyword::k_height, context);

    // The placeholder is hidden, not removed, and only the first child is treated so. The box is
    // then appended as the last child.
    if (iContentElement* placeholder = node.FirstChild()) placeholder->SetFlags(Layout::TemplateFlags::kHidden);
    SimpleBox* box = node.AddBox(ChildPosition::End());
    if (!box) KZR_TEMPLATE_FAIL("box", "ProcessImage", "Template error: The image box cannot be inserted");
    box->SetFlags(Layout::TemplateFlags::kTemplateInserted);
    box->SetWidth(width);
    box->SetHeight(height);
    SimpleImage* image = box->AddImage(ChildPosition::End());
    if (!image) KZR_TEMPLATE_FAIL("image", "ProcessImage", "Template error: The image cannot be inserted");
    image->SetFlags(Layout::TemplateFlags::kTemplateInserted);
    image->SetWidth(box->GetWidth());
    image->SetHeight(box->GetHeight());
    if (const auto& names = node.GetTag().m_names)
        image->SetTemplateBox(StringRef(JoinTemplateNames(names->NamesFor(TypeId::kImage))));

    // The order of the tests is the precedence: "qr_code" wins over "image_url", and the buffer is
    // used only when neither is defined.
    if (!qr_code.IsUndefined()) {
        ProcessQrCode(node, qr_code, dict, *box, *image);
        return;
    }
    const WorkerVar url = dict.GetByKey(StringRef("image_url"));
    if (!url.IsUndefined()) {
        ProcessImageUrl(node, url, *image);
        return;
    }
    // The image keeps a handle on the buffer: the bytes are shared, and stay
    // valid for the image and its clones however long the data lives.
    image->SetSharedData(dict.GetByKey(StringRef("_kzr_image_buffer")));
}

void ProcessImageUrl(SimpleTemplateNode&, const WorkerVar& value, SimpleImage& image) {
    if (!value.IsString())
        KZR_TEMPLATE_FAIL("image_url.is_string()", "ProcessImageUrl",
                          "Template error: The image_url property must be a string");
    const StringRef text = value.AsStringRef();
    image.SetName(text);
    // A URL goes through the shared provider, a path stays with the
    // document's; either way the document's policy decides what is read.
    if (HasUriScheme(text.ToString())) image.SetDataProvider(&GetURIDataProvider());
}

// Expects the box to have its final width and height already, because the scale is worked out from
// them.
void ProcessQrCode(SimpleTemplateNode&, const WorkerVar& qr_code, const WorkerVar& dict, SimpleBox& box,
                   SimpleImage& image) {
    if (!qr_code.IsString())
        KZR_TEMPLATE_FAIL("qr_code_data.is_string()", "ProcessQrCode",
                          "Template error: The qr_code property must be a string");
    if (qr_code.AsStringRef().empty())
        KZR_TEMPLATE_FAIL("!qr_code_data.AsStringRef().empty()", "ProcessQrCode",
                          "Template error: The qr_code property must be non-empty");
    const double width = box.GetWidth();
    const double height = box.GetHeight();
    // The code is stretched through the box's transformation: 100 wide and 50 high gives a
    // vertical scale of 0.5. A square box needs none, and a zero width is left out because it
    // would divide by zero.
    if (width != height && width != 0) box.GetOrCreateTransformation()->Scale(1.0, height / width);
    const double level = ReadEccLevel(dict.GetByKey(StringRef("error_correction_level")));
    image.SetProperty(Prop::QRCodeData, PropertyValue::String(qr_code.AsStringRef()), -1);
    image.SetProperty(Prop::ECCLevel, PropertyValue::Number(level), -1);
}

// The result is the letter's index in "LMQH", so "H" gives 3 and undefined gives the same level as
// "Q". Lower case letters and digits given as text, such as "2", match no letter and fail.
Int32 ReadEccLevel(const WorkerVar& value) {
    if (value.IsUndefined()) return 2;
    if (value.IsString()) {
        const StringRef text = value.AsStringRef();
        static const char kLetters[] = "LMQH";
        if (text.size() == 1) {
            for (Int32 i = 0; i < 4; ++i)
                if (text[0] == kLetters[i]) return i;
        }
    } else if (value.IsNumber()) {
        const Int32 level = value.AsInt();
        if (level >= 0 && level <= 3) return level;
    }
    KZR_TEMPLATE_FAIL("false", "ReadEccLevel",
                      "Template error: The %s property must be one of: 'L' or 0 (lowest error correction), 'M' or 1, "
                      "'Q' or 2, or 'H' or 3 (highest error correction).",
                      "error_correction_level");
}

}  // namespace kzr::Layout::Template
