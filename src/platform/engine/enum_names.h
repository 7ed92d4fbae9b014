// One table per enumeration maps its values to their names and back and checks a number
// read from outside: `ZV_ENUM_NAMES` declares the table next to the enumeration, and record
// readers, the command line and logs all go through the functions here.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zv {

template <class E>
struct EnumEntry {
    E value;
    std::string_view name;  // as stored in song sources and tables: "PIANO_TILES"
};

// Specialised for each named enumeration: `type` and `entries`.
template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = requires {
    EnumNames<E>::type;
    EnumNames<E>::entries;
};

template <NamedEnum E>
constexpr std::optional<std::string_view> NameOf(E v) {
    for (const EnumEntry<E>& e : EnumNames<E>::entries)
        if (e.value == v)
            return e.name;
    return std::nullopt;
}

// Whether a number read from outside names a value of the enumeration.
template <NamedEnum E>
constexpr bool IsValid(E v) {
    return NameOf(v).has_value();
}

namespace detail {
// "PIANO_TILES", "PianoTiles" and "piano-tiles" name the same value.
bool SameEnumName(std::string_view stored, std::string_view given);
}  // namespace detail

template <NamedEnum E>
std::optional<E> EnumFromName(std::string_view name) {
    for (const EnumEntry<E>& e : EnumNames<E>::entries)
        if (detail::SameEnumName(e.name, name))
            return e.value;
    return std::nullopt;
}

// The name, or the type and number of a value the table does not hold ("LevelMode 18"): for
// logs and messages.
template <NamedEnum E>
std::string EnumText(E v) {
    if (auto n = NameOf(v))
        return std::string(*n);
    return std::string(EnumNames<E>::type) + " " + std::to_string(int(v));
}

// What a record reader says of a number that names no value; empty when it names one.
template <NamedEnum E>
std::string EnumProblem(E v) {
    if (IsValid(v))
        return {};
    return std::to_string(int(v)) + " is not a " + std::string(EnumNames<E>::type);
}

// Every name of the table, separated by `separator` (for usage lines and errors).
template <NamedEnum E>
std::string EnumNameList(std::string_view separator = ", ") {
    std::string out;
    for (const EnumEntry<E>& e : EnumNames<E>::entries) {
        if (!out.empty())
            out += separator;
        out += e.name;
    }
    return out;
}

#define ZV_ENUM_NAMES(E, ...)                                    \
    template <>                                                  \
    struct EnumNames<E> {                                        \
        static constexpr std::string_view type = #E;             \
        static constexpr EnumEntry<E> entries[] = {__VA_ARGS__}; \
    }

}  // namespace zv
