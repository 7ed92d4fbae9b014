/*
 * Compares two enum names, ignoring case and any '_', '-' or space, so "LEFT_ARM" matches
 * "leftArm".
 */
#include "platform/engine/enum_names.h"

#include <cctype>

namespace zv {

namespace detail {

bool SameEnumName(std::string_view stored, std::string_view given) {
    auto next = [](std::string_view t, size_t& i) -> int {
        while (i < t.size() && (t[i] == '_' || t[i] == '-' || t[i] == ' '))
            ++i;
        // The -1 for the end differs from any character, so a name never matches its own prefix.
        return i < t.size() ? std::toupper(static_cast<unsigned char>(t[i++])) : -1;
    };
    size_t i = 0, j = 0;
    for (;;) {
        const int a = next(stored, i), b = next(given, j);
        if (a != b)
            return false;
        if (a < 0)
            return true;
    }
}

}  // namespace detail

}  // namespace zv
