#pragma once
#include <QString>
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <type_traits>

// Names of parameterised tests that read as their case and stay the same
// from build to build (ctest lists a test by this name): the case's index,
// then the letters and digits of its texts, every other run of characters
// one "_".
namespace param_names {

inline std::string text(const char* value) { return value ? value : ""; }
inline std::string text(const std::string& value) { return value; }
inline std::string text(const QString& value) { return value.toStdString(); }
inline std::string text(bool value) { return value ? "true" : "false"; }
template <class T, class = std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>>
std::string text(T value)
{
    std::ostringstream out;
    if constexpr (std::is_enum_v<T>)
        out << static_cast<long long>(value);
    else
        out << value;
    return out.str();
}

inline std::string readable(size_t index, const std::string& words)
{
    std::string name = std::to_string(index);
    bool gap = true;
    for (unsigned char c : words) {
        if (name.size() >= 48)
            break;
        if (std::isalnum(c)) {
            if (gap)
                name += '_';
            name += static_cast<char>(c);
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

} // namespace param_names

// For cases that are texts or numbers themselves.
struct NameByValue
{
    template <class T>
    std::string operator()(const testing::TestParamInfo<T>& info) const
    {
        return param_names::readable(info.index, param_names::text(info.param));
    }
};

// For a table of cases: the name from the given members, in their order.
template <auto... Members>
struct NameByMembers
{
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        std::string words;
        ((words += param_names::text(info.param.*Members) + " "), ...);
        return param_names::readable(info.index, words);
    }
};
