// What the model tests share: whether nec2c is on PATH (the tests that run it skip only
// when it is not), and a PATH that is set for the life of a scope.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

namespace darock::testing {

inline bool nec2c_on_path() {
    const char* p = std::getenv("PATH");
    std::stringstream ss(p ? p : "");
    std::string dir;
    while (std::getline(ss, dir, ':'))
        if (!dir.empty() && access((dir + "/nec2c").c_str(), X_OK) == 0) return true;
    return false;
}

#define SKIP_WITHOUT_NEC2C() \
    if (!::darock::testing::nec2c_on_path()) GTEST_SKIP() << "nec2c is not installed"

struct ScopedPath {
    std::optional<std::string> saved;
    explicit ScopedPath(const std::string& path) {
        if (const char* p = std::getenv("PATH")) saved = p;
        setenv("PATH", path.c_str(), 1);
    }
    ~ScopedPath() {
        if (saved)
            setenv("PATH", saved->c_str(), 1);
        else
            unsetenv("PATH");
    }
};

}  // namespace darock::testing
