// Where the recording reader gets its bytes: a file on disk (held with a
// shared lock, so that a part that a running download still writes is
// recognised) or a span of memory (tests and the fuzz target).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/WinTypes.h"

class IRecordingSource {
public:
    virtual ~IRecordingSource() = default;
    // The size when the source was opened; the reader never looks past it.
    virtual uint64_t Size() const = 0;
    // Reads up to `count` bytes at `offset` and returns how many were read:
    // fewer at the end or on an error.
    virtual size_t ReadAt(uint64_t offset, void* buffer, size_t count) const = 0;
    // ReadAt that must return the whole count.
    bool ReadExact(uint64_t offset, void* buffer, size_t count) const
    {
        return ReadAt(offset, buffer, count) == count;
    }
};

// Sees every read a file source makes, in order (a benchmark replays the
// same byte ranges). Any thread; installed before any reader runs.
class IRecordingReadObserver {
public:
    virtual ~IRecordingReadObserver() = default;
    virtual void OnRead(const std::string& path, uint64_t offset, size_t count) = 0;
};
// Null removes the observer.
void SetRecordingReadObserver(IRecordingReadObserver* observer);

class CFileRecordingSource : public IRecordingSource {
public:
    enum class Status { Ok, Missing, Locked, Failed };
    CFileRecordingSource() = default;
    ~CFileRecordingSource() override;
    CFileRecordingSource(const CFileRecordingSource&) = delete;
    CFileRecordingSource& operator=(const CFileRecordingSource&) = delete;

    // Opens read-only and takes a shared lock without waiting: Locked when a
    // writer holds the file.
    Status Open(const std::string& path);
    uint64_t Size() const override { return m_size; }
    size_t ReadAt(uint64_t offset, void* buffer, size_t count) const override;

private:
    int m_fd = -1;
    uint64_t m_size = 0;
    std::string m_path;
};

// Reads a span it does not own; the span must outlive the source.
class CMemoryRecordingSource : public IRecordingSource {
public:
    CMemoryRecordingSource(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
    explicit CMemoryRecordingSource(const std::vector<BYTE>& data) : m_data(data.data()), m_size(data.size()) {}
    uint64_t Size() const override { return m_size; }
    size_t ReadAt(uint64_t offset, void* buffer, size_t count) const override;

private:
    const BYTE* m_data;
    size_t m_size;
};
