// A temporary folder for one test, removed with the object. It can also
// point the client's configuration (RZ7300M_CONFIG_DIR) at itself.
#pragma once

#include <memory>
#include <string>

class QTemporaryDir;

namespace rztest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    // Sets RZ7300M_CONFIG_DIR to this folder until the object dies.
    void UseAsConfigDir();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::string m_path;
    bool m_config = false;
};

} // namespace rztest
