// JSON for the game's records, with one set of conventions: fields written in
// declaration order under their names, enums as integers, no nulls, unknown
// members ignored and absent members keeping their defaults. A record declares
// its fields once and gets both directions from that:
//
//   struct ScoreInfo {
//       std::string userName; int score = 0;
//       template <class V> void Fields(V& v) { v("userName", userName); v("score", score); }
//   };
//
// Include this only in .cpp files: nlohmann's header is heavy.
#pragma once
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/engine/enum_names.h"

namespace zv::json {

using Json = nlohmann::ordered_json;

// A member of the wrong type, or text that is not JSON.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace detail {
struct Probe {
    template <class T>
    void operator()(const char*, T&) {}
};
}  // namespace detail

template <class T>
concept Record = requires(T& t, detail::Probe& p) {
    t.Fields(p);
};

template <class T>
Json Encode(const T& value);
template <class T>
void Decode(const Json& j, T& value, const std::string& where);

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T, class C, class A>
struct IsStringMap<std::map<std::string, T, C, A>> : std::true_type {};
// Maps keyed by an enum or an integer: JSON object keys are the key's decimal text.
template <class T>
struct IsNumberMap : std::false_type {};
template <class K, class T, class C, class A>
requires(std::is_enum_v<K> || std::is_integral_v<K>) struct IsNumberMap<std::map<K, T, C, A>>
    : std::true_type {
};
template <class T>
struct IsSet : std::false_type {};
template <class T, class C, class A>
struct IsSet<std::set<T, C, A>> : std::true_type {};

template <class K>
std::string KeyText(K key) {
    if constexpr (std::is_enum_v<K>)
        return std::to_string(static_cast<std::underlying_type_t<K>>(key));
    else
        return std::to_string(key);
}
template <class K>
K KeyFromText(const std::string& text, const std::string& where) {
    using N = std::conditional_t<std::is_enum_v<K>, std::underlying_type_t<K>, K>;
    size_t used = 0;
    long long n = 0;
    try {
        n = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size())
        throw Error("member '" + where + "': key \"" + text + "\" is not an integer");
    const K key = static_cast<K>(static_cast<N>(n));
    if constexpr (NamedEnum<K>)
        if (std::string problem = EnumProblem(key); !problem.empty())
            throw Error("member '" + where + "': key " + problem);
    return key;
}

struct Writer {
    Json* out;
    template <class T>
    void operator()(const char* name, T& field) {
        if constexpr (IsOptional<T>::value) {
            if (field)
                (*out)[name] = Encode(*field);
        } else {
            (*out)[name] = Encode(field);
        }
    }
};

struct Reader {
    const Json* in;
    const std::string* where;
    template <class T>
    void operator()(const char* name, T& field) {
        auto it = in->find(name);
        if (it == in->end() || it->is_null())
            return;  // absent: keep the default
        std::string at = where->empty() ? std::string(name) : *where + "." + name;
        if constexpr (IsOptional<T>::value) {
            typename T::value_type v{};
            Decode(*it, v, at);
            field = std::move(v);
        } else {
            Decode(*it, field, at);
        }
    }
};

// The integer in `j` when T holds it; a value that does not fit is refused rather than
// wrapped into another number.
template <class T>
T CheckedInteger(const Json& j, const std::string& where) {
    bool fits;
    if (j.is_number_unsigned()) {
        fits = j.get<uint64_t>() <= uint64_t(std::numeric_limits<T>::max());
    } else {
        int64_t n = j.get<int64_t>();
        if constexpr (std::is_unsigned_v<T>)
            fits = n >= 0 && uint64_t(n) <= uint64_t(std::numeric_limits<T>::max());
        else
            fits = n >= int64_t(std::numeric_limits<T>::min()) &&
                   n <= int64_t(std::numeric_limits<T>::max());
    }
    if (!fits)
        throw Error("member '" + where + "': " + j.dump() + " is out of range");
    return j.get<T>();
}

[[noreturn]] inline void TypeError(const std::string& where, const char* expected,
                                   const Json& got) {
    throw Error("member '" + where + "': expected " + expected + ", got " + got.type_name());
}

}  // namespace detail

