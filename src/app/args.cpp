/*
 * Takes command-line words out of words_ by name, and wraps text for the terminal. Flag and Value
 * erase what they match, and Number and IntList parse what Value returns. Positional must come
 * last: it takes what is left as arguments and refuses words that look like options.
 */
#include "app/args.h"

#include <algorithm>
#include <stdexcept>

namespace zv::app {

bool Args::Flag(const std::string& name) {
    for (auto it = words_.begin(); it != words_.end(); ++it) {
        if (*it == name) {
            // Only the first match goes: a second --json stays, and Positional then refuses it.
            words_.erase(it);
            return true;
        }
    }
    return false;
}

std::optional<std::string> Args::Value(const std::string& name) {
    for (size_t i = 0; i < words_.size(); ++i) {
        const std::string& w = words_[i];
        if (w == name) {
            if (i + 1 >= words_.size())
                throw std::invalid_argument(name + " needs a value");
            std::string v = words_[i + 1];
            words_.erase(words_.begin() + i, words_.begin() + i + 2);
            return v;
        }
        // The length test keeps w[name.size()] in range, and the '=' test passes over longer
        // names: for --speed, --speed=2 gives 2, --speedy does not match, and --speed= gives an
        // empty value.
        if (w.size() > name.size() && w.compare(0, name.size(), name) == 0 &&
            w[name.size()] == '=') {
            std::string v = w.substr(name.size() + 1);
            words_.erase(words_.begin() + i);
            return v;
        }
    }
    return std::nullopt;
}

std::optional<double> Args::Number(const std::string& name) {
    auto v = Value(name);
    if (!v)
        return std::nullopt;
    try {
        size_t used = 0;
        double d = std::stod(*v, &used);
        // stod stops at the first character it cannot use: for 1.5x, used is 3 and the size 4. The
        // catch below replaces this throw with one naming the option.
        if (used != v->size())
            throw std::invalid_argument("");
        return d;
    } catch (const std::exception&) {
        throw std::invalid_argument(name + " needs a number, not '" + *v + "'");
    }
}

std::optional<std::vector<int>> Args::IntList(const std::string& name) {
    auto v = Value(name);
    if (!v)
        return std::nullopt;
    std::vector<int> out;
    size_t start = 0;
    // With <= an empty text or a trailing comma still yields an empty item, which is refused
    // below: after '0,' start is 2, equal to the size.
    while (start <= v->size()) {
        size_t comma = v->find(',', start);
        std::string item =
            v->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t used = 0;
        int n = -1;
        try {
            n = std::stoi(item, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (item.empty() || used != item.size() || n < 0)
            throw std::invalid_argument(name + " takes whole numbers like 0,1, not '" + *v + "'");
        out.push_back(n);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

std::string Wrap(const std::string& text, size_t indent, size_t width) {
    std::string out;
    size_t column = indent;
    bool lineStart = true;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        size_t end = std::min(text.find(' ', i), text.size());
        const size_t length = end - i;
        // The 1 is the space before the word: at column 70 with width 80, a word of 9 still fits
        // and one of 10 starts a new line.
        if (!lineStart && column + 1 + length > width) {
            out += '\n' + std::string(indent, ' ');
            column = indent;
            lineStart = true;
        }
        if (!lineStart) {
            out += ' ';
            ++column;
        }
        out.append(text, i, length);
        column += length;
        lineStart = false;
        i = end;
    }
    return out;
}

std::vector<std::string> Args::Positional() const {
    for (const auto& w : words_)
        if (w.size() > 1 && w[0] == '-' && w != "-")
            throw std::invalid_argument("unknown option " + w);
    return words_;
}

}  // namespace zv::app
