// Environment variables set for one test and put back as they were when it
// ends (SDL reads its driver choices from the environment at start-up).
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <utility>

namespace rztest {

class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const char* name, const std::string& value)
    {
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name);
            m_saved[name] = old ? std::make_pair(true, std::string(old)) : std::make_pair(false, std::string());
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        for (const auto& [name, old] : m_saved) {
            if (old.first)
                setenv(name.c_str(), old.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::pair<bool, std::string>> m_saved;
};

} // namespace rztest