template <class T>
Json Encode(const T& value) {
    if constexpr (Record<T>) {
        Json j = Json::object();
        detail::Writer w{&j};
        const_cast<T&>(value).Fields(w);  // Fields only reads through the writer
        return j;
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<std::underlying_type_t<T>>(value);
    } else if constexpr (detail::IsVector<T>::value) {
        Json a = Json::array();
        for (const auto& e : value)
            a.push_back(Encode(e));
        return a;
    } else if constexpr (detail::IsSet<T>::value) {
        Json a = Json::array();
        for (const auto& e : value)
            a.push_back(Encode(e));
        return a;
    } else if constexpr (detail::IsStringMap<T>::value) {
        Json o = Json::object();
        for (const auto& [k, v] : value)
            o[k] = Encode(v);
        return o;
    } else if constexpr (detail::IsNumberMap<T>::value) {
        Json o = Json::object();
        for (const auto& [k, v] : value)
            o[detail::KeyText(k)] = Encode(v);
        return o;
    } else if constexpr (std::is_same_v<T, float>) {
        // Through the float's shortest text, so 0.85f is written 0.85, not 0.8500000238418579.
        char buf[32];
        auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
        return std::strtod(std::string(buf, end).c_str(), nullptr);
    } else {
        return Json(value);
    }
}

template <class T>
void Decode(const Json& j, T& value, const std::string& where) {
    if constexpr (Record<T>) {
        if (!j.is_object())
            detail::TypeError(where, "an object", j);
        detail::Reader r{&j, &where};
        value.Fields(r);
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean())
            detail::TypeError(where, "true or false", j);
        value = j.get<bool>();
    } else if constexpr (std::is_enum_v<T>) {
        if (!j.is_number_integer())
            detail::TypeError(where, "an integer", j);
        value = static_cast<T>(detail::CheckedInteger<std::underlying_type_t<T>>(j, where));
        // An enumeration with a table of names refuses a number the table lacks.
        if constexpr (NamedEnum<T>)
            if (std::string problem = EnumProblem(value); !problem.empty())
                throw Error("member '" + where + "': " + problem);
    } else if constexpr (std::is_integral_v<T>) {
        if (!j.is_number_integer())
            detail::TypeError(where, "an integer", j);
        value = detail::CheckedInteger<T>(j, where);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!j.is_number())
            detail::TypeError(where, "a number", j);
        value = j.get<T>();
        // A double too big for a float would become infinity, which is written as null.
        if (!std::isfinite(value))
            throw Error("member '" + where + "': " + j.dump() + " is out of range");
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string())
            detail::TypeError(where, "a string", j);
        value = j.get<std::string>();
    } else if constexpr (detail::IsVector<T>::value) {
        if (!j.is_array())
            detail::TypeError(where, "an array", j);
        value.clear();
        value.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            typename T::value_type e{};
            Decode(j[i], e, where + "[" + std::to_string(i) + "]");
            value.push_back(std::move(e));
        }
    } else if constexpr (detail::IsSet<T>::value) {
        if (!j.is_array())
            detail::TypeError(where, "an array", j);
        value.clear();
        for (size_t i = 0; i < j.size(); ++i) {
            typename T::value_type e{};
            Decode(j[i], e, where + "[" + std::to_string(i) + "]");
            value.insert(std::move(e));
        }
    } else if constexpr (detail::IsStringMap<T>::value) {
        if (!j.is_object())
            detail::TypeError(where, "an object", j);
        value.clear();
        for (auto it = j.begin(); it != j.end(); ++it)
            Decode(it.value(), value[it.key()], where + "." + it.key());
    } else if constexpr (detail::IsNumberMap<T>::value) {
        if (!j.is_object())
            detail::TypeError(where, "an object", j);
        value.clear();
        for (auto it = j.begin(); it != j.end(); ++it) {
            std::string at = where + "." + it.key();
            auto key = detail::KeyFromText<typename T::key_type>(it.key(), at);
            Decode(it.value(), value[key], at);
        }
    } else {
        value = j.get<T>();
    }
}

// Text <-> records. Parse throws Error with the parser's message on text that is not JSON.
inline Json Parse(const std::string& text) {
    try {
        return Json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw Error(std::string("not valid JSON: ") + e.what());
    }
}

template <class T>
std::string Write(const T& value, int indent = -1) {
    return Encode(value).dump(indent);
}

template <class T>
T Read(const std::string& text) {
    T value{};
    Decode(Parse(text), value, "");
    return value;
}

template <class T>
void ReadInto(const std::string& text, T& value) {
    Decode(Parse(text), value, "");
}

}  // namespace zv::json
