// A file layer over memory for the download writer, with the faults a real
// disk can produce: any call failing with any error, short writes, a call
// that stalls, and a "crash" after which nothing more reaches the files
// (the state a killed process leaves behind). Shared by the tests and the
// fuzz target.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "localplay/RecordingFileLayer.h"
#include "localplay/RecordingReader.h"

namespace rztest {

enum class FileOp { Create, Write, Truncate, DataSync, SyncFolder };

class MemoryFileLayer : public IRecordingFileLayer {
public:
    // Called before every operation with the file's path (the folder for
    // SyncFolder) and, for writes, the byte count. 0 lets it run; a negative
    // value fails it with that -errno; a positive value makes a write write
    // only that many bytes.
    std::function<long(FileOp, const std::string&, size_t)> fault;
    // Write number `crashAtWrite` (counted from 1) applies none (crashKeep
    // 0), half (1) or all (2) of its bytes; from then on nothing reaches the
    // files, though every call reports success, as a killed process would
    // never learn.
    long crashAtWrite = -1;
    int crashKeep = 0;

    int Create(const std::string& path) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (long f = Fault(FileOp::Create, path, 0); f < 0)
            return static_cast<int>(f);
        if (m_files.count(path))
            return -EEXIST;
        if (!m_crashed)
            m_files[path] = std::make_shared<std::vector<BYTE>>();
        m_handles.push_back(path);
        return static_cast<int>(m_handles.size() - 1);
    }
    bool Exists(const std::string& path) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_files.count(path) > 0;
    }
    ssize_t WriteAt(int file, const struct iovec* iov, int count, uint64_t offset) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const std::string path = m_handles.at(size_t(file));
        size_t want = 0;
        for (int i = 0; i < count; ++i)
            want += iov[i].iov_len;
        ++m_writes;
        size_t apply = want;
        long f = 0;
        if (fault) {
            lock.unlock();  // a fault may stall; never while holding the lock
            f = fault(FileOp::Write, path, want);
            lock.lock();
        }
        if (f < 0)
            return f;
        if (f > 0)
            apply = std::min(want, size_t(f));
        if (m_crashed)
            return static_cast<ssize_t>(apply);
        if (m_writes == crashAtWrite) {
            m_crashed = true;
            Apply(path, iov, count, offset, apply * size_t(crashKeep) / 2);
            return static_cast<ssize_t>(apply);
        }
        Apply(path, iov, count, offset, apply);
        return static_cast<ssize_t>(apply);
    }
    int Truncate(int file, uint64_t size) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string path = m_handles.at(size_t(file));
        if (long f = Fault(FileOp::Truncate, path, 0); f < 0)
            return static_cast<int>(f);
        if (!m_crashed)
            m_files.at(path)->resize(size);
        return 0;
    }
    int DataSync(int file) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(std::min(0L, Fault(FileOp::DataSync, m_handles.at(size_t(file)), 0)));
    }
    int SyncFolder(const std::string& folder) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(std::min(0L, Fault(FileOp::SyncFolder, folder, 0)));
    }
    void Close(int) override {}
    void Remove(const std::string& path) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_crashed)
            m_files.erase(path);
    }

    // Test side.
    void Put(const std::string& path, std::vector<BYTE> bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files[path] = std::make_shared<std::vector<BYTE>>(std::move(bytes));
    }
    std::vector<BYTE> Get(const std::string& path) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_files.find(path);
        return it == m_files.end() ? std::vector<BYTE>{} : *it->second;
    }
    bool Has(const std::string& path) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_files.count(path) > 0;
    }
    long Writes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writes;
    }
    // Opens the part "<base>.idx/.vid/.aud" with a reader over copies of the
    // files as they are now.
    rec::OpenResult OpenPart(const std::string& base, rec::CRecordingReader* reader)
    {
        m_snapshots.push_back(Get(base + ".idx"));
        auto& idx = m_snapshots.back();
        m_snapshots.push_back(Get(base + ".vid"));
        auto& vid = m_snapshots.back();
        m_snapshots.push_back(Get(base + ".aud"));
        auto& aud = m_snapshots.back();
        return reader->Open(std::make_unique<CMemoryRecordingSource>(idx),
                            std::make_unique<CMemoryRecordingSource>(vid),
                            std::make_unique<CMemoryRecordingSource>(aud));
    }

private:
    long Fault(FileOp op, const std::string& path, size_t size) { return fault ? fault(op, path, size) : 0; }
    void Apply(const std::string& path, const struct iovec* iov, int count, uint64_t offset, size_t apply)
    {
        auto& f = *m_files.at(path);
        if (f.size() < offset + apply)
            f.resize(offset + apply);
        size_t done = 0;
        for (int i = 0; i < count && done < apply; ++i) {
            size_t n = std::min(iov[i].iov_len, apply - done);
            std::memcpy(f.data() + offset + done, iov[i].iov_base, n);
            done += n;
        }
    }

    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<std::vector<BYTE>>> m_files;
    std::vector<std::string> m_handles;
    long m_writes = 0;
    bool m_crashed = false;
    // A deque keeps the snapshots where the readers point at them.
    std::deque<std::vector<BYTE>> m_snapshots;
};

} // namespace rztest
