// The local play list: one node per segment of the downloaded recordings, in
// the order playback runs through them (the parts of each download joined in
// their chain, downloads by their earliest start), and the builder that makes
// it from the Download folder for a play request.
//
// The list is shared by the UI thread (the pages, the sub-toolbar) and the
// local player's reader thread: every access to its nodes and its current
// index goes through its one lock. The reader copies a node under the lock
// when it opens it and never holds a pointer into the list.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "localplay/RecordingReader.h"
#include "platform/sys/WinTypes.h"

namespace localplay {

// At most this many recordings are scanned, and at most this many items or
// nodes kept in any of the local tables.
constexpr size_t kMaxLocalItems = 100000;

// What a local page asks to play: a recording name (the .idx file name
// without folder and ".idx"; empty for all recordings) and the time to start
// from. `end` is the end of the chosen period where the page has one.
struct LocalPlayRequest {
    static constexpr size_t kSize = 272;
    static constexpr size_t kNameSize = 264;
    std::string name;
    DWORD start = 0;
    DWORD end = 0;
};

struct PlayListNode {
    bool hasAudio = false;
    // The segment's position among the reader's segments of its part.
    DWORD segmentIndex = 0;
    std::string vidPath;
    std::string audPath;
    DWORD start = 0;    // segment start
    DWORD startAt = 0;  // where playback of this node begins
    DWORD end = 0;      // segment end
    DWORD vidStart = 0;  // .vid offset of the frame to begin at
    DWORD audStart = 0;  // .aud offset of the entry to begin at
    DWORD videoMask = 0;
    DWORD audioMask = 0;
    DWORD vidRangeStart = 0, vidRangeEnd = 0;
    DWORD audRangeStart = 0, audRangeEnd = 0;
    bool joinsPrev = false, joinsNext = false;
    DWORD kind = 0;
    DWORD firstUsec = 0;

    std::string IdxPath() const { return rec::CRecordingReader::SiblingPath(vidPath, "idx"); }
};

class CLocalPlayList {
public:
    std::mutex& Lock() { return m_lock; }

    // ---- under Lock() ---------------------------------------------------
    std::vector<PlayListNode>& Nodes() { return m_nodes; }
    // -1: the list is empty (no node is current).
    int Current() const { return m_nCurrent; }
    void SetCurrent(int index) { m_nCurrent = index; }
    bool Empty() const { return m_nCurrent < 0 || m_nodes.empty(); }
    // Every node plays from its own start again (before a page seeks a new
    // time in the running list).
    void RewindNodes()
    {
        for (PlayListNode& n : m_nodes)
            if (n.startAt != n.start) {
                n.startAt = n.start;
                n.vidStart = n.vidRangeStart;
                n.audStart = n.audRangeStart;
            }
    }
    // Frees every node; the list counts as empty.
    void Clear()
    {
        m_nodes.clear();
        m_nCurrent = -1;
    }
    bool JoinedToNext(size_t i) const
    {
        return i + 1 < m_nodes.size() && m_nodes[i].joinsNext && m_nodes[i + 1].joinsPrev;
    }

    // The event kind of the running local playback (0 plain, 1, 2 or 4);
    // set by the pages before every Play. Any thread.
    std::atomic<int> m_nLocalEventKind{0};

private:
    std::mutex m_lock;
    std::vector<PlayListNode> m_nodes;
    int m_nCurrent = -1;
};

// The Download folder every local reader looks in, with its trailing '/':
// "<location>/Download/", or, when the program runs from removable media,
// "Download/" beside the program file.
std::string LocalDownloadFolder(const std::string& location, bool removable, const std::string& programFile);

// Which file of a part the scan tests for the recording tag: the play list
// tests the .vid (a part it cannot play is no recording to it), the pages
// that list recordings the .idx (a part whose .vid is damaged or gone is
// still listed, and refuses to play when chosen).
enum class TagFile { Video, Index };

// The names of the recordings in `folder` whose `tagFile` carries the
// recording tag, sorted by file name: only files ending exactly in ".idx",
// at most kMaxLocalItems.
std::vector<std::string> ScanRecordingNames(const std::string& folder, TagFile tagFile = TagFile::Video);

// One recording as the builder orders it.
struct PartOrder {
    std::string name;
    DWORD earliest = 0;
    DWORD linkId = 0;
    DWORD nextLinkId = 0;
};
// Sorts the parts by signed earliest start (equal starts keep their order)
// and moves each continuation part behind the part whose trailer names it.
// A chain of link ids that loops is followed once.
std::vector<PartOrder> OrderParts(std::vector<PartOrder> parts);

// Builds the play list for `request` from the recordings of `folder` into
// `list` (which is cleared first) and positions it. Returns false, the list
// left empty, when no node holds the requested time.
bool BuildPlayList(const std::string& folder, const LocalPlayRequest& request, CLocalPlayList* list);

// Appends one node per segment of the part at `idxPath`; used by
// BuildPlayList. `startFound` is shared by the files of one request.
void ReadIdxFile(const std::string& idxPath, const LocalPlayRequest& request, bool* startFound, bool joinsPrev,
                 bool joinsNext, std::vector<PlayListNode>* nodes);

// Moves a node's start offsets to the first entry whose frame time is at or
// after `time`; its start-at time stays. False when the part does not open.
bool SeekNodeToTime(PlayListNode* node, DWORD time);

// The name of a recording from a path of one of its files: the file part
// after the last '/' or '\' less its last four characters.
std::string RecordingNameOf(const std::string& path);

} // namespace localplay
