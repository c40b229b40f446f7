/*
 * Lookups for component descriptions. Fields, ops and routines are scanned in list order, so the
 * first of two equal names wins, while the registry searches its maps by name or type. An unknown
 * key gives nullptr, which callers must check for.
 */
#include "platform/core/class_info.h"

namespace platform {

const FieldInfo* ClassInfo::field(std::string_view n) const {
    for (auto& f : fields) {
        if (f.name == n) return &f;
    }
    return nullptr;
}

const OpInfo* ClassInfo::op(std::string_view n) const {
    for (auto& o : ops) {
        if (o.name == n) return &o;
    }
    return nullptr;
}

const RoutineInfo* ClassInfo::routine(std::string_view n) const {
    for (auto& r : routines) {
        if (r.name == n) return &r;
    }
    return nullptr;
}

const ClassInfo* ComponentRegistry::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

const ClassInfo* ComponentRegistry::find(std::type_index type) const {
    auto it = by_type_.find(type);
    return it == by_type_.end() ? nullptr : it->second;
}

}  // namespace platform
