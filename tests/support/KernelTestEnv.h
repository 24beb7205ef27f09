// Helpers for the kernel tests: a temporary folder and scoped environment
// variables.
#pragma once

#include <windows.h>

#include "WideText.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace kerneltest {

// Creates a uniquely named folder under the system temp directory and deletes it, with everything
// in it, when destroyed.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kernel-test-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable buffer.
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Remembers whether the variable was set, and its value, so the destructor can restore or
        // unset it. A null value unsets the variable for the scope.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

  private:
    std::string name_;
    std::optional<std::string> old_;
};

using testsupport::zeroExtended;

// "/a/b" as the Windows path "Z:\a\b".
inline std::u16string zPath(const std::string& linuxPath) {
    std::u16string w = u"Z:";
    // Each byte becomes one UTF-16 unit; only slashes change.
    for (char c : linuxPath)
        w += c == '/' ? u'\\' : static_cast<char16_t>(c);
    return w;
}

} // namespace kerneltest
