// A file layer over memory for the fuzz programs that keeps the files'
// storage from one input to the next. Every part starts with a quarter of a
// megabyte of slot table: fresh storage for it on each input costs page
// faults that outweigh the writing and reading many times over.
#pragma once

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "localplay/RecordingFileLayer.h"
#include "localplay/RecordingReader.h"

namespace fuzzfiles {

class CPooledFileLayer : public IRecordingFileLayer {
public:
    // Forgets every file; the storage stays for the next input.
    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_paths.clear();
        m_handles.clear();
        m_used = 0;
    }

    int Create(const std::string& path) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_paths.count(path))
            return -EEXIST;
        if (m_used == m_pool.size())
            m_pool.emplace_back();
        m_pool[m_used].clear();
        m_paths[path] = m_used;
        m_handles.push_back(m_used++);
        return static_cast<int>(m_handles.size() - 1);
    }
    bool Exists(const std::string& path) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_paths.count(path) > 0;
    }
    ssize_t WriteAt(int file, const struct iovec* iov, int count, uint64_t offset) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<BYTE>& f = m_pool.at(m_handles.at(size_t(file)));
        size_t want = 0;
        for (int i = 0; i < count; ++i)
            want += iov[i].iov_len;
        if (f.size() < offset + want)
            f.resize(offset + want);
        size_t done = 0;
        for (int i = 0; i < count; ++i) {
            if (iov[i].iov_len)
                std::memcpy(f.data() + offset + done, iov[i].iov_base, iov[i].iov_len);
            done += iov[i].iov_len;
        }
        return static_cast<ssize_t>(want);
    }
    int Truncate(int file, uint64_t size) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pool.at(m_handles.at(size_t(file))).resize(size);
        return 0;
    }
    int DataSync(int) override { return 0; }
    int SyncFolder(const std::string&) override { return 0; }
    void Close(int) override {}
    void Remove(const std::string& path) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_paths.erase(path);
    }

    // Opens the part "<base>.idx/.vid/.aud" with a reader over the files
    // themselves: the writer must be done with them.
    rec::OpenResult OpenPart(const std::string& base, rec::CRecordingReader* reader)
    {
        return reader->Open(Source(base + ".idx"), Source(base + ".vid"), Source(base + ".aud"));
    }

private:
    std::unique_ptr<CMemoryRecordingSource> Source(const std::string& path)
    {
        static const std::vector<BYTE> kNone;
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_paths.find(path);
        return std::make_unique<CMemoryRecordingSource>(it == m_paths.end() ? kNone : m_pool[it->second]);
    }

    std::mutex m_mutex;
    // A deque: a file's storage stays where it is while others are added.
    std::deque<std::vector<BYTE>> m_pool;
    size_t m_used = 0;
    std::map<std::string, size_t> m_paths;
    std::vector<size_t> m_handles;
};

} // namespace fuzzfiles
