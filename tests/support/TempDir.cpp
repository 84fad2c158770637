/*
 * Caches a QTemporaryDir's path at construction; UseAsConfigDir exports it as RZ7300M_CONFIG_DIR,
 * which the destructor unsets only when this object set it.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>

#include <QTemporaryDir>

namespace rztest {

TempDir::TempDir() : m_dir(std::make_unique<QTemporaryDir>())
{
    m_path = m_dir->path().toStdString();
}

TempDir::~TempDir()
{
    if (m_config)
        unsetenv("RZ7300M_CONFIG_DIR");
}

void TempDir::UseAsConfigDir()
{
    setenv("RZ7300M_CONFIG_DIR", m_path.c_str(), 1);
    m_config = true;
}

} // namespace rztest
