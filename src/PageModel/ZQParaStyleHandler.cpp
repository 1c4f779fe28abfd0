#include "PageModel/ZQParaStyle.h"

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQAtom.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kzr::PageModel {

namespace {

// The page model's debug log writes nothing; its messages mark the call points.
void DebugLog(const char*, ...) {}

ZQObj* GetOf(ZQDict* dict, const char* key, std::uint8_t kind) {
    if (!dict) return nullptr;
    return zqDictGetObj(dict, key, kind);
}

ZQDict* DictOf(ZQDict* dict, const char* key) {
    ZQObj* v = GetOf(dict, key, kZQDict);
    return v ? v->val.dict : nullptr;
}

const char* NameOf(ZQDict* dict, const char* key) {
    ZQObj* v = GetOf(dict, key, kZQName);
    return v ? v->val.name : nullptr;
}

bool IntOf(ZQDict* dict, const char* key, std::int64_t* out) {
    ZQObj* v = GetOf(dict, key, kZQInt);
    if (!v) return false;
    *out = zqObjGetInt(v);
    return true;
}

std::int64_t Abs(std::int64_t v) { return v < 0 ? -v : v; }

int Append(ZQArray* list, ZQDict* dict) {
    if (!list) return vqnGetError() ? vqnGetError() : kVqnNoMemory;
    ZQObj value{};
    return zqArrayAppend(list, zqObjMakeDict(&value, dict));
}

// Whether a galley of another page already has this number.
bool NumberTaken(ZQDoc* doc, std::int64_t number, std::int32_t pageNumber) {
    ZQArray* galleys = zqDocStyleList(doc, "Galley");
    for (std::int32_t k = 0; k < zqArrayCount(galleys); ++k) {
        ZQObj* item = zqArrayGet(galleys, k);
        ZQDict* g = item && item->kind == kZQDict ? item->val.dict : nullptr;
        std::int64_t id = 0, pg = 0;
        if (!g || !IntOf(g, "ID", &id) || Abs(id) != number) continue;
        if (IntOf(g, "Pg", &pg) && pg != pageNumber) return true;
    }
    return false;
}

int HandleGalley(ZQParseContext* context, ZQDoc* doc, ZQStyleLists* lists, ZQDict* galley) {
    const std::int32_t pageNumber = zqPageNumber(context->page);
    std::int64_t id = 0;
    if (IntOf(galley, "ID", &id)) {
        std::int64_t number = Abs(id);
        const bool taken = NumberTaken(doc, number, pageNumber);
        if (taken) DebugLog("Masking multiply defined GID: %d\n", static_cast<int>(id));
        if (taken || lists->renumberGalleys) {
            number = zqDocNextNumber(doc);
            if (zqStylePutInt(galley, "ID", static_cast<std::int32_t>(number))) return vqnGetError();
            // The neighbours named the old number.
            if (GetOf(galley, "NextID", kZQInt)) zqStylePutObj(galley, "NextID", nullptr);
            if (GetOf(galley, "PrevID", kZQInt)) zqStylePutObj(galley, "PrevID", nullptr);
        }
        if (zqStylePutInt(galley, "Pg", pageNumber)) return vqnGetError();
        context->galleyNumber = static_cast<std::uint32_t>(number);
        if (number > lists->largestGalley) lists->largestGalley = static_cast<std::uint32_t>(number);
    }
    return Append(zqDocStyleList(doc, "Galley"), galley);
}

int HandlePara(ZQParseContext* context, ZQDoc* doc, ZQStyleLists* lists, ZQDict* para) {
    const char* name = NameOf(para, "Name");
    if (!name) {
        DebugLog("Missing name for morwen para\n");
        ++lists->readResets;
        VQN_SET_ERROR(kVqnNoSuchObject, "Name for para");
        return kVqnNoSuchObject;
    }
    ZQDict* resources = DictOf(context->page ? context->page->pageDict : nullptr, "Resources");
    ZQDict* style = DictOf(DictOf(resources, "Para"), name);
    if (!style) {
        DebugLog("Ignoring - Missing resources for morwen %s\n", name);
        return vqnClearError();
    }
    return zqStyleRegister(&context->lastParaStyle, doc, style);
}

}  // namespace

int zqStyleHandleDict(ZQParseContext* context, ZQDict* dict) {
    const char* type = NameOf(dict, "Type");
    if (!context || !type) return vqnClearError();
    ZQDoc* doc = context->doc ? context->doc : (context->page ? context->page->doc : nullptr);
    ZQStyleLists* lists = zqDocStyleLists(doc);
    if (!lists) return vqnGetError();
    if (context->page) context->page->stylesPresent = 1;
    // A dictionary read with a page lives in the page's pool; the lists outlive it.
    ZQDict* kept = zqDocKeepDict(doc, dict);
    if (!kept) return vqnGetError() ? vqnGetError() : kVqnNoMemory;

    if (std::strcmp(type, "Galley") == 0) return HandleGalley(context, doc, lists, kept);
    if (std::strcmp(type, "Field") == 0) return Append(zqDocStyleList(doc, "Field"), kept);
    if (std::strcmp(type, "Para") == 0) return HandlePara(context, doc, lists, kept);
    if (std::strcmp(type, "TextAttribs") == 0) {
        context->lastTextAttribs = kept;
        return vqnClearError();
    }
    DebugLog("** Possible uknown style type: %s\n", type);
    return Append(zqDocStyleList(doc, type), kept);
}

}  // namespace kzr::PageModel
