/*
 * Names a direct object by the keys and indexes leading to it, and walks such a path back to an
 * object. FindDirectPath resolves the parent and runs PathSearch, which keeps its own stack of
 * open containers and edits the caller's path as it goes. Between visits the path holds one step
 * fewer than there are frames, because the root has no step. FollowDirectPath needs no search: it
 * takes one step at a time and gives up with null at the first that does not fit.
 */
#include "SDF/DirectPath.h"

#include "Common/Exception.h"
#include "SDF/Name.h"
#include "SDF/SDFLimits.h"

namespace kzr::SDF {

namespace {

constexpr const char* kFile = "SDF/DirectPath";

// A container whose children are being visited.
struct Frame {
    const Obj* obj;
    bool is_array;
    UInt32 next_index;
    ConstDictIterator next_entry;
    ConstDictIterator end_entry;
};

// The search, without recursion: frames[i] is the container reached by the
// first i steps of the path.
class PathSearch {
public:
    PathSearch(const Obj* target, DirectPath& path) : mp_target(target), m_path(path) {}

    // For a root {K: [x, target]}, the steps grow to K, 0; x does not match, so 0 is popped, 1 is
    // pushed and the match leaves K, 1 in the path.
    bool Run(const Obj* root) {
        if (Enter(root)) return true;
        while (!m_frames.empty()) {
            Frame& frame = m_frames.back();
            const Obj* child = nullptr;
            if (frame.is_array) {
                if (frame.next_index >= frame.obj->Size()) {
                    Leave();
                    continue;
                }
                DirectPathStep step;
                step.m_kind = Obj::e_array;
                step.m_index = frame.next_index;
                m_path.push_back(std::move(step));
                // The position advances before Enter is called, since pushing a frame there may
                // move the vector's storage and leave the frame reference dangling.
                child = frame.obj->GetAt(frame.next_index++);
            } else {
                if (frame.next_entry == frame.end_entry) {
                    Leave();
                    continue;
                }
                DirectPathStep step;
                step.m_kind = Obj::e_dict;
                step.m_key = frame.next_entry->first->GetNameText();
                m_path.push_back(std::move(step));
                child = frame.next_entry->second;
                ++frame.next_entry;
            }
            const std::size_t frames_before = m_frames.size();
            if (Enter(child)) return true;
            // A container entered keeps its step until it is left.
            if (m_frames.size() == frames_before) m_path.pop_back();
        }
        return false;
    }

private:
    // True when obj is the target; a container is pushed for visiting.
    bool Enter(const Obj* obj) {
        // Indirects are turned away before the comparison, so a target that is itself an Indirect
        // is not found.
        if (!obj || obj->IsIndirect()) return false;
        if (obj == mp_target) return true;
        const bool is_array = obj->IsArray();
        if (!is_array && !obj->IsDict() && !obj->IsStream()) return false;
        // Tested after the match, so a target lying just past the limit is still found; only
        // another container to be opened there fails.
        if (m_frames.size() >= kMaxNestingDepth) {
            Common::Report<Common::Exception>({"depth < kMaxNestingDepth", __LINE__, kFile,
                                                   "FindDirectPath"}, "%s",
                                                   "Exceeds maximum nesting level");
        }
        Frame frame{obj, is_array, 0, {}, {}};
        if (!is_array) {
            frame.next_entry = obj->DictBegin();
            frame.end_entry = obj->DictEnd();
        }
        m_frames.push_back(frame);
        return false;
    }

    void Leave() {
        m_frames.pop_back();
        // The root frame is left with an empty path, as no step led to it.
        if (!m_path.empty()) m_path.pop_back();
    }

    const Obj* mp_target;
    DirectPath& m_path;
    std::vector<Frame> m_frames;
};

}  // namespace

// Only the field belonging to the kind is compared, so two dictionary steps with the same key are
// equal whatever their indexes.
bool operator<(const DirectPathStep& a, const DirectPathStep& b) noexcept {
    if (a.m_kind != b.m_kind) return a.m_kind < b.m_kind;
    if (a.m_kind == Obj::e_dict) return a.m_key < b.m_key;
    if (a.m_kind == Obj::e_array) return a.m_index < b.m_index;
    return false;
}

void FindDirectPath(Obj* parent, const Obj* target, DirectPath& path) {
    const Obj* root = parent && parent->IsIndirect() ? parent->Resolve(true) : parent;
    bool found = false;
    try {
        found = PathSearch(target, path).Run(root);
    } catch (...) {
        // A search cut short by an exception leaves the steps of its open containers behind; they
        // are dropped before rethrowing.
        path.clear();
        throw;
    }
    if (!found) {
        path.clear();
        Common::Report<Common::Exception>({
            "v.m_done", __LINE__, kFile, "FindDirectPath"}, "%s",
            "Could not locate the object within its parent indirect object");
    }
}

Obj* FollowDirectPath(Obj* obj, const DirectPath& path) {
    for (const DirectPathStep& step : path) {
        // Runs before each step, so the object reached by the last step is returned untested.
        if (!obj || (obj->IsIndirect() && obj->IsFree())) return nullptr;
        if (step.m_kind == Obj::e_array) {
            if (!obj->IsArray()) return nullptr;
            // An index no array can reach fails as any index past the end.
            const UInt32 index = step.m_index >= 0 && UInt64(step.m_index) < 0xFFFFFFFFu
                                     ? static_cast<UInt32>(step.m_index)
                                     : 0xFFFFFFFFu;
            obj = obj->GetAt(index);
        } else if (step.m_kind == Obj::e_dict) {
            if (!obj->IsDict() && !obj->IsStream()) return nullptr;
            obj = obj->FindObj(Name(step.m_key));
        } else {
            return nullptr;
        }
    }
    return obj;
}

}  // namespace kzr::SDF
