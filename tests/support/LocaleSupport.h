#pragma once

#include <clocale>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

// Switches how numbers are written (LC_NUMERIC) for one scope and puts back
// what was there before, so a test that fails half-way leaves no comma
// locale behind for the next one.
class ScopedNumericLocale {
public:
    explicit ScopedNumericLocale(const char* name) {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        m_saved = current != nullptr ? current : "C";
        m_active = std::setlocale(LC_NUMERIC, name) != nullptr;
    }
    ~ScopedNumericLocale() { std::setlocale(LC_NUMERIC, m_saved.c_str()); }
    ScopedNumericLocale(const ScopedNumericLocale&) = delete;
    ScopedNumericLocale& operator=(const ScopedNumericLocale&) = delete;

    // Whether the locale is installed and now in force.
    bool Active() const { return m_active; }

private:
    std::string m_saved;
    bool m_active = false;
};

// The first installed locale that writes 29.97 as "29,97"; nothing where the
// machine has none (a minimal system has only C and C.UTF-8), and a test then
// skips rather than passing without having tried.
inline std::optional<std::string> CommaDecimalLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                             "nl_NL.UTF-8", "ru_RU.UTF-8", "de_DE", "fr_FR"}) {
        ScopedNumericLocale probe(name);
        if (probe.Active() && std::strcmp(std::localeconv()->decimal_point, ",") == 0)
            return std::string(name);
    }
    return std::nullopt;
}
