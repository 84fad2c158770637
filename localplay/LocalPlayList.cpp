#include "localplay/LocalPlayList.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/sys/Trace.h"

namespace localplay {

std::string LocalDownloadFolder(const std::string& location, bool removable, const std::string& programFile)
{
    if (removable) {
        // Beside the program file: a program started from a file manager has
        // its current directory elsewhere.
        size_t slash = programFile.find_last_of('/');
        std::string dir = slash == std::string::npos ? std::string(".") : programFile.substr(0, slash);
        if (dir.empty())
            dir = "/";
        if (dir.back() != '/')
            dir += '/';
        return dir + "Download/";
    }
    std::string dir = location;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir + "/Download/";
}

std::string RecordingNameOf(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (file.size() < 4)
        return {};
    return file.substr(0, file.size() - 4);
}

namespace {

bool EndsWithIdx(const char* name)
{
    size_t n = std::char_traits<char>::length(name);
    return n > 4 && std::char_traits<char>::compare(name + n - 4, ".idx", 4) == 0;
}

bool FileHasTag(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    BYTE tag[rec::kTagSize];
    ssize_t n = ::pread(fd, tag, sizeof tag, 0);
    ::close(fd);
    return n == ssize_t(sizeof tag) && rec::HasRecordingTag(tag, sizeof tag);
}

} // namespace

std::vector<std::string> ScanRecordingNames(const std::string& folder, TagFile tagFile)
{
    std::vector<std::string> files;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            if (EndsWithIdx(e->d_name))
                files.emplace_back(e->d_name);
        }
        ::closedir(dir);
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> names;
    for (const auto& f : files) {
        if (names.size() >= kMaxLocalItems) {
            TRACE("Local recordings: more than %zu, the rest skipped\n", kMaxLocalItems);
            break;
        }
        std::string name = f.substr(0, f.size() - 4);
        if (FileHasTag(folder + name + (tagFile == TagFile::Video ? ".vid" : ".idx")))
            names.push_back(name);
    }
    return names;
}

std::vector<PartOrder> OrderParts(std::vector<PartOrder> parts)
{
    std::stable_sort(parts.begin(), parts.end(), [](const PartOrder& a, const PartOrder& b) {
        return static_cast<int32_t>(a.earliest) < static_cast<int32_t>(b.earliest);
    });
    // Header link id -> the parts that carry it, in sorted order.
    std::unordered_map<DWORD, std::vector<size_t>> byLink;
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i].linkId != 0)
            byLink[parts[i].linkId].push_back(i);
    std::vector<bool> placed(parts.size(), false);
    std::vector<PartOrder> out;
    out.reserve(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        if (placed[i])
            continue;
        // Follow the chain from here; each part is placed once, so a chain
        // whose ids loop ends where it meets a placed part.
        size_t at = i;
        while (true) {
            placed[at] = true;
            out.push_back(parts[at]);
            DWORD next = parts[at].nextLinkId;
            if (next == 0)
                break;
            auto it = byLink.find(next);
            if (it == byLink.end())
                break;
            size_t found = SIZE_MAX;
            // The first part after the current one in sorted order that is
            // not yet placed; the builder only ever moves later parts.
            for (size_t c : it->second)
                if (c > i && !placed[c]) {
                    found = c;
                    break;
                }
            if (found == SIZE_MAX)
                break;
            at = found;
        }
    }
    return out;
}

void ReadIdxFile(const std::string& idxPath, const LocalPlayRequest& request, bool* startFound, bool joinsPrev,
                 bool joinsNext, std::vector<PlayListNode>* nodes)
{
    rec::CRecordingReader reader;
    if (reader.Open(idxPath, true) != rec::OpenResult::Ok)
        return;
    const auto& segs = reader.Segments();
    const size_t n = segs.size();
    if (n == 0)
        return;
    // V and A: each segment's first entry offsets, then where the data ends.
    // A segment whose first entry does not read gives no node; the segment
    // before it then runs on to the reader's limit (the next segment that
    // reads, or the end), and a first entry without its audio block counts
    // the audio of the segment before it up to the audio end.
    std::vector<DWORD> V(n + 1, 0), A(n + 1, 0);
    for (size_t k = 0; k < n; ++k) {
        rec::FrameIndexEntry e;
        if (reader.ReadEntry(segs[k], 0, &e)) {
            V[k] = e.vidOffset;
            A[k] = e.audOffset == rec::kNoAudioOffset ? static_cast<DWORD>(reader.AudioEnd()) : e.audOffset;
        } else if (k > 0) {
            V[k] = static_cast<DWORD>(reader.SegmentVideoLimit(k - 1));
            A[k] = static_cast<DWORD>(reader.SegmentAudioLimit(k - 1));
        }
    }
    V[n] = static_cast<DWORD>(reader.VideoEnd());
    A[n] = static_cast<DWORD>(reader.AudioEnd());
    const std::string name = RecordingNameOf(idxPath);
    const std::string vidPath = rec::CRecordingReader::SiblingPath(idxPath, "vid");
    const std::string audPath = rec::CRecordingReader::SiblingPath(idxPath, "aud");

    for (size_t j = 0; j < n; ++j) {
        const auto& seg = segs[j];
        const auto& r = seg.record;
        PlayListNode node;
        if (n == 1) {
            node.joinsPrev = joinsPrev;
            node.joinsNext = joinsNext;
        } else {
            node.joinsPrev = j == 0 ? joinsPrev : true;
            node.joinsNext = j + 1 == n ? joinsNext : true;
        }
        node.videoMask = r.PlayVideoMask();
        node.audioMask = A[j] == A[j + 1] || reader.AudioMissing() ? 0 : r.PlayAudioMask();
        const bool isStart = !*startFound && static_cast<int32_t>(r.start) <= static_cast<int32_t>(request.start) &&
                             static_cast<int32_t>(request.start) <= static_cast<int32_t>(r.end) &&
                             (request.name.empty() || request.name == name);
        rec::FrameIndexEntry entry;
        if (!reader.ReadEntry(seg, 0, &entry))
            continue;
        rec::VidFrameHeader h;
        bool haveHeader = reader.ReadVideoHeader(entry.vidOffset, &h);
        if (isStart) {
            *startFound = true;
            // The first entry whose frame is at or after the requested time;
            // the walk is bounded by the segment's own entries.
            for (uint64_t i = 0; i < seg.entryCount; ++i) {
                rec::FrameIndexEntry e;
                rec::VidFrameHeader fh;
                if (!reader.ReadEntry(seg, i, &e) || !reader.ReadVideoHeader(e.vidOffset, &fh))
                    break;
                entry = e;
                h = fh;
                haveHeader = true;
                if (static_cast<int32_t>(fh.Time()) >= static_cast<int32_t>(request.start))
                    break;
            }
            node.startAt = request.start;
        } else {
            node.startAt = r.start;
        }
        node.firstUsec = haveHeader ? h.Microseconds() : 0;
        node.hasAudio =
            node.audioMask != 0 && entry.audOffset != rec::kNoAudioOffset && reader.AudioEnd() > rec::kFirstBlockOffset;
        node.segmentIndex = static_cast<DWORD>(j);
        node.vidPath = vidPath;
        node.audPath = audPath;
        node.start = r.start;
        node.end = r.end;
        node.vidStart = entry.vidOffset;
        node.audStart = entry.audOffset;
        node.vidRangeStart = V[j];
        node.vidRangeEnd = V[j + 1];
        node.audRangeStart = A[j];
        node.audRangeEnd = A[j + 1];
        node.kind = r.Kind();
        if (nodes->size() >= kMaxLocalItems) {
            TRACE("Play list: more than %zu nodes, the rest dropped\n", kMaxLocalItems);
            return;
        }
        nodes->push_back(std::move(node));
    }
}

bool BuildPlayList(const std::string& folder, const LocalPlayRequest& request, CLocalPlayList* list)
{
    std::vector<PartOrder> parts;
    for (const auto& name : ScanRecordingNames(folder)) {
        PartOrder p;
        p.name = name;
        // A part that does not open takes part in the order with 0 values
        // and gives no node.
        rec::CRecordingReader reader;
        if (reader.Open(folder + name + ".idx", true) == rec::OpenResult::Ok) {
            p.earliest = reader.EarliestStart();
            p.linkId = reader.LinkId();
            p.nextLinkId = reader.NextLinkId();
        }
        parts.push_back(std::move(p));
    }
    parts = OrderParts(std::move(parts));

    // Each part's nodes are read in order (the start node is the first
    // match in that order); the joins between parts are then set among the
    // parts that gave nodes only, so a part that gives none never joins its
    // neighbours across the hole it leaves.
    const LocalPlayRequest req = request;
    bool startFound = false;
    struct Built {
        const PartOrder* part;
        size_t first, count;
    };
    std::vector<Built> built;
    std::vector<PlayListNode> all;
    for (const auto& p : parts) {
        if (all.size() >= kMaxLocalItems)
            break;
        size_t first = all.size();
        ReadIdxFile(folder + p.name + ".idx", req, &startFound, false, false, &all);
        if (all.size() > first)
            built.push_back({&p, first, all.size() - first});
    }
    for (size_t i = 0; i < built.size(); ++i) {
        const PartOrder& p = *built[i].part;
        bool jp = i > 0 && p.linkId != 0 && p.linkId == built[i - 1].part->nextLinkId;
        bool jn = i + 1 < built.size() && p.nextLinkId != 0 && p.nextLinkId == built[i + 1].part->linkId;
        all[built[i].first].joinsPrev = jp;
        all[built[i].first + built[i].count - 1].joinsNext = jn;
    }

    int current = -1;
    for (size_t i = 0; i < all.size(); ++i) {
        const auto& n = all[i];
        const int32_t s = static_cast<int32_t>(n.start), e = static_cast<int32_t>(n.end);
        const int32_t t = static_cast<int32_t>(req.start);
        if (!req.name.empty()) {
            if (RecordingNameOf(n.vidPath) == req.name && s <= t && t <= e) {
                current = int(i);
                break;
            }
        } else if (s > t || e > t) {
            current = int(i);
            break;
        }
    }
    std::lock_guard<std::mutex> lock(list->Lock());
    list->Clear();
    if (current < 0)
        return false;
    list->Nodes() = std::move(all);
    list->SetCurrent(current);
    return true;
}

bool SeekNodeToTime(PlayListNode* node, DWORD time)
{
    if (!node)
        return false;
    rec::CRecordingReader reader;
    if (reader.Open(node->IdxPath(), true) != rec::OpenResult::Ok)
        return false;
    const auto& segs = reader.Segments();
    if (node->segmentIndex >= segs.size())
        return false;
    const auto& seg = segs[node->segmentIndex];
    rec::FrameIndexEntry found;
    bool any = false;
    for (uint64_t i = 0; i < seg.entryCount; ++i) {
        rec::FrameIndexEntry e;
        rec::VidFrameHeader h;
        if (!reader.ReadEntry(seg, i, &e) || !reader.ReadVideoHeader(e.vidOffset, &h))
            break;
        found = e;
        any = true;
        if (static_cast<int32_t>(h.Time()) >= static_cast<int32_t>(time))
            break;
    }
    if (!any)
        return false;
    node->vidStart = found.vidOffset;
    node->audStart = found.audOffset;
    return true;
}

} // namespace localplay
